#pragma once

#include "Core/CObject.h"

namespace zem {

class CView;

// The object behind one window of the editor, a child of the window's root view. Main thread.
class CWindowRenderer : public CObject
{
public:
	// The parent object when it is a view.
	CView* getRootView() const;
	// Follows the owner windows up to the top-level one: the owner of a window is the
	// renderer of the view that holds the window's root view. Itself without an owner.
	CWindowRenderer* getTopOwner();
	// Measures where the window is on the screen (screen points) into actualX, actualY;
	// publishing also sets the attributes "actual-x" and "actual-y" from them.
	[[nodiscard]] virtual CErrorChain* updateActualPosition(bool computeOnly);

	double actualX = 0.0;
	double actualY = 0.0;
	// The native window or view exists.
	bool isCreated = false;
	// Set while the pointer is over the window.
	bool isPointerInside = false;

	[[nodiscard]] virtual CErrorChain* attrIsRetinaMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrPosition(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onActivateWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAutoClickTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onChangeKeyFocus(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCloseApp() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCloseWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onConstrainWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onContentReady() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDeactivateTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDeactivateWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDropFiles(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFocusLost() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKeyPress(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKeyRelease(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinimizeWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseButton(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseExit() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseMove(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseWheel(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseXbutton(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMoveMouseCursor(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPaint(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformCloseWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupChanged(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupClose() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupPositionTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRenderTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onResetAutoClick() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateActualPosTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdatePixelSize() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowBounds(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowOrigin() { return updateActualPosition(false); }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowScale(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onWrapAroundMouseCursor() { return nullptr; }
};

} // namespace zem
