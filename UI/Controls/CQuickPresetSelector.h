#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CClassDescriptor.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CDynList.h"
#include "UI/CPresetBankStore.h"
#include "UI/CSharedBanksListener.h"
#include "UI/Controls/CButton.h"

#include <cstdint>

namespace zem {

class CAppData;
class CUIParam;

// "ui:quick-preset-selector": the drop-down of one group of settings with a registry of its own
// (the key filter, the editor's colours). Its caption is the group's name parameter
// (".ui-param-title"), replaced by "forced-title" while that text matches the wildcard
// "forced-title-filter"; its popup is the button itself as a dynamic list: the presets of the
// first bank of "store-name", a rule and those of the first bank of "store-name-user". Choosing
// one activates it on the instance; the extra mouse buttons step through both lists, wrapping;
// "load-preset" and "save-preset" read and write single presets as files (one compressed "aprs"
// block). Both stores are read whole or not at all and read again when anyone writes them.
// Main thread, except the store listeners' notifications.
class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener
{
public:
	static constexpr const char* kMainList = "preset-list";
	static constexpr const char* kUserList = "preset-list-user";
	static constexpr const char* kSeparator = "[IMG=is.button#HR:Action]";

	CQuickPresetSelector();
	~CQuickPresetSelector() override;

	[[nodiscard]] CErrorChain* init() override;
	// Listens to the registry and the stores, then reads the stores afresh.
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// The chosen item's "selected-list" and "selected-index" activate that preset.
	[[nodiscard]] CErrorChain* onPopupResult(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
	// Steps over the main then the user presets from the one the caption names, wrapping.
	[[nodiscard]] CErrorChain* selectNextItem(std::int32_t step, bool combineChanges) override;

	// CDynList: list 0 is the popup's.
	[[nodiscard]] CErrorChain* getItemParams(std::int32_t listId, std::int32_t itemIndex, CAttrMap& params) override;
	void getItems(std::int32_t listId, CStringList& items) override;

	// CParamInterfaceRegistryListener (main thread, at the interface client's poll).
	void onRegistryListen() override {}
	// The answer to a save's "request-preset": the file replaced as a whole.
	[[nodiscard]] CErrorChain* onPresetData(std::int32_t requestId, CAudioPreset& preset) override;

	[[nodiscard]] virtual CErrorChain* attrForcedTitle(CAttrValue& value); ZEM_HANDLER_LINE(attrForcedTitle)
	[[nodiscard]] virtual CErrorChain* attrForcedTitleFilter(CAttrValue& value); ZEM_HANDLER_LINE(attrForcedTitleFilter)
	[[nodiscard]] virtual CErrorChain* onLoadPreset(); ZEM_HANDLER_LINE(onLoadPreset)
	// The open dialog's answer: "path" and "filename".
	[[nodiscard]] virtual CErrorChain* onPerformLoadPreset(CAttrMap& params); ZEM_HANDLER_LINE(onPerformLoadPreset)
	// The save dialog's answer: "path" and "filename".
	[[nodiscard]] virtual CErrorChain* onPerformSavePreset(CAttrMap& params); ZEM_HANDLER_LINE(onPerformSavePreset)
	[[nodiscard]] virtual CErrorChain* onSavePreset(); ZEM_HANDLER_LINE(onSavePreset)
	// Posted by the store listeners.
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate(); ZEM_HANDLER_LINE(onSharedBanksUpdate)

	// Reads one store (whole or not at all), rebuilds its names and raises "dynamic-list-updated".
	[[nodiscard]] CErrorChain* loadBankList(CPresetBankStore& store, CStringList& names, bool reload);
	[[nodiscard]] CErrorChain* updateTitle();

	const CStringList& getMainNames() const { return mainNames; }
	const CStringList& getUserNames() const { return userNames; }
	const CTreeMap<std::int32_t, CString>& getPendingSaves() const { return pendingSaves; }
	std::int32_t getRegistryListenerId() const { return registryListenerId; }

private:
	CAppData* storeScope() const;
	// The title UI parameter while the button's parameters are active; null otherwise.
	CUIParam* titleParam() const;
	CString titleText() const;
	std::int32_t activationGroup(CUIParam& title) const;
	// "selected-list" and "selected-index" of a choice or a step: that preset activated.
	[[nodiscard]] CErrorChain* activateChosen(CAttrMap& params);
	// The preset key of the title parameter (its name's last part).
	static CString nameKey(const CUIParam& title);
	// The preset's text value under key becomes text (nothing when the preset has no such text).
	static void renameNameValue(CAudioPreset& preset, const CString& key, const CString& text);
	[[nodiscard]] CErrorChain* showFileDialog(bool save);
	[[nodiscard]] CErrorChain* writePresetFile(const CString& path, const CAudioPreset& preset) const;

	CTarget<CAudioInterfaceClient*> interfaceClient;
	std::int32_t registryListenerId = -1;
	CTreeMap<std::int32_t, CString> pendingSaves;
	std::int32_t requestCounter = 0;
	CStringList mainNames;
	CStringList userNames;
	CPresetBankStore mainBanks;
	CPresetBankStore userBanks;
	CSharedBanksListener mainListener;
	CSharedBanksListener userListener;
	bool isGlobalData = false;
	std::int32_t titleSlot = -1;
	std::int32_t stepPosition = -1;
};

} // namespace zem
