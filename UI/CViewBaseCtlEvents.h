#pragma once

#include "UI/CViewBaseState.h"

namespace zem {

// The input part of a view: mouse, keys and focus.
class CViewBaseCtlEvents : public CViewBaseState
{
public:
	[[nodiscard]] virtual CErrorChain* attrIsClickThrough(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBlur() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFocus(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKeyPress(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKeyRelease(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseCancel() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseCancelR() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseEnter() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseEnterTop() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseExit() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseExitTop() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseTopExit() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseMove(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMousePress(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMousePressR(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseRelease(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseReleaseR(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseWheel(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseXbuttonPress(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseXbuttonRelease(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
