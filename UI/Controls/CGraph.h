#pragma once

#include "UI/CView.h"

namespace zem {

class CGraph : public CView
{
};

} // namespace zem
