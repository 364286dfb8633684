#pragma once

#include "Core/CObject.h"

namespace zem {

class CView;

// Assigns a palette colour name to one slot of its parent view's colour-slot table (tag
// "ui:view-color-slot"): "color" (relative to the view's base colour; empty is the base colour
// itself), "slot-index" (from 0) and "is-color-abs-path" (a leading "/" makes the name whole).
// The assignment stays after the element is removed. Main thread.
class CViewColorSlot : public CObject
{
public:
	[[nodiscard]] CErrorChain* init() override;

	CView* view = nullptr;
};

} // namespace zem
