/*
 * Feeds a preset popup from the registry and the bank stores, and sends the chosen entry back
 * through the interface client. initChilds subscribes to the sources and loads the banks; later
 * updates replace the held names or banks and end in notifyUpdated, so getItems works from memory
 * alone. The item positions bind the two halves: onActivatePreset decodes the layout that getItems
 * produces, so a change to one needs the same change in the other.
 */
#include "UI/CDynListPresets.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CPresetListItems.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynListPresets");

namespace {

// Item n of the bank list opens list n + 1. The two registry banks come first, so list 3 is
// mainBanks.banks[0].
constexpr std::int32_t kBankList = 0;
constexpr std::int32_t kSessionList = 1;
constexpr std::int32_t kFactoryList = 2;
constexpr std::int32_t kFirstUserList = 3;

} // namespace

CDynListPresets::CDynListPresets() : mainListener(this), userListener(this) {}

CDynListPresets::~CDynListPresets()
{
	// Detached while the members still exist, because a store listener can notify from another
	// thread; this also covers a list destroyed without deinit.
	mainListener.detach();
	userListener.detach();
}

CErrorChain* CDynListPresets::init()
{
	if (CErrorChain* error = CDynListObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
	isGlobalData = getAttrBool("is-global-data");
	isMidSide = getAttrBool("is-mid-side");
	isSidechain = getAttrBool("is-sidechain");
	isShowBanks = getAttrBool("is-show-banks");
	return nullptr;
}

CErrorChain* CDynListPresets::initChilds()
{
	if (CErrorChain* error = CDynListObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& registryPath = getAttrString("param-registry");
	// The registry is optional: without a path the listener id stays -1, the session and factory
	// lists stay empty and choosing a preset does nothing.
	if (!registryPath.isEmpty())
		if (CAudioInterfaceClient* client = interfaceClient.getChecked())
			client->listenRegistry(registryPath, this, registryListenerId);
	// Following starts before the first read, so that a write between the two is still announced.
	mainListener.follow(mainBanks, storeScope(), getAttrString("store-name"));
	// Shown banks are the main store's only: the user store belongs to the plain list.
	if (!isShowBanks)
		userListener.follow(userBanks, storeScope(), getAttrString("store-name-user"));
	return ZEM_PASS_UP_OBJ(onSharedBanksUpdate(), getFullName());
}

CErrorChain* CDynListPresets::deinit()
{
	mainListener.detach();
	userListener.detach();
	if (registryListenerId != -1)
		if (CAudioInterfaceClient* client = interfaceClient.get())
			client->unlistenRegistry(registryListenerId);
	// With -1 a late activation returns at once and a second deinit does not unlisten again.
	registryListenerId = -1;
	return ZEM_PASS_UP_OBJ(CDynListObject::deinit(), getFullName());
}

CAppData* CDynListPresets::storeScope() const
{
	return isGlobalData ? CAppData::getGlobalScope() : CAppData::getLocalScope();
}

// ---- Registry ----

void CDynListPresets::onRegistryUpdate(bool fromFactory, const CString& /*registryId*/, const CStringList& names, std::int32_t current)
{
	if (fromFactory)
		factoryNames = names;
	else
	{
		programNames = names;
		currentProgram = current;
	}
	CErrorChain::logAndRelease(notifyUpdated());
}

// ---- Banks ----

CErrorChain* CDynListPresets::loadBankList(CPresetBankStore& store, bool reload)
{
	// A load can succeed and still keep the banks held; the generation is then unchanged and
	// readers are not told to fetch again.
	const std::int64_t before = store.getGeneration();
	if (CErrorChain* error = store.load(reload))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (store.getGeneration() == before)
		return nullptr;
	return ZEM_PASS_UP_OBJ(notifyUpdated(), getFullName());
}

CErrorChain* CDynListPresets::onSharedBanksUpdate()
{
	// Errors are logged one by one, so a main store that fails to load stops neither the user
	// store nor initChilds.
	CErrorChain::logAndRelease(loadBankList(mainBanks, false));
	CErrorChain::logAndRelease(loadBankList(userBanks, false));
	return nullptr;
}

// ---- Lists ----

std::int32_t CDynListPresets::getSelectedItem(std::int32_t listId)
{
	return isShowBanks && listId == kSessionList ? currentProgram : -1;
}

std::int32_t CDynListPresets::getChildList(std::int32_t listId, std::int32_t itemIndex)
{
	if (listId == -1)
		return kBankList;
	// The 2 stands for the session and factory entries: with 3 user banks, items 0 to 4 open lists
	// 1 to 5 and item 5 has no child.
	if (isShowBanks && listId == kBankList && itemIndex >= 0 && itemIndex < mainBanks.banks.count() + 2)
		return itemIndex + 1;
	return -1;
}

const CAudioPresetBank* CDynListPresets::shownUserBank() const
{
	// An empty first user bank counts as none, which also keeps the rule out of the list.
	if (userBanks.banks.isEmpty() || userBanks.banks[0]->presets.isEmpty())
		return nullptr;
	return userBanks.banks[0];
}

void CDynListPresets::getItems(std::int32_t listId, CStringList& items)
{
	if (!isShowBanks)
	{
		// Without a main bank the plain list is empty, even when the user store has presets;
		// onActivatePreset gives up in the same case.
		if (listId != kBankList || mainBanks.banks.isEmpty())
			return;
		addBankPresets(listId, *mainBanks.banks[0], items);
		if (const CAudioPresetBank* user = shownUserBank())
		{
			items.add(CString(kSeparator));
			addBankPresets(listId, *user, items);
		}
		return;
	}
	if (listId == kBankList)
	{
		items.add(CString("Session Bank"));
		items.add(CString("Factory ROM"));
		for (const CAudioPresetBank* bank : mainBanks.banks)
			items.add(bank->name);
	}
	else if (listId == kSessionList)
	{
		if (registryListenerId != -1)
			addDisplayNames(programNames, items);
	}
	else if (listId == kFactoryList)
	{
		if (registryListenerId != -1)
			addDisplayNames(factoryNames, items);
	}
	else if (listId >= kFirstUserList)
	{
		const std::int32_t bank = listId - kFirstUserList;
		if (bank < mainBanks.banks.count())
			addBankPresets(listId, *mainBanks.banks[bank], items);
		else
		{
			// Replaces whatever the caller had collected with one dimmed message at index 0.
			items.clear();
			items.add(CString("Invalid list identifier ") + CString::fromInt(listId));
			itemState(listId, 0).isUnavailable = 1;
		}
	}
}

void CDynListPresets::addDisplayNames(const CStringList& storedNames, CStringList& items) const
{
	for (const CString* name : storedNames)
		items.add(presetDisplayName(*name));
}

void CDynListPresets::addBankPresets(std::int32_t listId, const CAudioPresetBank& bank, CStringList& items)
{
	for (const CAudioPreset* preset : bank.presets)
	{
		CString name = presetDisplayName(preset->name);
		if (isCheckRoutingCompatibility && !checkPresetRouting(preset->values, isMidSide, isSidechain))
		{
			// items.count() is the index this preset is about to get, so the state must be set
			// before the add. It also counts the main bank and the rule: after 4 main presets the
			// rule is item 4 and the first user preset item 5.
			itemState(listId, items.count()).isUnavailable = 1;
			name = CString(kNotAvailablePrefix) + name;
		}
		items.add(name);
	}
}

// ---- Activation ----

CErrorChain* CDynListPresets::onActivatePreset(CAttrMap& params)
{
	if (registryListenerId == -1)
		return nullptr;
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr)
		return nullptr;
	// List 1 becomes 0 (session), list 2 becomes 1 (factory) and list 3 becomes 2, the first user
	// bank. The plain list is given -1, so it skips both registry branches.
	const std::int32_t bankIndex = isShowBanks ? presetListIntParam(params, "list-id", 0) - 1 : -1;
	const std::int32_t index = presetListIntParam(params, "index", 0);
	if (bankIndex == 0)
	{
		client->setCurrentProgram(registryListenerId, index);
		return nullptr;
	}
	if (bankIndex == 1)
	{
		client->activateFactoryPreset(registryListenerId, index);
		return nullptr;
	}
	if (mainBanks.banks.isEmpty())
		return nullptr;
	if (isShowBanks)
	{
		if (bankIndex >= 2 && bankIndex - 2 < mainBanks.banks.count())
			activateUserPreset(*client, *mainBanks.banks[bankIndex - 2], index);
		return nullptr;
	}
	const CAudioPresetBank& first = *mainBanks.banks[0];
	// With 4 main presets, index 5 becomes user preset 5 - 5 = 0, while the rule at index 4
	// becomes -1 and is dropped by activateUserPreset.
	if (index >= 0 && index < first.presets.count())
		activateUserPreset(*client, first, index);
	else if (!userBanks.banks.isEmpty())
		activateUserPreset(*client, *userBanks.banks[0], index - (first.presets.count() + 1));
	return nullptr;
}

void CDynListPresets::activateUserPreset(CAudioInterfaceClient& client, const CAudioPresetBank& bank, std::int32_t index)
{
	// The bank may have been reloaded with fewer presets since the popup was filled, so the index
	// is checked against the present count.
	if (index < 0 || index >= bank.presets.count())
		return;
	// Channel group -1: the preset goes to every channel group.
	(void)client.activatePreset(registryListenerId, *bank.presets[index], -1);
}

} // namespace zem
