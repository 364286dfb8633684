#pragma once

#include "UI/CViewBaseState.h"

namespace zem {

// The input part of a view: mouse, keys and focus.
class CViewBaseCtlEvents : public CViewBaseState
{
public:
	[[nodiscard]] virtual CErrorChain* attrIsClickThrough(CAttrValue& value) { setClickThrough(value.getBool()); return nullptr; } ZEM_HANDLER_LINE(attrIsClickThrough)
	[[nodiscard]] virtual CErrorChain* onBlur() { return nullptr; } ZEM_HANDLER_LINE(onBlur)
	[[nodiscard]] virtual CErrorChain* onFocus(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onFocus)
	[[nodiscard]] virtual CErrorChain* onKeyPress(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onKeyPress)
	[[nodiscard]] virtual CErrorChain* onKeyRelease(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onKeyRelease)
	[[nodiscard]] virtual CErrorChain* onMouseCancel() { return nullptr; } ZEM_HANDLER_LINE(onMouseCancel)
	[[nodiscard]] virtual CErrorChain* onMouseCancelR() { return nullptr; } ZEM_HANDLER_LINE(onMouseCancelR)
	[[nodiscard]] virtual CErrorChain* onMouseEnter() { return nullptr; } ZEM_HANDLER_LINE(onMouseEnter)
	[[nodiscard]] virtual CErrorChain* onMouseEnterTop() { return nullptr; } ZEM_HANDLER_LINE(onMouseEnterTop)
	[[nodiscard]] virtual CErrorChain* onMouseExit() { return nullptr; } ZEM_HANDLER_LINE(onMouseExit)
	[[nodiscard]] virtual CErrorChain* onMouseExitTop() { return nullptr; } ZEM_HANDLER_LINE(onMouseExitTop)
	[[nodiscard]] virtual CErrorChain* onMouseTopExit() { return nullptr; } ZEM_HANDLER_LINE(onMouseTopExit)
	[[nodiscard]] virtual CErrorChain* onMouseMove(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseMove)
	[[nodiscard]] virtual CErrorChain* onMousePress(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMousePress)
	[[nodiscard]] virtual CErrorChain* onMousePressR(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMousePressR)
	[[nodiscard]] virtual CErrorChain* onMouseRelease(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseRelease)
	[[nodiscard]] virtual CErrorChain* onMouseReleaseR(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseReleaseR)
	[[nodiscard]] virtual CErrorChain* onMouseWheel(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseWheel)
	[[nodiscard]] virtual CErrorChain* onMouseXbuttonPress(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseXbuttonPress)
	[[nodiscard]] virtual CErrorChain* onMouseXbuttonRelease(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseXbuttonRelease)
};

} // namespace zem
