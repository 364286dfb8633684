#pragma once

#include "UI/CView.h"

namespace zem {

class CGraphLogLines : public CView
{
};

} // namespace zem
