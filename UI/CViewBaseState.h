#pragma once

#include "UI/CViewBasePlacement.h"

namespace zem {

// The view states part of a view.
class CViewBaseState : public CViewBasePlacement
{
public:
	[[nodiscard]] virtual CErrorChain* onSetState(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onSetState)
	[[nodiscard]] virtual CErrorChain* onTimer() { return nullptr; } ZEM_HANDLER_LINE(onTimer)
	[[nodiscard]] virtual CErrorChain* onUnsetState(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onUnsetState)
};

} // namespace zem
