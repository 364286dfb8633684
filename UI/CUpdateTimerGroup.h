#pragma once

#include "Core/CObject.h"

namespace zem {

class CUpdateTimerGroup : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onSystemTimerTick() { return nullptr; }
};

} // namespace zem
