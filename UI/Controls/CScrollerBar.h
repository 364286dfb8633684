#pragma once

#include "UI/CView.h"

namespace zem {

class CScrollerBar : public CView
{
};

} // namespace zem
