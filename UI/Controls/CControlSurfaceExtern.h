#pragma once

#include "UI/CView.h"

namespace zem {

// Control surface parts, from the view up: outside interfaces, data, references,
// input and drawing; the control surface itself is the last.
class CControlSurfaceExtern : public CView
{
};

} // namespace zem
