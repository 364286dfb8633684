#pragma once

#include "UI/CView.h"

namespace zem {

class CLevelMeterBase : public CView
{
};

} // namespace zem
