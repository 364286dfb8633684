#pragma once

#include "UI/CView.h"

namespace zem {

class CControlSurface : public CView
{
};

} // namespace zem
