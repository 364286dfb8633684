#pragma once

#include "UI/CViewBasePlacement.h"

namespace zem {

// The view states part of a view.
class CViewBaseState : public CViewBasePlacement
{
public:
	[[nodiscard]] virtual CErrorChain* onSetState(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUnsetState(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
