#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CMultiChangeDisplay : public CFrame
{
public:
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] CErrorChain* attrOffsetY(CAttrValue& /*value*/) override { return nullptr; }
};

} // namespace zem
