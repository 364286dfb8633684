#pragma once

#include "Core/CObject.h"

namespace zem {

class CFilterResponse : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onSampleRateChange() { return nullptr; }
};

} // namespace zem
