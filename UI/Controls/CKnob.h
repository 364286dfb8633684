#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zem {

class CKnob : public CView, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAdjustValue(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKnobLabelValuesChange() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReadoutEnter() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReadoutExit() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onWindowRender() { return nullptr; }
};

} // namespace zem
