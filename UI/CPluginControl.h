#pragma once

#include "Core/CObject.h"

namespace zem {

class CPluginControl : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onOnAb() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onOnCopy() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onOnReset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDefaultPresetUpdate() { return nullptr; }
};

} // namespace zem
