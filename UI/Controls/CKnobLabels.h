#pragma once

#include "UI/Controls/CPicture.h"

namespace zem {

class CKnobLabels : public CPicture
{
public:
	[[nodiscard]] virtual CErrorChain* onScaleValuesChange() { return nullptr; }
};

} // namespace zem
