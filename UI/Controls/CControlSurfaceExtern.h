#pragma once

#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CUIParam;

// Control surface parts, from the view up: outside interfaces, data, references,
// input and drawing; the control surface itself is the last.
class CControlSurfaceExtern : public CView
{
public:
	// Whether the element of the UI parameter is selected on the surface: scale drags of a value
	// controller bound to the surface skip the others. Every element counts as selected until the
	// surface keeps a selection. Main thread.
	virtual bool isSelectedParamElement(CUIParam* /*uiParam*/, std::int32_t /*element*/) { return true; }
};

} // namespace zem
