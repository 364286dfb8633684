#pragma once

#include "UI/CViewBaseState.h"

namespace zem {

// The input layer of a view: the flags the pointer and key routing reads, and the default
// input handlers, which run the view's commands of the event and switch the state "hover" on
// entering and leaving. Main thread.
class CViewBaseCtlEvents : public CViewBaseState
{
public:
	// Reads the five input flags.
	[[nodiscard]] CErrorChain* init() override;

	// The view's window drops the key focus ("focus-lost" on the renderer named by the root
	// view's "window"); nothing without one.
	[[nodiscard]] CErrorChain* releaseKeyFocus();

	// Read once at init; only "is-click-through" follows later changes.
	bool isFocusable = false;
	bool isIntercepting = false;
	bool isInterceptingAllowChilds = false;
	bool isInterceptingHoverOther = false;

	[[nodiscard]] virtual CErrorChain* attrIsClickThrough(CAttrValue& value); ZEM_HANDLER_LINE(attrIsClickThrough)
	[[nodiscard]] virtual CErrorChain* onBlur() { return nullptr; } ZEM_HANDLER_LINE(onBlur)
	[[nodiscard]] virtual CErrorChain* onFocus(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onFocus)
	[[nodiscard]] virtual CErrorChain* onKeyPress(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onKeyPress)
	[[nodiscard]] virtual CErrorChain* onKeyRelease(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onKeyRelease)
	[[nodiscard]] virtual CErrorChain* onMouseCancel(); ZEM_HANDLER_LINE(onMouseCancel)
	[[nodiscard]] virtual CErrorChain* onMouseCancelR(); ZEM_HANDLER_LINE(onMouseCancelR)
	[[nodiscard]] virtual CErrorChain* onMouseEnter(); ZEM_HANDLER_LINE(onMouseEnter)
	[[nodiscard]] virtual CErrorChain* onMouseEnterTop() { return nullptr; } ZEM_HANDLER_LINE(onMouseEnterTop)
	[[nodiscard]] virtual CErrorChain* onMouseExit(); ZEM_HANDLER_LINE(onMouseExit)
	[[nodiscard]] virtual CErrorChain* onMouseExitTop() { return nullptr; } ZEM_HANDLER_LINE(onMouseExitTop)
	[[nodiscard]] virtual CErrorChain* onMouseTopExit() { return nullptr; } ZEM_HANDLER_LINE(onMouseTopExit)
	[[nodiscard]] virtual CErrorChain* onMouseMove(CAttrMap& params); ZEM_HANDLER_LINE(onMouseMove)
	[[nodiscard]] virtual CErrorChain* onMousePress(CAttrMap& params); ZEM_HANDLER_LINE(onMousePress)
	[[nodiscard]] virtual CErrorChain* onMousePressR(CAttrMap& params); ZEM_HANDLER_LINE(onMousePressR)
	[[nodiscard]] virtual CErrorChain* onMouseRelease(CAttrMap& params); ZEM_HANDLER_LINE(onMouseRelease)
	[[nodiscard]] virtual CErrorChain* onMouseReleaseR(CAttrMap& params); ZEM_HANDLER_LINE(onMouseReleaseR)
	[[nodiscard]] virtual CErrorChain* onMouseWheel(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseWheel)
	[[nodiscard]] virtual CErrorChain* onMouseXbuttonPress(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseXbuttonPress)
	[[nodiscard]] virtual CErrorChain* onMouseXbuttonRelease(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onMouseXbuttonRelease)
};

} // namespace zem
