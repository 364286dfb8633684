#pragma once

#include "UI/CView.h"

namespace zem {

class CHistory : public CView
{
};

} // namespace zem
