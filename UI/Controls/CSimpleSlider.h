#pragma once

#include "UI/CView.h"

namespace zem {

class CSimpleSlider : public CView
{
};

} // namespace zem
