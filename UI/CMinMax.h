#pragma once

#include "Core/CObject.h"

namespace zem {

class CMinMax : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrMin(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMax(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrScalePower(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem
