#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zem {

class CSimpleSlider : public CView, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] virtual CErrorChain* attrUiStyleShadowHidden(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem
