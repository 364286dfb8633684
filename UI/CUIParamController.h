/*
 * Extends CView with virtual methods that ignore their arguments and return null, which stands for
 * no error, so a derived class overrides just the ones it needs.
 */
#pragma once

#include "UI/CView.h"

namespace zem {

class CUIParamController : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* attrUpdateFps(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAdvanceScale(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAdvanceShift(CAttrMap& /*params*/) { return nullptr; }
	// Neither finish method receives a parameter map, so an override has to work from what it kept
	// during earlier calls.
	[[nodiscard]] virtual CErrorChain* onFinishScale() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFinishShift() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onScale(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onStartScale(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onStartShift(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }
};

} // namespace zem
