#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zem {

class CScrollerBar : public CView, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] virtual CErrorChain* attrScrollStepSize(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onChangeRatioBy(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onScrollStart(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onScrollStop() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onScrollTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onScrolledViewChanged() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSwitchSnapshot() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateScroller() { return nullptr; }
};

} // namespace zem
