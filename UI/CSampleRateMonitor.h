#pragma once

#include "Core/CObject.h"

namespace zem {

class CSampleRateMonitor : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onSampleRateChange() { return nullptr; }
};

} // namespace zem
