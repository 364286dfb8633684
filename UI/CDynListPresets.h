#pragma once

#include "UI/CDynListObject.h"

namespace zem {

class CDynListPresets : public CDynListObject
{
public:
	[[nodiscard]] virtual CErrorChain* onActivatePreset(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate() { return nullptr; }
	// No preset is listed until the preset manager fills this list.
	void getItems(std::int32_t /*listId*/, CStringList& /*items*/) override {}
};

} // namespace zem
