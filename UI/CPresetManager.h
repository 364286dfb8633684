#pragma once

#include "UI/Controls/CWinDrag.h"

namespace zem {

class CPresetManager : public CWinDrag
{
public:
	[[nodiscard]] virtual CErrorChain* onBankAdd(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankCanRename() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankDelete() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankLoad() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankRename() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankSave() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onBankSort() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformBankLoad(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformBankSave(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformPresetLoad(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformPresetSave(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetActivate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetAdd(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetCanRename() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetDelete() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetLoad() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetRename(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetReplace() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetSave() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetSetDefault() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPresetUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate() { return nullptr; }
};

} // namespace zem
