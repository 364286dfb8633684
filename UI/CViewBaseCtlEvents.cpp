/*
 * Turns pointer input on a view into the view's named commands and keeps the state "hover" in step
 * with entering and leaving. init lets the state layer set itself up, then copies the input
 * attributes into flags. The handlers keep no data between events, and an error from a command or
 * a state change goes up with the view's full name.
 */
#include "UI/CViewBaseCtlEvents.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewBaseCtlEvents");

CErrorChain* CViewBaseCtlEvents::init()
{
	// When the base fails, init ends here and the flags below stay as they were.
	if (CErrorChain* error = CViewBaseState::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	setClickThrough(getAttrBool("is-click-through"));
	isFocusable = getAttrBool("is-focusable");
	isIntercepting = getAttrBool("is-intercepting");
	isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
	isInterceptingHoverOther = getAttrBool("is-intercepting-hover-other");
	return nullptr;
}

CErrorChain* CViewBaseCtlEvents::releaseKeyFocus()
{
	// The window is looked up by name on each call, so no pointer to it is kept. A view that is
	// not yet linked to a root counts as having no window, which is no error.
	const CViewBasePlacement* root = rootPlacement();
	CObject* window = root != nullptr ? findObject(root->getAttrString("window")) : nullptr;
	if (window == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(window->runEvent(CString("focus-lost")), getFullName());
}

CErrorChain* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
	setClickThrough(value.getBool());
	return nullptr;
}

CErrorChain* CViewBaseCtlEvents::onMouseCancel()
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-cancel")), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMouseCancelR()
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-cancel-r")), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMouseEnter()
{
	// The command runs before the state changes, so when it fails "hover" is not set.
	if (CErrorChain* error = runCommand(CString("mouse-enter")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setState(CString("hover"), false), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMouseExit()
{
	// As on entering, a failing command returns early, and then "hover" is not removed.
	if (CErrorChain* error = runCommand(CString("mouse-exit")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(unsetState(CString("hover"), false), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMouseMove(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-move"), params), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMousePress(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-press"), params), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMousePressR(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-press-r"), params), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMouseRelease(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-release"), params), getFullName());
}

CErrorChain* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-release-r"), params), getFullName());
}

} // namespace zem
