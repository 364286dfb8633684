#pragma once

#include "Core/CObject.h"

namespace zem {

class CDynamicColor : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrColorComponent(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrHoverBrightness(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem
