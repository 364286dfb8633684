#pragma once

#include "UI/CView.h"

namespace zem {

class CSelectorScale : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* attrScale(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrScale2(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrScaleUsesr(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSelectScale(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
