#pragma once

#include "UI/CView.h"

namespace zem {

class CUIParamController : public CView
{
};

} // namespace zem
