#pragma once

#include "UI/CView.h"

namespace zem {

class CSpotlightBase : public CView
{
};

} // namespace zem
