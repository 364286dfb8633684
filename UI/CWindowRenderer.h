#pragma once

#include "Core/CObject.h"

namespace zem {

class CWindowRenderer : public CObject
{
public:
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
	[[nodiscard]] virtual CErrorChain* onUpdateWindowOrigin() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowScale(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onWrapAroundMouseCursor() { return nullptr; }
};

} // namespace zem
