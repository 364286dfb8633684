/*
 * Offers the presets of a main and a user store in a popup list and activates the chosen one
 * through the audio client. loadBankList() mirrors each store's first bank into a list of names;
 * getItems() and getItemParams() turn these into rows and a row back into store and index, which
 * activateChosen() uses. selectNextItem() builds the same pair without a popup. The title follows
 * a parameter unless a forced title applies. Loading a file finishes in the dialog's result event,
 * while saving finishes later in onPresetData(). Activation and saving require a
 * registryListenerId other than -1.
 */
#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CMemoryReader.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CPresetListItems.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CSystem.h"
#include "Core/CLogWriter.h"
#include "UI/CFileDialog.h"
#include "UI/CParamBridge.h"
#include "UI/CPresetFile.h"
#include "UI/CUIParam.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CQuickPresetSelector");

namespace {

CString stringParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getString() : CString();
}

void setText(CAttrMap& params, const char* name, const CString& text)
{
	params.findOrInsertCStr(name)->value.setFromString(text);
}

} // namespace

CQuickPresetSelector::CQuickPresetSelector() : mainListener(this), userListener(this) {}

CQuickPresetSelector::~CQuickPresetSelector()
{
	// Repeats what deinit() does, for an object destroyed without it.
	mainListener.detach();
	userListener.detach();
}

CErrorChain* CQuickPresetSelector::init()
{
	if (CErrorChain* error = CButton::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	// A missing title never disables the button: it then shows the forced title.
	isAbsentAllowed = true;
	// Kept to recognise updates of the title in onUIParamUpdate() and to find the parameter in
	// titleParam().
	titleSlot = registerUIParam(CString(".ui-param-title"), true);
	isGlobalData = getAttrBool("is-global-data");
	const CString self = getFullName();
	// showFileDialog() gives one of these two event names as the dialog's result event, so the
	// names must agree in both places.
	listenObject(self, CString("on-load-preset"), CString("perform-load-preset"));
	listenObject(self, CString("on-save-preset"), CString("perform-save-preset"));
	return nullptr;
}

CErrorChain* CQuickPresetSelector::initChilds()
{
	if (CErrorChain* error = CButton::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& registryPath = getAttrString("param-registry");
	// Without a path or a client nothing is registered here, and activation and saving are refused
	// while the id is -1.
	if (!registryPath.isEmpty())
		if (CAudioInterfaceClient* client = interfaceClient.getChecked())
			client->listenRegistry(registryPath, this, registryListenerId);
	mainListener.follow(mainBanks, storeScope(), getAttrString("store-name"));
	userListener.follow(userBanks, storeScope(), getAttrString("store-name-user"));
	// Failures are logged instead of passed up, so that a store that does not load neither stops
	// the control's start nor keeps the other store from loading.
	CErrorChain::logAndRelease(loadBankList(mainBanks, mainNames, true));
	CErrorChain::logAndRelease(loadBankList(userBanks, userNames, true));
	return nullptr;
}

CErrorChain* CQuickPresetSelector::deinit()
{
	mainListener.detach();
	userListener.detach();
	if (registryListenerId != -1)
		if (CAudioInterfaceClient* client = interfaceClient.get())
			client->unlistenRegistry(registryListenerId);
	// Back to -1 so that a second deinit() does not unregister again and late commands find no
	// registration.
	registryListenerId = -1;
	return ZEM_PASS_UP_OBJ(CButton::deinit(), getFullName());
}

CAppData* CQuickPresetSelector::storeScope() const
{
	return isGlobalData ? CAppData::getGlobalScope() : CAppData::getLocalScope();
}

// ---- Banks ----

CErrorChain* CQuickPresetSelector::loadBankList(CPresetBankStore& store, CStringList& names, bool reload)
{
	// A store without a location is not an error: its names stay as they are and no update is
	// raised.
	if (!store.hasLocation())
		return nullptr;
	// A store that does not read keeps its banks, and so the names shown.
	if (CErrorChain* error = store.load(reload))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The names keep the order of the bank's presets, one for each, because activateChosen() uses
	// a name's index as the index into that bank. A store without banks gives an empty list.
	names.clear();
	if (!store.banks.isEmpty())
		for (const CAudioPreset* preset : store.banks[0]->presets)
			names.add(presetDisplayName(preset->name));
	// The rows may now stand for other presets, so the old item states go before the update is
	// announced.
	clearAllItemStates();
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("dynamic-list-updated"), false), getFullName());
}

CErrorChain* CQuickPresetSelector::onSharedBanksUpdate()
{
	// The call does not say which store changed, so both lists are rebuilt, without the reload
	// that initChilds() asks for.
	CErrorChain::logAndRelease(loadBankList(mainBanks, mainNames, false));
	CErrorChain::logAndRelease(loadBankList(userBanks, userNames, false));
	return nullptr;
}

// ---- The popup's list ----

void CQuickPresetSelector::getItems(std::int32_t listId, CStringList& items)
{
	if (listId != 0)
		return;
	for (const CString* name : mainNames)
		items.add(*name);
	// Without user presets the separator is left out too, and the list ends with the last main
	// name.
	if (userNames.isEmpty())
		return;
	items.add(CString(kSeparator));
	for (const CString* name : userNames)
		items.add(*name);
}

CErrorChain* CQuickPresetSelector::getItemParams(std::int32_t listId, std::int32_t itemIndex, CAttrMap& params)
{
	// Cleared first, so an unknown list or a negative index hands back an empty map, from which
	// activateChosen() reads index -1 and does nothing.
	params.clear();
	if (listId != 0 || itemIndex < 0)
		return nullptr;
	const std::int32_t mainCount = mainNames.count();
	if (itemIndex < mainCount)
	{
		setText(params, "selected-list", CString(kMainList));
		params.findOrInsertCStr("selected-index")->value.setInt(itemIndex);
		return nullptr;
	}
	// The separator takes up a row of its own. With three main names, row 3 is the separator and
	// gives -1, and row 4 gives 4 - 3 - 1 = 0, the first user preset.
	setText(params, "selected-list", CString(kUserList));
	// The rule stands for no preset.
	params.findOrInsertCStr("selected-index")->value.setInt(itemIndex == mainCount ? -1 : itemIndex - mainCount - 1);
	return nullptr;
}

// ---- Title ----

CUIParam* CQuickPresetSelector::titleParam() const
{
	// Null while the parameters are inactive or the slot was not registered; callers take that as
	// having no title.
	return isUIParamActive() && titleSlot >= 0 ? getSlotUIParam(titleSlot) : nullptr;
}

CString CQuickPresetSelector::titleText() const
{
	CString text;
	if (CUIParam* title = titleParam())
		title->getValueText(0, text, 0, title->getGroup());
	return text;
}

CErrorChain* CQuickPresetSelector::attrForcedTitle(CAttrValue& /*value*/)
{
	// The passed value is not used, as updateTitle() reads both attributes itself.
	return ZEM_PASS_UP_OBJ(updateTitle(), getFullName());
}

CErrorChain* CQuickPresetSelector::attrForcedTitleFilter(CAttrValue& /*value*/)
{
	return ZEM_PASS_UP_OBJ(updateTitle(), getFullName());
}

CErrorChain* CQuickPresetSelector::updateTitle()
{
	const CString& forced = getAttrString("forced-title");
	const CString& filter = getAttrString("forced-title-filter");
	// The forced title stays in two cases: there is no title parameter, or its text matches the
	// filter. With "Custom" forced and the filter "Init*", the text "Init 2" shows as "Custom"
	// while "Warm" shows as itself.
	CString shown = forced;
	if (titleParam() != nullptr)
	{
		const CString text = titleText();
		if (forced.isEmpty() || !matchWildcard(text, filter))
			shown = text;
	}
	return ZEM_PASS_UP_OBJ(setAttrLiteral(CString("title"), shown, true), getFullName());
}

CErrorChain* CQuickPresetSelector::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
	if (CErrorChain* error = CButton::onUIParamUpdate(info))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (info.slotIndex != titleSlot)
		return nullptr;
	return ZEM_PASS_UP_OBJ(updateTitle(), getFullName());
}

// ---- Activation ----

std::int32_t CQuickPresetSelector::activationGroup(CUIParam& title) const
{
	// A bridge that reports a single group gives -1 in place of a group number, the value
	// onPerformLoadPreset() passes too. Otherwise, and also without a bridge, the title's own
	// group is used.
	CParamBridge* bridge = title.getBridge();
	if (bridge != nullptr && title.isUIParamActive() && bridge->isSingleGroup())
		return -1;
	return title.getGroup();
}

CErrorChain* CQuickPresetSelector::onPopupResult(CAttrMap& params)
{
	if (CErrorChain* error = CButton::onPopupResult(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(activateChosen(params), getFullName());
}

CErrorChain* CQuickPresetSelector::activateChosen(CAttrMap& params)
{
	CUIParam* title = titleParam();
	if (title == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
	// Any list name other than kUserList, a missing one included, selects the main store.
	const CPresetBankStore& store = stringParam(params, "selected-list").equals(kUserList) ? userBanks : mainBanks;
	if (registryListenerId == -1 || store.banks.isEmpty())
		return nullptr;
	const std::int32_t index = presetListIntParam(params, "selected-index", -1);
	const CAudioPresetBank& bank = *store.banks[0];
	// Stops the -1 of the separator or of a missing parameter, and also an index beyond a bank
	// that has become shorter since the list was shown.
	if (index < 0 || index >= bank.presets.count())
		return nullptr;
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr)
		return nullptr;
	if (&store != &userBanks)
	{
		(void)client->activatePreset(registryListenerId, *bank.presets[index], activationGroup(*title));
		return nullptr;
	}
	// A user's preset holds the name of the factory preset it was made from: the caption shows
	// the user's own name instead, as the value that names the setting.
	CAudioPreset named(*bank.presets[index]);
	// Works on the local copy, so that the preset held in the bank is not renamed.
	renameNameValue(named, nameKey(*title), presetDisplayName(named.name));
	(void)client->activatePreset(registryListenerId, named, activationGroup(*title));
	return nullptr;
}

CString CQuickPresetSelector::nameKey(const CUIParam& title)
{
	const CParamBridge* bridge = title.getBridge();
	const CString path = bridge != nullptr ? bridge->getAttrString("param") : CString();
	// "filter.name" gives "name", and a path without a dot is used whole. Without a bridge the key
	// is empty, which renameNameValue() takes as nothing to do.
	const int dot = path.findLast(".");
	return dot >= 0 ? path.substring(dot + 1) : path;
}

void CQuickPresetSelector::renameNameValue(CAudioPreset& preset, const CString& key, const CString& text)
{
	CBuffer<std::uint8_t>* blob = key.isEmpty() ? nullptr : preset.values.findValue(key);
	if (blob == nullptr)
		return;
	// The blob holds a definition string followed by the stored value. Both are read in this order
	// and written back in the same order below, with the definition unchanged.
	CMemoryReader reader(blob->data(), blob->size());
	CString definition;
	CAudioParamStorage storage;
	storage.reset(1, kParamDataString, true, true);
	// A blob that lacks even the definition is logged, whereas a failing load() below is expected
	// for some values and dropped without a message.
	if (CErrorChain* error = reader.readString(definition))
	{
		CErrorChain::logAndRelease(error);
		return;
	}
	if (CErrorChain* error = storage.load(reader))
	{
		// Not a text value: the preset goes as it is.
		CErrorChain::release(error);
		return;
	}
	CAudioParamData items;
	// The text goes into items, and the number returned stands for it there. The block merely
	// points to item and items, so both have to live until setValues() returns.
	const double item = items.addString(text);
	CAudioParamValueBlock block;
	storage.setBlockFormat(block);
	block.elementCount = 1;
	block.isReplacing = true;
	block.values = &item;
	block.dataSet = &items;
	storage.setValues(block);
	CWriteSeqBuffer written;
	// The new bytes are built in a buffer of their own and reach the blob only after both writes
	// succeeded; until then the preset keeps its old value.
	CErrorChain* error = written.writeString(definition);
	if (error == nullptr)
		error = storage.save(written, -1);
	if (error != nullptr)
	{
		CErrorChain::logAndRelease(error);
		return;
	}
	written.takeData(*blob);
}

CErrorChain* CQuickPresetSelector::selectNextItem(std::int32_t step, bool combineChanges)
{
	// Main names, then user names, without the separator that getItems() puts between them.
	CStringList sequence = mainNames;
	for (const CString* name : userNames)
		sequence.add(*name);
	const std::int32_t count = sequence.count();
	if (titleParam() == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
	if (count == 0)
		return nullptr;
	const CString title = titleText();
	// The remembered position is kept while it still names the title shown. With A, B, B, C and
	// the second B active, a step leads on to C; a search by name would find the first B and step
	// to the second again and again.
	if (stepPosition < 0 || stepPosition >= count || !sequence[stepPosition]->equals(title))
	{
		stepPosition = 0;
		for (std::int32_t i = 0; i < count; ++i)
			if (sequence[i]->equals(title))
			{
				stepPosition = i;
				break;
			}
	}
	stepPosition += step;
	// Passing either end goes to the opposite end, whatever the size of the step: with four names,
	// position 3 plus 3 gives 0.
	if (stepPosition < 0)
		stepPosition = count - 1;
	else if (stepPosition >= count)
		stepPosition = 0;
	// There is no separator here, so a user index needs no extra -1: with three main names,
	// position 4 is user preset 1.
	const std::int32_t mainCount = mainNames.count();
	const bool isMain = stepPosition < mainCount;
	CAttrMap params;
	params.findOrInsertCStr("index")->value.setInt(stepPosition);
	params.findOrInsertCStr("combine-changes")->value.setInt(combineChanges ? 1 : 0);
	setText(params, "selected-list", CString(isMain ? kMainList : kUserList));
	params.findOrInsertCStr("selected-index")->value.setInt(isMain ? stepPosition : stepPosition - mainCount);
	// What a chosen item does, without the closing of an open popup that a popup list's result
	// brings: a step opens none, and in a popup window (the colour editor) the popup closed
	// would be the window itself.
	if (CErrorChain* error = runCommand(CString("popup-result"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(activateChosen(params), getFullName());
}

// ---- Preset files ----

CErrorChain* CQuickPresetSelector::showFileDialog(bool save)
{
	CFileDialogParams dialog;
	dialog.mode = save ? CFileDialogParams::kSave : CFileDialogParams::kOpen;
	const CString& extension = getAttrString("preset-file-ext");
	if (!extension.isEmpty())
	{
		dialog.filters.findOrInsert(extension)->value = getAttrString("preset-file-descr");
		dialog.defaultExtension = extension;
	}
	dialog.resultEvent = CString(save ? "on-save-preset" : "on-load-preset");
	dialog.folderStorageKey = getAttrString("preset-file-defpath");
	// Only a save suggests a file name, taken from the title shown.
	if (save && titleParam() != nullptr)
		dialog.fileName = titleText();
	return ZEM_PASS_UP_OBJ(CFileDialog::shared().showDialog(*this, dialog), getFullName());
}

CErrorChain* CQuickPresetSelector::onLoadPreset()
{
	return ZEM_PASS_UP_OBJ(showFileDialog(false), getFullName());
}

CErrorChain* CQuickPresetSelector::onSavePreset()
{
	return ZEM_PASS_UP_OBJ(showFileDialog(true), getFullName());
}

CErrorChain* CQuickPresetSelector::onPerformLoadPreset(CAttrMap& params)
{
	const CString fileName = stringParam(params, "filename");
	if (fileName.isEmpty())
		return nullptr;
	CAudioPreset preset;
	// The two parts are joined as they come, so "path" has to bring its own trailing separator.
	if (CErrorChain* error = CPresetFile::loadPreset(stringParam(params, "path") + fileName, preset))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	// A file that does not load is passed up above, but a missing client or registration and a
	// refused activation are only logged.
	if (client == nullptr || registryListenerId == -1 || !client->activatePreset(registryListenerId, preset, -1))
		writeLogNamed("Error loading preset", getFullName());
	return nullptr;
}

CErrorChain* CQuickPresetSelector::onPerformSavePreset(CAttrMap& params)
{
	const CString fileName = stringParam(params, "filename");
	if (fileName.isEmpty())
		return nullptr;
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr || registryListenerId == -1)
		return nullptr;
	const std::int32_t requestId = requestCounter++;
	// Recorded before the request goes out, so that onPresetData() finds the path however early
	// the answer comes. Each request has its own id, so several saves can be pending at once.
	pendingSaves.findOrInsert(requestId)->value = stringParam(params, "path") + fileName;
	// The current settings of the group (preset -1) in every channel group.
	client->requestPreset(registryListenerId, requestId, false, -1, -1);
	return nullptr;
}

CErrorChain* CQuickPresetSelector::onPresetData(std::int32_t requestId, CAudioPreset& preset)
{
	// An answer with an id that is not pending is ignored.
	const CString* pending = pendingSaves.findValue(requestId);
	if (pending == nullptr)
		return nullptr;
	// The record goes whatever the outcome: a failed save is reported once, never retried.
	const CString path = *pending;
	// pending points into the map and must not be used after this; path is a copy for that reason.
	pendingSaves.erase(pendingSaves.find(requestId));
	return ZEM_PASS_UP_OBJ(writePresetFile(path, preset), getFullName());
}

CErrorChain* CQuickPresetSelector::writePresetFile(const CString& path, const CAudioPreset& preset) const
{
	CWriteSeqBuffer record;
	// The whole record is built in memory first, so a preset that fails to save leaves the file
	// untouched.
	if (CErrorChain* error = preset.save(record))
		return ZEM_PASS_UP(error);
	CBuffer<std::uint8_t> bytes;
	record.takeData(bytes);
	return ZEM_PASS_UP(CPresetFile::write(path, bytes, CAudioPreset::kChunkId));
}

} // namespace zem
