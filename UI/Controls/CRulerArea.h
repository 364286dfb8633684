#pragma once

#include "UI/CView.h"

namespace zem {

class CRulerArea : public CView
{
};

} // namespace zem
