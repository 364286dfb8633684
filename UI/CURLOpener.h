#pragma once

#include "Core/CObject.h"

namespace zem {

class CURLOpener : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onOpenUrl() { return nullptr; }
};

} // namespace zem
