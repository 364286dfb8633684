/*
 * Keeps the two lists in step with the banks and turns list and button events into bank edits,
 * commands to the interface client or requests for its state. An edit changes the banks held in
 * bankStore and saves them; the store's notice then leads through loadSharedBanks to
 * onPresetUpdate, which rebuilds the lists. A request waits in pendingRequests under its id until
 * onPresetData or onBankData takes it out and finishes the work. A selection or name editor that
 * needs rebuilt lists is left in pendingPresetSelection, isEditNewBank or isEditNewPreset, which a
 * later refresh uses up.
 */
#include "UI/CPresetManager.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("UI/CPresetManager");

namespace {

// What the lists show of a stored name ("registry id:name").
CString namePart(const CString& storedName)
{
	CString idPart;
	CString textPart;
	CAudioParamRegistry::splitPresetName(storedName, idPart, textPart);
	return textPart;
}

// onPresetRename keeps this half, so an edited preset stays under the registry id it already
// carried.
CString idPart(const CString& storedName)
{
	CString id;
	CString textPart;
	CAudioParamRegistry::splitPresetName(storedName, id, textPart);
	return id;
}

// Joins again what namePart and idPart take apart: "reg" and "Lead" give "reg:Lead".
CString storedName(const CString& registryId, const CString& name)
{
	return registryId + ":" + name;
}

// An absent parameter counts as false, so an event that carries none gets the plain form of the
// command.
bool readsTrue(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

// In the order of EButton, which indexes this table: the first four are looked up under the bank
// path, the rest under the preset path, which is why names repeat. A new button needs its place in
// both.
const char* const kButtonNames[] = {
	"add", "delete", "load", "save", "add", "delete", "replace", "load", "save", "activate", "set-default"};

} // namespace

CPresetManager::CPresetManager() : bankStoreListener(this) {}

CPresetManager::~CPresetManager()
{
	// deinit detaches as well; this covers a window that is destroyed without having gone through
	// it.
	bankStoreListener.detach();
}

CErrorChain* CPresetManager::init()
{
	if (CErrorChain* error = CWinDrag::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
	isMidSide = getAttrBool("is-mid-side");
	isSidechain = getAttrBool("is-sidechain");
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	if (CErrorChain* error = findObjectByAttr(CString("group-selector"), groupSelector, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Has to be read before initChilds, where storeScope uses it to choose where the banks are
	// kept.
	isGlobalData = getAttrBool("is-global-data");
	presetIdCompat = getAttrString("preset-id-compat");
	// The file dialogs answer with these events on the window.
	const CString self = getFullName();
	listenObject(self, CString("on-bank-load"), CString("perform-bank-load"));
	listenObject(self, CString("on-bank-save"), CString("perform-bank-save"));
	listenObject(self, CString("on-preset-load"), CString("perform-preset-load"));
	listenObject(self, CString("on-preset-save"), CString("perform-preset-save"));
	return nullptr;
}

CErrorChain* CPresetManager::initChilds()
{
	if (CErrorChain* error = CWinDrag::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The cast gives null for a missing object and for one that is not a text view. The bank list
	// may be absent, and the window then works on user bank 0; the preset list may not.
	bankList = dynamic_cast<CTextView*>(findObject(CString(".") + getAttrString("bank-list-path")));
	presetList = dynamic_cast<CTextView*>(findObject(CString(".") + getAttrString("preset-list-path")));
	if (presetList == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
	const CString presets = presetList->getFullName();
	// A new selection in either list runs the same full refresh, since the bank decides which
	// presets are shown and the preset decides which buttons are enabled.
	listenObject(presets, CString("selected-paragraph-changed"), CString("preset-update"));
	if (bankList != nullptr)
	{
		listenObject(bankList->getFullName(), CString("selected-paragraph-changed"), CString("preset-update"));
		listenObject(bankList->getFullName(), CString("paragraph-text-changed"), CString("bank-rename"));
	}
	listenObject(presets, CString("paragraph-dbl-clicked"), CString("preset-activate"));
	listenObject(presets, CString("paragraph-text-changed"), CString("preset-rename"));
	findButtons();

	// Without a registry path or a client, registryListenerId stays -1. isRegistered is then false
	// and the commands that need the instance do nothing, while the user banks can still be
	// edited.
	const CString& registryPath = getAttrString("param-registry");
	if (!registryPath.isEmpty())
		if (CAudioInterfaceClient* client = interfaceClient.getChecked())
			client->listenRegistry(registryPath, this, registryListenerId);
	bankStore.setLocation(storeScope(), getAttrString("store-name"));
	if (bankStore.hasLocation())
	{
		// Attached ahead of the first load, so that a change made by another window in between is
		// not missed.
		bankStoreListener.owner = this;
		bankStoreListener.attach(bankStore.getScope(), bankStore.getKey());
	}
	// A store that does not load is only logged, and the window still opens with its fixed banks.
	CErrorChain::logAndRelease(loadSharedBanks(true));
	// loadSharedBanks refreshes only when the load moved the generation. This call fills the lists
	// and sets the buttons in the other cases too, such as a failed load.
	if (CErrorChain* error = onPresetUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Comes last because the stored bank paragraph is checked against the paragraphs the refresh
	// has just put into the list.
	if (bankList != nullptr)
		if (CErrorChain* error = restoreSelection())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CPresetManager::deinit()
{
	if (bankList != nullptr && presetList != nullptr)
		saveSelection();
	bankStoreListener.detach();
	if (registryListenerId != -1)
		if (CAudioInterfaceClient* client = interfaceClient.get())
			client->unlistenRegistry(registryListenerId);
	// Reset even when the client is already gone, so isRegistered turns false and a second deinit
	// does not give the same id back again.
	registryListenerId = -1;
	return ZEM_PASS_UP_OBJ(CWinDrag::deinit(), getFullName());
}

CAppData* CPresetManager::storeScope() const
{
	// Used for the user banks and the default preset alike. The stored selection does not follow
	// this choice: it stays in the local scope.
	return isGlobalData ? CAppData::getGlobalScope() : CAppData::getLocalScope();
}

void CPresetManager::findButtons()
{
	// The dots make a relative path: a "bank-buttons-path" of "tools" leads to ".tools.add" for
	// the first button.
	const CString bankPath = CString(".") + getAttrString("bank-buttons-path") + ".";
	const CString presetPath = CString(".") + getAttrString("preset-buttons-path") + ".";
	for (int i = 0; i < kButtonCount; ++i)
	{
		const CString& group = i < kPresetAdd ? bankPath : presetPath;
		// A button the layout does not have stays null, and setButtonDisabled passes over it.
		buttons[i] = dynamic_cast<CView*>(findObject(group + kButtonNames[i]));
	}
}

// ---- Registry ----

void CPresetManager::onRegistryUpdate(bool fromFactory, const CString& reportedId, const CStringList& names, std::int32_t current)
{
	// Becomes the id part of presets stored from now on; while it is empty, requestCurrentState
	// asks for nothing.
	registryId = reportedId;
	// Factory names and programs arrive in separate updates. A factory update leaves the current
	// program alone, so its number is ignored here.
	if (fromFactory)
		factoryPresetNames = names;
	else
	{
		programNames = names;
		currentProgram = current;
	}
	CErrorChain::logAndRelease(onPresetUpdate());
}

// ---- Refresh ----

std::int32_t CPresetManager::selectedBankParagraph() const
{
	// Paragraph 2 stands for user bank 0. The -1 of a bank list without a wrapper is below
	// kFirstUserBank, so callers do not take it for a user bank.
	if (bankList == nullptr)
		return kFirstUserBank;
	return bankList->wrapper != nullptr ? bankList->wrapper->selectedParagraph : -1;
}

std::int32_t CPresetManager::selectedPresetParagraph() const
{
	if (presetList == nullptr || presetList->wrapper == nullptr || presetList->isNoItems)
		return -1;
	return presetList->wrapper->selectedParagraph;
}

CAudioPresetBank* CPresetManager::selectedUserBank() const
{
	// Paragraph 3 gives user bank 1. The fixed banks and -1 give negative indexes and so null, as
	// does a paragraph beyond the banks now held.
	const std::int32_t index = selectedBankParagraph() - kFirstUserBank;
	return index >= 0 && index < bankStore.banks.count() ? bankStore.banks[index] : nullptr;
}

void CPresetManager::collectPresetNames(std::int32_t index, CStringList& names) const
{
	if (index < 0 || index >= bankStore.banks.count())
		return;
	for (const CAudioPreset* preset : bankStore.banks[index]->presets)
	{
		// A preset that does not fit is marked, not left out, so paragraph n remains preset n of
		// the bank. The rename, delete and activate handlers index the bank by paragraph and
		// depend on this.
		CString name = namePart(preset->name);
		if (isCheckRoutingCompatibility && !checkPresetRouting(preset->values, isMidSide, isSidechain))
			name = CString(kNotAvailablePrefix) + name;
		names.add(name);
	}
}

CErrorChain* CPresetManager::setListValues(CTextView& list, const CStringList& texts)
{
	CValueList* values = list.valueListSource.get();
	if (values == nullptr)
		return nullptr;
	if (CErrorChain* error = values->setValues(texts))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Clamped after the texts are set, because the new list may be shorter than the old selection.
	return ZEM_PASS_UP_OBJ(list.clampSelectedParagraph(false), getFullName());
}

CErrorChain* CPresetManager::onPresetUpdate()
{
	// Registry updates and store notices can ask for a refresh before the views are ready; there
	// is nothing to fill then.
	if (presetList == nullptr || presetList->wrapper == nullptr || presetList->valueListSource.get() == nullptr)
		return nullptr;
	// Taken away first, since only the instance's own programs have an active entry. It is set
	// again below when they are the ones listed.
	presetList->wrapper->setActiveParagraph(-1);
	CStringList names;
	bool listsPrograms = false;
	if (bankList == nullptr)
		collectPresetNames(0, names);
	else if (bankList->valueListSource.get() != nullptr)
	{
		CStringList bankNames;
		// The fixed names take paragraphs 0 and 1, which is what makes a user bank's paragraph its
		// index plus kFirstUserBank.
		bankNames.add("Session Bank");
		bankNames.add("Factory ROM");
		for (const CAudioPresetBank* bank : bankStore.banks)
			bankNames.add(bank->name);
		if (CErrorChain* error = setListValues(*bankList, bankNames))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// Read only after the bank names are set, because clamping may have moved the selection;
		// after the last bank is deleted the old paragraph would point past the end.
		const std::int32_t bank = selectedBankParagraph();
		if (bank >= kFirstUserBank)
			collectPresetNames(bank - kFirstUserBank, names);
		else if (isRegistered())
		{
			// A bank paragraph of -1 also lists the programs, as only the factory bank is told
			// apart here.
			listsPrograms = bank != kFactoryBank;
			for (const CString* name : listsPrograms ? programNames : factoryPresetNames)
				names.add(namePart(*name));
		}
	}
	if (CErrorChain* error = setListValues(*presetList, names))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (listsPrograms)
		presetList->wrapper->setActiveParagraph(currentProgram);
	// An empty list keeps the wish for a later refresh, because program names may arrive from the
	// registry after the window has opened. Once there are names it is used up even when out of
	// range: 5 with three names selects nothing and is dropped.
	if (pendingPresetSelection >= 0 && !names.isEmpty())
	{
		if (pendingPresetSelection < names.count())
		{
			presetList->wrapper->setSelectedParagraph(pendingPresetSelection);
			presetList->scrollToSelected();
		}
		pendingPresetSelection = -1;
	}
	// Follows the selection and active paragraph set above, since the state of the buttons is
	// worked out from both.
	if (CErrorChain* error = updateButtons())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (isEditNewBank)
	{
		// Cleared before the editor opens, so a refresh that the editing itself sets off does not
		// open it a second time.
		isEditNewBank = false;
		if (bankList != nullptr)
			if (CErrorChain* error = bankList->editParagraph(-1, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (isEditNewPreset)
	{
		isEditNewPreset = false;
		if (CErrorChain* error = presetList->editParagraph(-1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

void CPresetManager::setButtonDisabled(EButton button, bool disabled)
{
	// A failure is logged and not returned, so one button cannot keep the others from being
	// updated.
	if (buttons[button] != nullptr)
		CErrorChain::logAndRelease(buttons[button]->setDisabled(disabled));
}

CErrorChain* CPresetManager::updateButtons()
{
	const std::int32_t bank = selectedBankParagraph();
	const bool userBank = bank >= kFirstUserBank;
	const std::int32_t preset = selectedPresetParagraph();
	const bool presetSelected = preset != -1;
	const std::int32_t active = presetList != nullptr && presetList->wrapper != nullptr ? presetList->wrapper->getActiveParagraph() : -1;
	// Adding, loading and saving a bank do not depend on the selection, so those three buttons are
	// not touched here.
	setButtonDisabled(kBankDelete, !userBank);
	setButtonDisabled(kPresetAdd, !userBank);
	setButtonDisabled(kPresetDelete, !userBank || !presetSelected);
	setButtonDisabled(kPresetReplace, !userBank || !presetSelected);
	// Loading is open in any user bank and closed in the factory bank. In the session bank it
	// needs the active program selected: with program 3 active, selecting 2 disables the button
	// and selecting 3 enables it.
	setButtonDisabled(kPresetLoad, (!userBank && (bank == kFactoryBank || !presetSelected)) || (bank == kSessionBank && preset != active));
	setButtonDisabled(kPresetSave, !presetSelected);
	setButtonDisabled(kPresetActivate, !presetSelected);
	setButtonDisabled(kPresetSetDefault, !presetSelected);
	const bool noItems = presetList == nullptr || presetList->isNoItems;
	const std::int32_t paragraphs = presetList != nullptr && presetList->wrapper != nullptr ? presetList->wrapper->getParagraphCount() : 0;
	// Sorting rearranges a user bank in place, so it is hidden for the fixed banks and for lists
	// with fewer than two entries.
	const bool sortHidden = noItems || (bankList != nullptr && bank < kFirstUserBank) || paragraphs < 2;
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("is-sort-button-hidden"), sortHidden ? 1 : 0, true), getFullName());
}

// ---- Bank store ----

CErrorChain* CPresetManager::loadSharedBanks(bool reload)
{
	// The generation tells whether the load brought new banks; if it did not move, the lists still
	// match and the refresh is spared.
	const std::int64_t before = bankStore.getGeneration();
	if (CErrorChain* error = bankStore.load(reload))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (bankStore.getGeneration() == before)
		return nullptr;
	return ZEM_PASS_UP_OBJ(onPresetUpdate(), getFullName());
}

CErrorChain* CPresetManager::saveSharedBanks()
{
	return ZEM_PASS_UP_OBJ(bankStore.save(this), getFullName());
}

CErrorChain* CPresetManager::onSharedBanksUpdate()
{
	// Logged here, so a store that cannot be read leaves the banks and lists as they are and does
	// not fail the event.
	CErrorChain::logAndRelease(loadSharedBanks(false));
	return nullptr;
}

// ---- Selection ----

CErrorChain* CPresetManager::restoreSelection()
{
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr || bankList == nullptr || bankList->wrapper == nullptr)
		return nullptr;
	CStringList pieces;
	// The text saveSelection writes: "3 5" is bank paragraph 3, which is user bank 1, with preset
	// paragraph 5. Anything other than two pieces restores nothing.
	loadAppDataString(*local, CString(kSelectionKey), CString()).split(pieces, U' ', true, true);
	if (pieces.count() != 2)
		return nullptr;
	const std::int32_t bank = pieces[0]->toInt(0);
	const std::int32_t preset = pieces[1]->toInt(0);
	// Only the bank can be checked against its list now. The preset list does not yet show that
	// bank, so the upper limit of the preset is left to onPresetUpdate.
	const std::int32_t banks = bankList->isNoItems ? 0 : bankList->wrapper->getParagraphCount();
	if (bank < 0 || bank >= banks || preset < 0)
		return nullptr;
	// Set before the refresh, which reads it to decide whose presets to list.
	bankList->wrapper->setSelectedParagraph(bank);
	bankList->scrollToSelected();
	pendingPresetSelection = preset;
	return ZEM_PASS_UP_OBJ(onPresetUpdate(), getFullName());
}

void CPresetManager::saveSelection()
{
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr || bankList == nullptr || presetList == nullptr || bankList->wrapper == nullptr || presetList->wrapper == nullptr)
		return;
	// Either number can be -1 when nothing is selected; restoreSelection then refuses the pair.
	const CString text =
		CString::fromInt(bankList->wrapper->selectedParagraph) + " " + CString::fromInt(presetList->wrapper->selectedParagraph);
	saveAppDataString(*local, CString(kSelectionKey), text, this);
}

// ---- Bank operations ----

CErrorChain* CPresetManager::onBankAdd(CAttrMap& params)
{
	if (bankList == nullptr || bankList->wrapper == nullptr)
		return nullptr;
	// An insert goes in front of the selected bank: paragraph 4 gives index 2. With a fixed bank
	// selected the maximum is 2, so the new bank becomes the first user bank. Without the flag it
	// goes to the end.
	const std::int32_t index = readsTrue(params, "is-insert") ? std::max(selectedBankParagraph(), kFirstUserBank) - kFirstUserBank
															   : bankStore.banks.count();
	CAudioPresetBank* bank = zemNew<CAudioPresetBank>();
	bank->name = getAttrString("defbankname");
	// The store's array owns the bank from here on.
	bankStore.banks.insertOwned(index, bank);
	if (CErrorChain* error = saveSharedBanks())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The store's notice rebuilds the lists; its refresh then opens the name editor here.
	bankList->wrapper->setSelectedParagraph(index + kFirstUserBank);
	bankList->scrollToSelected();
	// Set only once the save has worked, so a failed save leaves no editor waiting. This relies on
	// the notice being posted: its refresh runs after this method, not within the save.
	isEditNewBank = true;
	return nullptr;
}

CErrorChain* CPresetManager::onBankCanRename()
{
	if (bankList == nullptr || selectedBankParagraph() < kFirstUserBank)
		return nullptr;
	return ZEM_PASS_UP_OBJ(bankList->editParagraph(-1, false), getFullName());
}

CErrorChain* CPresetManager::onBankRename()
{
	if (bankList == nullptr || bankList->wrapper == nullptr)
		return nullptr;
	CAudioPresetBank* bank = selectedUserBank();
	if (bank == nullptr)
		return nullptr;
	// The list already shows the edited text when this event arrives, so the new name is read back
	// from the paragraph.
	bank->name = bankList->wrapper->getParagraph(selectedBankParagraph()).sourceText;
	return ZEM_PASS_UP_OBJ(saveSharedBanks(), getFullName());
}

CErrorChain* CPresetManager::onBankDelete()
{
	// A selected user bank that exists also proves the index handed to removeAt below to be in
	// range.
	if (bankList == nullptr || selectedUserBank() == nullptr)
		return nullptr;
	bankStore.banks.removeAt(selectedBankParagraph() - kFirstUserBank);
	return ZEM_PASS_UP_OBJ(saveSharedBanks(), getFullName());
}

CErrorChain* CPresetManager::onBankSort()
{
	CAudioPresetBank* bank = selectedUserBank();
	if (bank == nullptr)
		return nullptr;
	// The selection goes with the preset to its sorted place, in the order copySorted gives.
	const std::int32_t selected = selectedPresetParagraph();
	// Holds old indexes in sorted order, worked out while the bank is still unsorted. If presets
	// C, A, B sort to A, B, C, it becomes 1, 2, 0, and a selection on C (0) moves to place 2.
	CArray<std::int32_t> order;
	for (std::int32_t i = 0; i < bank->presets.count(); ++i)
		order.add(i);
	// Stable, so presets that compare equal keep their order and the computed place does not
	// depend on chance.
	std::stable_sort(order.begin(), order.end(), [bank](std::int32_t a, std::int32_t b) {
		const CAudioPreset* first = bank->presets[a];
		const CAudioPreset* second = bank->presets[b];
		// The comparison takes the addresses of preset pointers, in the style of a qsort callback,
		// hence the two local pointers.
		return CAudioPresetBank::comparePresetNames(&first, &second) < 0;
	});
	// With nothing selected no place matches -1, and pendingPresetSelection keeps the value it
	// had.
	for (std::int32_t place = 0; place < order.count(); ++place)
		if (order[place] == selected)
			pendingPresetSelection = place;
	CAudioPresetBank sorted;
	bank->copySorted(sorted);
	bank->presets = std::move(sorted.presets);
	return ZEM_PASS_UP_OBJ(saveSharedBanks(), getFullName());
}

// ---- Preset operations ----

CAudioInterfaceClient* CPresetManager::registeredClient()
{
	return isRegistered() ? interfaceClient.get() : nullptr;
}

std::int32_t CPresetManager::groupIndex() const
{
	return groupSelector != nullptr ? groupSelector->getGroupIndex() : -1;
}

std::int32_t CPresetManager::addRequest(const CPendingRequest& request)
{
	// The counter starts at -1, so the first id is 0.
	const std::int32_t id = ++requestCounter;
	// Callers build the id as an argument of the client's request, so the record is in the map
	// before the request goes out and even an immediate answer finds it.
	pendingRequests.findOrInsert(id)->value = request;
	return id;
}

CErrorChain* CPresetManager::onPresetActivate()
{
	CAudioInterfaceClient* client = registeredClient();
	const std::int32_t preset = selectedPresetParagraph();
	if (client == nullptr || preset < 0)
		return nullptr;
	// The programs and the factory bank are addressed by number in the client, while a user preset
	// is handed over itself, together with the selected parameter group.
	const std::int32_t bank = selectedBankParagraph();
	if (bank == kSessionBank)
		client->setCurrentProgram(registryListenerId, preset);
	else if (bank == kFactoryBank)
		client->activateFactoryPreset(registryListenerId, preset);
	else if (CAudioPresetBank* user = selectedUserBank(); user != nullptr && preset < user->presets.count())
		(void)client->activatePreset(registryListenerId, *user->presets[preset], groupIndex());
	return nullptr;
}

CErrorChain* CPresetManager::requestCurrentState(bool isInsert, bool isReplace)
{
	CAudioInterfaceClient* client = registeredClient();
	if (client == nullptr || selectedBankParagraph() < kFirstUserBank || registryId.isEmpty())
		return nullptr;
	// A window without a bank list names user bank 0 even when the store is empty, so a bank is
	// made for it. It is held only in memory until the next save.
	if (bankStore.banks.isEmpty())
		bankStore.banks.addNew();
	const std::int32_t index = selectedBankParagraph() - kFirstUserBank;
	if (index >= bankStore.banks.count())
		return nullptr;
	CPendingRequest request;
	request.storeInBank = true;
	// Index, name and generation together let deliveryBank tell later whether this is still the
	// same bank.
	request.bankIndex = index;
	request.bankName = bankStore.banks[index]->name;
	request.generation = bankStore.getGeneration();
	request.isInsert = isInsert;
	request.isReplace = isReplace;
	// False and -1 name no listed preset, so the current state is asked for; onPresetSetDefault
	// passes a factory flag and a paragraph in these places.
	client->requestPreset(registryListenerId, addRequest(request), false, -1, groupIndex());
	return nullptr;
}

CErrorChain* CPresetManager::onPresetAdd(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(requestCurrentState(readsTrue(params, "is-insert"), false), getFullName());
}

CErrorChain* CPresetManager::onPresetReplace()
{
	return ZEM_PASS_UP_OBJ(requestCurrentState(false, true), getFullName());
}

CErrorChain* CPresetManager::onPresetCanRename()
{
	// Session programs can be renamed through the client, so only the factory bank is kept from
	// opening the editor.
	if (presetList == nullptr || (bankList != nullptr && selectedBankParagraph() == kFactoryBank))
		return nullptr;
	return ZEM_PASS_UP_OBJ(presetList->editParagraph(-1, false), getFullName());
}

CErrorChain* CPresetManager::onPresetRename(CAttrMap& params)
{
	CAttrValue* indexValue = params.findValueCStr("paragraph-index");
	// The event names the edited paragraph, which need not be the selected one; without the
	// parameter the first is taken.
	const std::int32_t index = indexValue != nullptr ? indexValue->getInt() : 0;
	if (index < 0 || presetList == nullptr || presetList->wrapper == nullptr || index >= presetList->wrapper->getParagraphCount())
		return nullptr;
	const CString text = presetList->wrapper->getParagraph(index).sourceText;
	const std::int32_t bank = selectedBankParagraph();
	if (bank == kSessionBank)
	{
		// The program's name belongs to the instance, so it is changed by a command and no bank is
		// saved.
		if (CAudioInterfaceClient* client = registeredClient())
			client->renamePreset(registryListenerId, index, text);
		return nullptr;
	}
	CAudioPresetBank* user = selectedUserBank();
	if (bank == kFactoryBank || user == nullptr || index >= user->presets.count())
		return nullptr;
	CAudioPreset* preset = user->presets[index];
	// Only the name half changes: "reg:Lead" edited to "Pad" becomes "reg:Pad".
	preset->name = storedName(idPart(preset->name), text);
	return ZEM_PASS_UP_OBJ(saveSharedBanks(), getFullName());
}

CErrorChain* CPresetManager::onPresetDelete()
{
	CAudioPresetBank* bank = selectedUserBank();
	const std::int32_t preset = selectedPresetParagraph();
	if (bank == nullptr || preset < 0 || preset >= bank->presets.count())
		return nullptr;
	bank->presets.removeAt(preset);
	if (CErrorChain* error = saveSharedBanks())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (bankList == nullptr)
		return nullptr;
	// initChilds tied this event to the refresh, so raising it updates the list and buttons for
	// the shortened bank.
	return ZEM_PASS_UP_OBJ(bankList->raiseEvent(CString("selected-paragraph-changed"), false), getFullName());
}

CErrorChain* CPresetManager::onPresetSetDefault()
{
	const std::int32_t preset = selectedPresetParagraph();
	if (preset < 0)
		return nullptr;
	const std::int32_t bank = selectedBankParagraph();
	// Presets of the fixed banks are not held here, so one is requested and onPresetData stores it
	// when it arrives. A user preset is at hand and is stored at once.
	if (bank < kFirstUserBank)
	{
		if (CAudioInterfaceClient* client = registeredClient())
		{
			CPendingRequest request;
			request.setDefault = true;
			client->requestPreset(registryListenerId, addRequest(request), bank == kFactoryBank, preset, -1);
		}
		return nullptr;
	}
	CAudioPresetBank* user = selectedUserBank();
	if (user != nullptr && preset < user->presets.count())
		storeDefaultPreset(*user->presets[preset]);
	return nullptr;
}

// A preset that does not serialise is not stored: a half record would stand as the default.
void CPresetManager::storeDefaultPreset(const CAudioPreset& preset)
{
	CAppData* scope = storeScope();
	if (scope == nullptr)
		return;
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = preset.save(buffer))
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
		return;
	}
	CBuffer<std::uint8_t> bytes;
	buffer.takeData(bytes);
	scope->writeData(CString(kDefaultPresetKey), bytes, this, CAudioPreset::kChunkId);
}

// ---- Answers ----

CAudioPresetBank* CPresetManager::deliveryBank(const CPendingRequest& request) const
{
	// While the generation is unchanged the index alone is enough. Say index 1 was "Live" and
	// another window deletes bank 0: if index 1 now holds another name, the preset is dropped. A
	// "Live" that moved to index 0 is not searched for.
	const bool moved = request.generation != bankStore.getGeneration();
	CAudioPresetBank* bank =
		request.bankIndex >= 0 && request.bankIndex < bankStore.banks.count() ? bankStore.banks[request.bankIndex] : nullptr;
	if (bank != nullptr && (!moved || bank->name.equals(request.bankName)))
		return bank;
	CErrorChain::logAndRelease(ZEM_ERROR_OBJ(nullptr, getFullName(),
		"@zemstr_CPresetManager_deliveryBank_Gone The captured preset for bank %1 ('%2') was dropped: the banks changed meanwhile.",
		CString::fromInt(request.bankIndex), request.bankName));
	return nullptr;
}

CErrorChain* CPresetManager::storePresetInBank(const CPendingRequest& request, const CAudioPreset& captured)
{
	CAudioPresetBank* bank = deliveryBank(request);
	if (bank == nullptr || presetList == nullptr || presetList->wrapper == nullptr)
		return nullptr;
	// The place comes from the selection at the time of the answer; the request recorded only the
	// bank.
	std::int32_t at = selectedPresetParagraph();
	const std::int32_t count = bank->presets.count();
	const bool valid = at >= 0 && at < count;
	// Replacing needs a valid selection, and an insert request overrides it. In a bank of three
	// with paragraph 1 selected, an insert puts the new preset at 1 and a replace overwrites 1;
	// with nothing selected both append at 3.
	const bool isReplace = request.isReplace && valid && !request.isInsert;
	CAudioPreset* target = nullptr;
	if (request.isInsert && valid)
		target = bank->presets.insertOwned(at, zemNew<CAudioPreset>());
	else if (isReplace)
		target = bank->presets[at];
	else
	{
		at = count;
		target = bank->presets.addNew();
	}
	// A replaced preset keeps its own name. It has to be read here, before the assignment below
	// overwrites the target with the captured preset.
	CString name = namePart(isReplace ? target->name : captured.name);
	if (name.isEmpty())
		name = getAttrString("defpresetname");
	*target = captured;
	// The assignment brought the captured name along, so the chosen one is put back under the
	// current registry's id.
	target->name = storedName(registryId, name);
	if (CErrorChain* error = saveSharedBanks())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	presetList->wrapper->setSelectedParagraph(at);
	if (!isReplace)
	{
		presetList->scrollToSelected();
		// Only a new preset gets the name editor, at the refresh the store's notice brings; a
		// replaced one already has its name.
		isEditNewPreset = true;
	}
	return nullptr;
}

bool CPresetManager::takeRequest(std::int32_t requestId, CPendingRequest& request)
{
	auto* node = pendingRequests.find(requestId);
	if (node == nullptr)
		return false;
	// The record goes whatever happens to the answer: its id never comes again.
	request = node->value;
	// The record is copied out first, as erasing ends the node that holds it.
	pendingRequests.erase(node);
	return true;
}

CErrorChain* CPresetManager::onPresetData(std::int32_t requestId, CAudioPreset& preset)
{
	CPendingRequest request;
	// An answer to an unknown or already finished request is ignored without an error.
	if (!takeRequest(requestId, request))
		return nullptr;
	if (request.storeInBank)
		return ZEM_PASS_UP_OBJ(storePresetInBank(request, preset), getFullName());
	if (request.savePresetToFile)
		return ZEM_PASS_UP_OBJ(savePresetToFile(preset, request.path), getFullName());
	if (request.setDefault)
		storeDefaultPreset(preset);
	return nullptr;
}

CErrorChain* CPresetManager::onBankData(std::int32_t requestId, CAudioPresetBank& bank)
{
	// takeRequest stands first in the condition below, so the record leaves the map even when it
	// turns out not to be for a bank file.
	CPendingRequest request;
	// Banks are requested only for bank files.
	if (!takeRequest(requestId, request) || !request.saveBankToFile)
		return nullptr;
	return ZEM_PASS_UP_OBJ(saveBankToFile(bank, request.path), getFullName());
}

} // namespace zem
