#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListValueList : public CDynListObject
{
public:
	[[nodiscard]] virtual CErrorChain* onValuesChanged() { return nullptr; }
};

} // namespace zem
