#pragma once

#include "UI/CView.h"

namespace zem {

class CColorPicker : public CView
{
};

} // namespace zem
