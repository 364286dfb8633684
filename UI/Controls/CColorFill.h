#pragma once

#include "UI/CView.h"

namespace zem {

class CColorFill : public CView
{
};

} // namespace zem
