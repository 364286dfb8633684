#pragma once

#include "Core/CObject.h"

namespace zem {

class CWindowOpener : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }
};

} // namespace zem
