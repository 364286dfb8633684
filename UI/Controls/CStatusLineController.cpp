#include "UI/Controls/CStatusLineController.h"

#include "Core/CErrorChain.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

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

CErrorChain* CStatusLineController::onMouseExit()
{
	if (CErrorChain* error = CFrame::onMouseExit())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The pointer left the band that moved away from it: unless it is still where the band lay,
	// it went elsewhere (the panels, the title, out of the window: then no view holds it), and
	// the band goes back.
	if (!getAttrString("placement").equals("top"))
		return nullptr;
	const CWindowSharedData* shared = getSharedData();
	if (shared != nullptr && shared->getHoverView() != nullptr && isPointerOverBottomPlace())
		return nullptr;
	return ZEM_PASS_UP_OBJ(setAttr(CString("placement"), CString("bottom"), true), getFullName());
}

CErrorChain* CStatusLineController::attrPlacement(CAttrValue& value)
{
	if (CErrorChain* error = CFrame::attrPlacement(value))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// At the top the band lies over controls the pointer may reach in one jump from where the
	// band lay, before any view has told it to go back: their hover, wheel and clicks are theirs.
	letPointerThrough(this, value.getString().equals("top"));
	return nullptr;
}

void CStatusLineController::letPointerThrough(CObject* object, bool through)
{
	if (auto* view = dynamic_cast<CView*>(object))
		view->setDecorative(through || view->getAttrBool("is-decorative"));
	for (int i = 0; i < object->getChildCount(); ++i)
		letPointerThrough(object->getChild(i), through);
}

bool CStatusLineController::isPointerOverBottomPlace()
{
	CWindowSharedData* shared = getSharedData();
	CWindowRenderer* window = getWindowRenderer();
	const CViewArea* area = viewArea();
	const CView* parent = getParentView();
	if (shared == nullptr || window == nullptr || area == nullptr || parent == nullptr || parent->viewArea() == nullptr)
		return false;
	// The pointer in window pixels, as the hit test reads it.
	const CIntRect frame = window->getWindowRect();
	const double scale = window->windowScale();
	const double x = (shared->hidInfo.pointerX - frame.x) * scale;
	const double y = (shared->hidInfo.pointerY - frame.y) * scale;
	const CAreaRect& band = area->totalRect();
	const CAreaRect& whole = parent->viewArea()->totalRect();
	const double top = whole.y + whole.height - band.height;
	return x >= band.x && x < band.x + band.width && y >= top && y < whole.y + whole.height;
}

} // namespace zem
