#pragma once

#include "UI/CView.h"

namespace zem {

class CGradientBase : public CView
{
};

} // namespace zem
