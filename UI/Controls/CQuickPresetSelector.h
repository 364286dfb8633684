#pragma once

#include "UI/Controls/CButton.h"

namespace zem {

class CQuickPresetSelector : public CButton
{
public:
	[[nodiscard]] virtual CErrorChain* attrForcedTitle(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrForcedTitleFilter(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onLoadPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformLoadPreset(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformSavePreset(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSavePreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate() { return nullptr; }
};

} // namespace zem
