/*
 * Moves a window by the pointer's travel since the press. Init binds the renderer and reads the
 * enable flag from the root view; the press then records the window and pointer positions that the
 * moves measure against. Release ends the drag and sends the renderer "constrain-window".
 */
#include "UI/Controls/CWinDrag.h"

#include "Core/CErrorChain.h"
#include "UI/CHIDInfo.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CWinDrag");

CWinDrag::~CWinDrag()
{
	window.reset();
}

CErrorChain* CWinDrag::init()
{
	if (CErrorChain* error = CFrame::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A band inside a window moves the window of its root view: the target is the root's.
	CView* root = getRootView() != nullptr ? getRootView() : this;
	window.bind(root, CString(), CString(), nullptr, CString("window"));
	window.setRequired(true);
	dragEnabled = root->getAttrBool("is-window-draggable");
	return nullptr;
}

bool CWinDrag::pointerPosition(double& x, double& y) const
{
	const CHIDInfo* hid = getHIDInfo();
	if (hid == nullptr)
		return false;
	x = hid->pointerX;
	y = hid->pointerY;
	return true;
}

CErrorChain* CWinDrag::onMousePress(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-press"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!dragEnabled)
		return nullptr;
	CObject* renderer = window.get();
	if (renderer == nullptr)
		return nullptr;
	// Set only once a renderer is found, so without one the moves that follow do nothing.
	dragging = true;
	pressWindowX = renderer->getAttrDouble("actual-x");
	pressWindowY = renderer->getAttrDouble("actual-y");
	pointerPosition(pressPointerX, pressPointerY);
	return nullptr;
}

CErrorChain* CWinDrag::onMouseMove(CAttrMap& params)
{
	// Tested before the command, so "mouse-move" runs only during a drag, while the press and
	// release commands run even with dragging disabled.
	if (!dragging || !dragEnabled)
		return nullptr;
	if (CErrorChain* error = runCommand(CString("mouse-move"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CObject* renderer = window.get();
	if (renderer == nullptr)
		return nullptr;
	// Starting from the press position makes the travel zero when there is no input record.
	double x = pressPointerX;
	double y = pressPointerY;
	// Travel counts from the press, not the previous move: window at 100, pressed at 500, pointer
	// now 530 gives x = 130.
	pointerPosition(x, y);
	// "x" waits for "y": the renderer's position handler reads both, so the native window
	// moves once per motion.
	if (CErrorChain* error = renderer->setAttrDouble(CString("x"), pressWindowX + (x - pressPointerX), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(renderer->setAttrDouble(CString("y"), pressWindowY + (y - pressPointerY), true), getFullName());
}

CErrorChain* CWinDrag::onMouseRelease(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-release"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!dragEnabled)
		return nullptr;
	// Cleared before the renderer lookup, so the drag ends even when the window is gone.
	dragging = false;
	CObject* renderer = window.get();
	if (renderer == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(renderer->runEvent(CString("constrain-window")), getFullName());
}

} // namespace zem
