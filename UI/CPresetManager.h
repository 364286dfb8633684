#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CParamInterfaceRegistryListener.h"
#include "Core/CClassDescriptor.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CPresetBankStore.h"
#include "UI/CPresetManagerListListener.h"
#include "UI/Controls/CWinDrag.h"

#include <cstdint>

namespace zem {

class CAppData;
class CAudioPreset;
class CAudioPresetBank;
class CFileDialog;
class CParamGroupSelector;
class CTextView;

// "ui:preset-manager": the window that lists the banks and presets of one parameter registry
// and lets the user activate, add, update, rename, delete, sort and set as default presets and
// banks. Bank paragraph 0 is "Session Bank" (the instance's programs), 1 "Factory ROM" (the
// registry's factory bank), 2 on the user banks. The window never touches the registry: the two
// fixed banks change through commands of the interface client, and what needs the instance's
// state is requested and finished when the answer comes. The user banks live in application
// data under "store-name", shared by every window of the process; every change is written there
// and shows through the reload that the store's notification brings, to the writer too. Banks
// and presets also go out to files and come back from them (CPresetManagerFiles.cpp); a file is
// taken only whole and only when made for this registry.
// Main thread, except the store listener's notification.
class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener
{
public:
	static constexpr std::int32_t kSessionBank = 0;
	static constexpr std::int32_t kFactoryBank = 1;
	static constexpr std::int32_t kFirstUserBank = 2;
	static constexpr const char* kSelectionKey = "preset-manager-selection";
	static constexpr const char* kDefaultPresetKey = "default-preset";
	static constexpr const char* kNotAvailablePrefix = "(n/a) ";

	// An outstanding "request-preset" or "request-bank". A preset for a user bank names the bank
	// by its index, its name and the store generation at the request: once the banks were
	// reloaded the index counts only while it still holds a bank of that name.
	struct CPendingRequest
	{
		bool savePresetToFile = false;
		bool saveBankToFile = false;
		bool storeInBank = false;
		bool isInsert = false;
		bool isReplace = false;
		bool setDefault = false;
		CString path;
		std::int32_t bankIndex = 0;
		CString bankName;
		std::int64_t generation = 0;
	};

	CPresetManager();
	~CPresetManager() override;

	[[nodiscard]] CErrorChain* init() override;
	// Lists, buttons, the registry, the store, the first load and refresh, the stored selection.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Saves the selection, leaves the store and the registry.
	[[nodiscard]] CErrorChain* deinit() override;

	// CParamInterfaceRegistryListener (main thread, at the interface client's poll).
	void onRegistryListen() override {}
	void onRegistryUpdate(bool fromFactory, const CString& registryId, const CStringList& names, std::int32_t currentProgram) override;
	[[nodiscard]] CErrorChain* onPresetData(std::int32_t requestId, CAudioPreset& preset) override;
	[[nodiscard]] CErrorChain* onBankData(std::int32_t requestId, CAudioPresetBank& bank) override;

	[[nodiscard]] virtual CErrorChain* onBankAdd(CAttrMap& params); ZEM_HANDLER_LINE(onBankAdd)
	[[nodiscard]] virtual CErrorChain* onBankCanRename(); ZEM_HANDLER_LINE(onBankCanRename)
	[[nodiscard]] virtual CErrorChain* onBankDelete(); ZEM_HANDLER_LINE(onBankDelete)
	// The file dialogs (their results come back as "on-bank-load" ... "on-preset-save").
	[[nodiscard]] virtual CErrorChain* onBankLoad(); ZEM_HANDLER_LINE(onBankLoad)
	[[nodiscard]] virtual CErrorChain* onBankRename(); ZEM_HANDLER_LINE(onBankRename)
	[[nodiscard]] virtual CErrorChain* onBankSave(); ZEM_HANDLER_LINE(onBankSave)
	[[nodiscard]] virtual CErrorChain* onBankSort(); ZEM_HANDLER_LINE(onBankSort)
	// The dialogs' results ("path" and "filename"): a file that is not right, or not for this
	// registry, changes nothing and shows "error-bank-load" / "error-preset-load".
	[[nodiscard]] virtual CErrorChain* onPerformBankLoad(CAttrMap& params); ZEM_HANDLER_LINE(onPerformBankLoad)
	[[nodiscard]] virtual CErrorChain* onPerformBankSave(CAttrMap& params); ZEM_HANDLER_LINE(onPerformBankSave)
	[[nodiscard]] virtual CErrorChain* onPerformPresetLoad(CAttrMap& params); ZEM_HANDLER_LINE(onPerformPresetLoad)
	[[nodiscard]] virtual CErrorChain* onPerformPresetSave(CAttrMap& params); ZEM_HANDLER_LINE(onPerformPresetSave)
	[[nodiscard]] virtual CErrorChain* onPresetActivate(); ZEM_HANDLER_LINE(onPresetActivate)
	[[nodiscard]] virtual CErrorChain* onPresetAdd(CAttrMap& params); ZEM_HANDLER_LINE(onPresetAdd)
	[[nodiscard]] virtual CErrorChain* onPresetCanRename(); ZEM_HANDLER_LINE(onPresetCanRename)
	[[nodiscard]] virtual CErrorChain* onPresetDelete(); ZEM_HANDLER_LINE(onPresetDelete)
	[[nodiscard]] virtual CErrorChain* onPresetLoad(); ZEM_HANDLER_LINE(onPresetLoad)
	[[nodiscard]] virtual CErrorChain* onPresetRename(CAttrMap& params); ZEM_HANDLER_LINE(onPresetRename)
	[[nodiscard]] virtual CErrorChain* onPresetReplace(); ZEM_HANDLER_LINE(onPresetReplace)
	[[nodiscard]] virtual CErrorChain* onPresetSave(); ZEM_HANDLER_LINE(onPresetSave)
	[[nodiscard]] virtual CErrorChain* onPresetSetDefault(); ZEM_HANDLER_LINE(onPresetSetDefault)
	// The refresh: both lists from the banks and the registry's names, then the buttons.
	[[nodiscard]] virtual CErrorChain* onPresetUpdate(); ZEM_HANDLER_LINE(onPresetUpdate)
	// Posted by the store listener: the banks are read again.
	[[nodiscard]] virtual CErrorChain* onSharedBanksUpdate(); ZEM_HANDLER_LINE(onSharedBanksUpdate)

	// The store's banks, then the refresh; a store that does not read keeps the banks held.
	[[nodiscard]] CErrorChain* loadSharedBanks(bool reload);
	// Writes the banks; nothing is written when one does not serialise.
	[[nodiscard]] CErrorChain* saveSharedBanks();
	[[nodiscard]] CErrorChain* updateButtons();
	[[nodiscard]] CErrorChain* restoreSelection();
	void saveSelection();
	// A serialised bank or preset record written as a file that replaces the one at path only
	// when complete; a failure shows "error-bank-save" / "error-preset-save" (the popup's own
	// error is returned).
	[[nodiscard]] CErrorChain* writeBankFile(const CString& path, const CBuffer<std::uint8_t>& bytes);
	[[nodiscard]] CErrorChain* writePresetFile(const CString& path, const CBuffer<std::uint8_t>& bytes);
	// The dialog the window asks for file names; null for the process's own.
	void setFileDialog(CFileDialog* dialog) { fileDialog = dialog; }

	// The display names of user bank index: name parts, "(n/a) " in front of presets whose
	// routing does not fit when routing is checked; none for an invalid index.
	void collectPresetNames(std::int32_t index, CStringList& names) const;
	// The selected bank paragraph; a window without a bank list works on user bank 0.
	std::int32_t selectedBankParagraph() const;
	// The preset list's selected paragraph, -1 when none or while it shows no items.
	std::int32_t selectedPresetParagraph() const;
	// The user bank the selection names, null when none.
	CAudioPresetBank* selectedUserBank() const;
	bool isRegistered() const { return registryListenerId != -1; }

	const CPresetBankStore& getBankStore() const { return bankStore; }
	CPresetBankStore& getBankStore() { return bankStore; }
	const CTreeMap<std::int32_t, CPendingRequest>& getPendingRequests() const { return pendingRequests; }
	CTextView* getBankList() const { return bankList; }
	CTextView* getPresetList() const { return presetList; }
	const CString& getRegistryId() const { return registryId; }
	std::int32_t getCurrentProgram() const { return currentProgram; }
	std::int32_t getRegistryListenerId() const { return registryListenerId; }

private:
	enum EButton
	{
		kBankAdd,
		kBankDelete,
		kBankLoad,
		kBankSave,
		kPresetAdd,
		kPresetDelete,
		kPresetReplace,
		kPresetLoad,
		kPresetSave,
		kPresetActivate,
		kPresetSetDefault,
		kButtonCount,
	};

	CAppData* storeScope() const;
	void findButtons();
	// Sets the list's texts and clamps its selection, raising nothing.
	[[nodiscard]] CErrorChain* setListValues(CTextView& list, const CStringList& texts);
	void setButtonDisabled(EButton button, bool disabled);
	// A new pending record under the next request id.
	std::int32_t addRequest(const CPendingRequest& request);
	// The answered request's record, taken out; false for an id not pending.
	bool takeRequest(std::int32_t requestId, CPendingRequest& request);
	// The records' user bank, or null (logged) when the banks moved on and it is gone.
	CAudioPresetBank* deliveryBank(const CPendingRequest& request) const;
	[[nodiscard]] CErrorChain* storePresetInBank(const CPendingRequest& request, const CAudioPreset& preset);
	[[nodiscard]] CErrorChain* requestCurrentState(bool isInsert, bool isReplace);
	void storeDefaultPreset(const CAudioPreset& preset);
	// Files (CPresetManagerFiles.cpp).
	[[nodiscard]] CErrorChain* openFileDialog(bool isSave, bool isBank, const CString& proposedName);
	// Runs the error popup bound to event; a cause goes to the log.
	[[nodiscard]] CErrorChain* raiseFileError(const char* event, CErrorChain* cause);
	[[nodiscard]] CErrorChain* saveBankToFile(const CAudioPresetBank& bank, const CString& path);
	[[nodiscard]] CErrorChain* savePresetToFile(const CAudioPreset& preset, const CString& path);
	[[nodiscard]] CErrorChain* writeRecordFile(const CString& path, const CBuffer<std::uint8_t>& bytes, std::uint32_t id, const char* errorEvent);
	[[nodiscard]] CErrorChain* loadPresetIntoSession(const CAudioPreset& preset);
	[[nodiscard]] CErrorChain* insertIntoUserBank(const CAudioPreset& preset);
	CString paragraphText(const CTextView* list, std::int32_t paragraph) const;
	std::int32_t groupIndex() const;
	CAudioInterfaceClient* registeredClient();

	CTreeMap<std::int32_t, CPendingRequest> pendingRequests;
	CTextView* bankList = nullptr;
	CView* buttons[kButtonCount] = {};
	std::int32_t registryListenerId = -1;
	std::int32_t currentProgram = -1;
	CStringList factoryPresetNames;
	CTarget<CAudioInterfaceClient*> interfaceClient;
	bool isCheckRoutingCompatibility = false;
	bool isGlobalData = false;
	bool isMidSide = false;
	bool isSidechain = false;
	std::int32_t requestCounter = -1;
	bool isEditNewBank = false;
	bool isEditNewPreset = false;
	std::int32_t pendingPresetSelection = -1;
	CParamGroupSelector* groupSelector = nullptr;
	CString registryId;
	CTextView* presetList = nullptr;
	// The user banks.
	CPresetBankStore bankStore;
	CPresetManagerListListener bankStoreListener;
	CStringList programNames;
	// Presets of files made under this older registry id load under the current one.
	CString presetIdCompat;
	CFileDialog* fileDialog = nullptr;
};

} // namespace zem
