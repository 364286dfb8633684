#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CClassDescriptor.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CPresetBankStore.h"
#include "UI/CSharedBanksListener.h"

#include <cstdint>

namespace zem {

class CAppData;

// "ui:dynlist-presets": the presets a drop-down's popup list offers, and the activation of the
// one chosen there. With "is-show-banks" list 0 names the banks ("Session Bank": the instance's
// programs, "Factory ROM": the registry's factory bank, then the user banks of "store-name"),
// each opening its presets as list 1 + bank; without, list 0 holds the presets of the first
// bank of "store-name", a rule and those of the first bank of "store-name-user". The names of
// the two registry banks come from the registry's updates; the user banks are read from
// application data and read again whenever any object of the process writes their keys. A store
// that does not read keeps the names listed before. Main thread, except the store listeners'
// notifications.
class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener
{
public:
	static constexpr const char* kSeparator = "[IMG=is.button#HR:Action]";
	static constexpr const char* kNotAvailablePrefix = "(n/a) ";

	CDynListPresets();
	~CDynListPresets() override;

	[[nodiscard]] CErrorChain* init() override;
	// Listens to the registry and the stores, then reads the stores.
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// CParamInterfaceRegistryListener (main thread, at the interface client's poll).
	void onRegistryListen() override {}
	void onRegistryUpdate(bool fromFactory, const CString& registryId, const CStringList& names, std::int32_t currentProgram) override;

	// CDynList.
	std::int32_t getSelectedItem(std::int32_t listId) override;
	std::int32_t getChildList(std::int32_t listId, std::int32_t itemIndex) override;
	void getItems(std::int32_t listId, CStringList& items) override;

	// "list-id" and "index" of the popup's choice; a choice out of range does nothing.
	[[nodiscard]] virtual CErrorChain* onActivatePreset(CAttrMap& params); ZEM_HANDLER_LINE(onActivatePreset)
	// Posted by the store listeners: both bank lists are read again.
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate(); ZEM_HANDLER_LINE(onSharedBanksUpdate)

	// Reads one store's banks (whole or not at all) and raises "dynamic-list-updated" when
	// they were replaced; an empty or absent item keeps the banks held.
	[[nodiscard]] CErrorChain* loadBankList(CPresetBankStore& store, bool reload);

	const CPresetBankStore& getMainBanks() const { return mainBanks; }
	const CPresetBankStore& getUserBanks() const { return userBanks; }
	std::int32_t getRegistryListenerId() const { return registryListenerId; }

private:
	CAppData* storeScope() const;
	// The display names of the bank's presets appended to items, marking routing misfits.
	void addBankPresets(std::int32_t listId, const CAudioPresetBank& bank, CStringList& items);
	void addDisplayNames(const CStringList& storedNames, CStringList& items) const;
	// The bank the plain list (banks not shown) shows after the rule; null when none is shown.
	const CAudioPresetBank* shownUserBank() const;
	void activateUserPreset(CAudioInterfaceClient& client, const CAudioPresetBank& bank, std::int32_t index);

	CTarget<CAudioInterfaceClient*> interfaceClient;
	std::int32_t registryListenerId = -1;
	std::int32_t currentProgram = -1;
	CStringList factoryNames;
	CStringList programNames;
	bool isCheckRoutingCompatibility = false;
	bool isGlobalData = false;
	bool isMidSide = false;
	bool isSidechain = false;
	bool isShowBanks = false;
	CPresetBankStore mainBanks;
	CPresetBankStore userBanks;
	CSharedBanksListener mainListener;
	CSharedBanksListener userListener;
};

} // namespace zem
