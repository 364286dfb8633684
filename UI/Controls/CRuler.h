#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zem {

class CRuler : public CView, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] virtual CErrorChain* attrFontName(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrLabelFormat(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrLabelShift(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrLabelSize(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMinMax(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrRulerStepping(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onHoverUpdateTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReadoutEditboxShown() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReadoutEditboxHidden() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onTitlesUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateHint() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateRuler() { return nullptr; }
};

} // namespace zem
