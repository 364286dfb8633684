#pragma once

#include "UI/CView.h"

namespace zem {

class CSimpleSlider : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* attrUiStyleShadowHidden(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem
