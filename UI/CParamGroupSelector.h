#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamGroupSelector : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrGroupIndex(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateGroupCount() { return nullptr; }
};

} // namespace zem
