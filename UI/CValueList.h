#pragma once

#include "Core/CObject.h"

namespace zem {

class CValueList : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrMaxCapacity(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateValues() { return nullptr; }
};

} // namespace zem
