#pragma once

#include "UI/Controls/CSelector.h"

namespace zem {

class CSelectorFPS : public CSelector
{
public:
	[[nodiscard]] virtual CErrorChain* attrValue(CAttrValue& /*value*/) { return nullptr; }
};

} // namespace zem
