#include "UI/Controls/CStatusLineController.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CStatusLineController");

CErrorChain* CStatusLineController::onMouseEnter()
{
	if (CErrorChain* error = CFrame::onMouseEnter())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Any placement other than the bottom (top, or one the band was created with) goes to the bottom.
	const CString placement(getAttrString("placement").equals("bottom") ? "top" : "bottom");
	return ZEM_PASS_UP_OBJ(setAttr(CString("placement"), placement, true), getFullName());
}

} // namespace zem
