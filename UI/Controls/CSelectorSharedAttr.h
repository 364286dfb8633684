#pragma once

#include "UI/Controls/CSelector.h"

namespace zem {

class CSelectorSharedAttr : public CSelector
{
public:
	[[nodiscard]] virtual CErrorChain* attrValue(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem
