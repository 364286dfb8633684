#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamBridge : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrParam(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReset(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
