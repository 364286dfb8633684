#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListPresets : public CDynListObject
{
public:
	[[nodiscard]] virtual CErrorChain* onActivatePreset(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate() { return nullptr; }
};

} // namespace zem
