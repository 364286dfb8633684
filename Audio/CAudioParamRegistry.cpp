/*
 * Connects the parameters below one name prefix to stored presets. The collector offers parameters
 * through claimParam, which queues them; takeClaimedParams later moves them into the map by short
 * name, and the methods that walk or search that map call it first. applyValues writes a value map
 * into the parameters and captureParams reads them back, so a program switch is a capture of the
 * outgoing program followed by an apply of the incoming one. Names travel between the preset-name
 * parameter and the program bank, directly or through a call posted to the main loop. The
 * recursive mutex guards the programs, and paramsMutex the map.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioThread.h"
#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"
#include "Platform/CMainLoop.h"

#include <atomic>
#include <cassert>
#include <map>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamRegistry");

namespace {

// Item type codes handed to the app data reads: the first for the single default preset, the
// second for the enumerated registry's preset list.
constexpr std::uint32_t kPresetItem = typeCode("aprs");
constexpr std::uint32_t kPresetListItem = typeCode("alst");

// Posted renames name their registry by serial number: a registry released before the main loop
// runs the call is simply not found. Registries are made and released on the main thread.
std::mutex& liveRegistriesMutex()
{
	// A function-local static is built on first use, so the map and its mutex are ready whatever
	// order the static objects of other source files start in.
	static std::mutex mutex;
	return mutex;
}

std::map<std::uint64_t, CAudioParamRegistry*>& liveRegistries()
{
	static std::map<std::uint64_t, CAudioParamRegistry*> registries;
	return registries;
}

// Each registry takes the next number, starting at 1. Unlike an address, a serial is not taken
// over by a later registry, so an old posted call can't reach a new object that sits in the same
// memory.
std::atomic<std::uint64_t> s_nextSerial{1};

void assertNotAudioThread()
{
	// An assert vanishes when NDEBUG is defined, so this documents and tests the thread rule in
	// debug builds but does not enforce it elsewhere.
	assert(!CAudioThread::isCurrent() && "registry operations run on the main thread");
}

bool startsWithText(const CString& text, const CString& prefix)
{
	// The length test comes first so that substring is not asked for more characters than the text
	// has.
	return prefix.length() <= text.length() && text.substring(0, prefix.length()).equals(prefix);
}

// Values a value map held under names that are no parameter's: one line however many.
void logLeftOut(const CString& registryName, std::int32_t count, const CString& firstKey)
{
	if (count == 0)
		return;
	const CString text = CString("Left out ") + CString::fromInt(count)
		+ " value(s) whose names are no parameter's, the first '" + firstKey + "'.";
	writeLogNamed(text.toNarrow().c_str(), registryName);
}

} // namespace

// Entering the live map is the last step, after the listener knows its owner; from then on a
// posted rename can find this registry by its serial.
CAudioParamRegistry::CAudioParamRegistry() : m_serial(s_nextSerial++)
{
	nameListener.owner = this;
	std::lock_guard guard(liveRegistriesMutex());
	liveRegistries()[m_serial] = this;
}

// The registry leaves the live map first, so a rename still waiting in the main loop finds
// nothing. The listener is detached before the banks go, because its update writes the current
// program's name into programBank.
CAudioParamRegistry::~CAudioParamRegistry()
{
	{
		std::lock_guard guard(liveRegistriesMutex());
		liveRegistries().erase(m_serial);
	}
	nameListener.setNotifier(nullptr);
	zemDelete(enumBank);
	zemDelete(claimed);
	clearProgramUndo();
	zemDelete(shadowUndo);
	zemDelete(shadowPreset);
	zemDelete(programBank);
	zemDelete(factoryBank);
}

// Frees the parked histories and empties the array. Entries may be null, meaning that nothing is
// parked for that program; initMaster sizes the array again to match the program count.
void CAudioParamRegistry::clearProgramUndo()
{
	for (CAudioParamUndoHistory*& history : programUndo)
	{
		zemDelete(history);
		history = nullptr;
	}
	programUndo.clear();
}

// ---- Set-up and release ----

CErrorChain* CAudioParamRegistry::parseRemaps()
{
	// The attribute is a list of from=to pairs separated by spaces: "a=b c=d" gives from {a, c}
	// and to {b, d}. Both lists grow together, so one index addresses a pair. A piece that does
	// not split into exactly two parts ends init with an error.
	const CString& text = getAttrString("def-name-remap");
	CStringList pieces;
	text.split(pieces, U' ', true, true);
	for (int i = 0; i < pieces.count(); ++i)
	{
		CStringList parts;
		pieces[i]->split(parts, U'=', true, true);
		if (parts.count() != 2)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.", text);
		remaps.from.add(*parts[0]);
		remaps.to.add(*parts[1]);
	}
	return nullptr;
}

// Reads the attributes, resolves the collector and the name parameters, then runs the set-up for
// the registry's kind. The prefix and remaps must be in place before any claim or lookup, since
// both build on them.
CErrorChain* CAudioParamRegistry::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The dot belongs to the prefix: "plugin.modMain" becomes "plugin.modMain.", so
	// "plugin.modMain.gain" matches with the short name "gain" while "plugin.modMainB.gain" does
	// not match.
	hierarchyPrefix = getAttrString("hierarchy") + ".";
	if (CErrorChain* error = parseRemaps())
		return error;
	m_isMaster = getAttrBool("is-master");
	m_isEnumerated = getAttrBool("is-enumerated");
	m_isElementEnum = getAttrBool("is-element-enum");
	id = getAttrString("id");
	m_isGlobalParamStorable = getAttrBool("is-global-param-storable");
	m_isKeepingUnlisted = getAttrBool("is-keeping-unlisted-params");
	defaultFromAppData = false;
	if (CErrorChain* error = findObjectByAttr<CAudioParamCollector>(CString("param-collector"), collector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	presetNaming = getAttrString("preset-naming");

	// The collector's mutex is taken before this registry's when it applies default presets:
	// its parameters are looked up before mutex is taken, never inside it.
	const CString& nameParam = getAttrString("preset-name-param");
	presetNameParam = nameParam.isEmpty() ? nullptr : collector->getParam(nameParam);
	const CString& groupNames = getAttrString("group-names-param");
	groupNamesParam = groupNames.isEmpty() ? nullptr : collector->getParam(groupNames);

	std::lock_guard guard(mutex);
	currentProgram = 0;
	CObject* undoObject = nullptr;
	if (!getAttrString("param-undo").isEmpty())
		undoObject = findObject(getAttrString("param-undo"));
	// Stays null when the attribute is empty, nothing is found or the object has another type. The
	// code that uses undo tests for that and then works without history.
	undo = dynamic_cast<CAudioParamUndo*>(undoObject);
	// The master role wins: a registry flagged both master and enumerated gets its banks here and
	// does not read the enumerated list.
	if (m_isMaster)
		initMaster();
	else if (m_isEnumerated)
		return ZEM_PASS_UP_OBJ(initEnumerated(), getFullName());
	return nullptr;
}

// Builds the factory bank from the resource and the session programs from it, then lets the stored
// default preset replace program 0. Runs under mutex, taken by init. Afterwards the program bank
// holds at least one preset, so presets[0] and presets[currentProgram] exist for the other
// methods.
void CAudioParamRegistry::initMaster()
{
	zemDelete(factoryBank);
	zemDelete(programBank);
	factoryBank = zemNew<CAudioPresetBank>();
	programBank = zemNew<CAudioPresetBank>();
	const CString& file = getAttrString("file");
	if (!file.isEmpty())
	{
		if (CErrorChain* error = factoryBank->loadFromResource(file))
		{
			// The instance still starts, with one default program; the log says why.
			CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
			// Drops whatever was read before the failure. The program bank then stays empty too,
			// and the fallback below adds its single default program.
			factoryBank->presets.clear();
		}
		else
		{
			copyPresetList(*factoryBank, *programBank);
		}
	}
	factoryBank->name = "Factory ROM";
	programBank->name = "Session Bank";
	if (programBank->presets.count() == 0)
		programBank->presets.addNew()->name = id + ":Default";
	clearProgramUndo();
	// One slot per program, at the same index as the program. The slots are set to null
	// explicitly, since null stands for no parked history.
	programUndo.setCount(programBank->presets.count());
	for (CAudioParamUndoHistory*& history : programUndo)
		history = nullptr;

	// From here on each early return leaves program 0 as the bank gave it and defaultFromAppData
	// false, which makes applyDefaultPreset reset the instance name as well.
	CAppData* local = CAppData::getLocalScope();
	if (local == nullptr)
		return;
	CBuffer<std::uint8_t> bytes;
	local->readData(CString("default-preset"), bytes, kPresetItem, false);
	if (bytes.size() == 0)
		return;
	// Loaded into a local preset first, so a record that fails half way leaves program 0
	// untouched.
	CAudioPreset preset;
	CMemoryReader reader(bytes.data(), bytes.size());
	if (CErrorChain* error = preset.load(reader))
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
		return;
	}
	CAudioPreset* program = programBank->presets[0];
	program->name = preset.name;
	program->values = preset.values;
	defaultFromAppData = true;
}

// A stored list that does not decode reads as a missing one: the embedded default.
CErrorChain* CAudioParamRegistry::initEnumerated()
{
	const CString& storeName = getAttrString("store-name");
	if (storeName.isEmpty())
		return nullptr;
	// A leading slash selects the global store and is cut from the key: "/list" reads "list" from
	// the global scope, "list" reads the same key from the local one.
	const bool isGlobal = storeName.substring(0, 1).equals("/");
	CAppData* store = isGlobal ? CAppData::getGlobalScope() : CAppData::getLocalScope();
	if (store == nullptr)
		return nullptr;
	const CString key = isGlobal ? storeName.substring(1) : storeName;
	CBuffer<std::uint8_t> bytes;
	store->readData(key, bytes, kPresetListItem, false);
	if (bytes.size() == 0)
		return nullptr;
	CAudioPresetBank* loaded = nullptr;
	CErrorChain* error = readPresetList(bytes.data(), bytes.size(), loaded);
	if (error != nullptr)
	{
		// The bank may be partly filled after a failure and belongs to this method, so it is freed
		// before the second attempt sets the pointer again. The first error goes to reportDamaged;
		// what this method returns is the outcome of reading the embedded default, if there is
		// one.
		zemDelete(loaded);
		loaded = nullptr;
		store->reportDamaged(key, error);
		error = nullptr;
		if (CAppData::readEmbeddedDefault(store->getKeyPrefix(), key, bytes, kPresetListItem))
			error = readPresetList(bytes.data(), bytes.size(), loaded);
	}
	if (loaded != nullptr)
	{
		zemDelete(enumBank);
		enumBank = loaded;
	}
	return ZEM_PASS_UP(error);
}

// An int32 bank count, then bank records; only the first is read. A bank that fails part way
// is still handed over with what was read.
CErrorChain* CAudioParamRegistry::readPresetList(const std::uint8_t* data, std::int32_t size, CAudioPresetBank*& bank)
{
	// Cleared before anything can fail, so the caller may test or free the pointer on every
	// return. A count of zero or less is no error and leaves it null.
	bank = nullptr;
	CMemoryReader reader(data, size);
	std::int32_t bankCount = 0;
	if (CErrorChain* error = reader.read(&bankCount, 4))
		return ZEM_PASS_UP(error);
	if (bankCount <= 0)
		return nullptr;
	bank = zemNew<CAudioPresetBank>();
	return ZEM_PASS_UP(bank->load(reader));
}

void CAudioParamRegistry::copyPresetList(const CAudioPresetBank& from, CAudioPresetBank& to) const
{
	to.name = from.name;
	to.presets = from.presets;
}

// Starts listening to the name parameter, then joins the collector. deinit undoes both in the same
// order.
CErrorChain* CAudioParamRegistry::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (presetNameParam != nullptr)
		nameListener.setNotifier(collector, presetNameParam);
	collector->addRegistry(this);
	return nullptr;
}

// Detaches the registry from everything that could still call it: the naming lists of its
// parameters, the name listener and the collector.
CErrorChain* CAudioParamRegistry::deinit()
{
	if (presetNameParam != nullptr)
	{
		// The same condition as in claimParam: only such a registry put itself into the naming
		// lists of its parameters. Pending claims are taken first, because a parameter claimed but
		// not yet in the map has this registry in its list too.
		if (!m_isEnumerated && !m_isMaster)
		{
			std::lock_guard guard(paramsMutex);
			takeClaimedParams();
			for (auto& node : params)
			{
				CAudioParam* param = node.value;
				if (param == presetNameParam)
					continue;
				std::lock_guard naming(param->namingMutex);
				for (int i = 0; i < param->namingRegistries.count(); ++i)
					if (param->namingRegistries[i] == this)
					{
						param->namingRegistries.removeAt(i);
						break;
					}
			}
		}
		nameListener.setNotifier(nullptr);
	}
	if (collector != nullptr)
		collector->removeRegistry(this);
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

// ---- Claiming ----

bool CAudioParamRegistry::claimParam(CAudioParam* param)
{
	const CString& name = param->getName();
	const int n = hierarchyPrefix.length();
	if (name.length() <= n || !name.substring(0, n).equals(hierarchyPrefix))
		return false;
	{
		std::lock_guard guard(claimMutex);
		if (claimed == nullptr)
			claimed = zemNew<CArray<CClaim>>();
		// Keeps the address of the name, not a copy; the short name is cut in takeClaimedParams,
		// so the string has to live until then.
		claimed->add(CClaim{param, &name});
	}
	if (presetNameParam != nullptr && !m_isEnumerated && !m_isMaster && param != presetNameParam)
		param->addNamingRegistry(this);
	return true;
}

// Detaches the whole queue under claimMutex and works on it after letting go, so claims arriving
// meanwhile start a new list instead of waiting. A null list means that nothing was queued.
void CAudioParamRegistry::takeClaimedParams()
{
	CArray<CClaim>* list = nullptr;
	{
		std::lock_guard guard(claimMutex);
		list = claimed;
		claimed = nullptr;
	}
	if (list == nullptr)
		return;
	const int n = hierarchyPrefix.length();
	// Runs from the last claim to the first, so with two claims of one name the earlier one is
	// written last and stays in the map.
	for (int i = list->count() - 1; i >= 0; --i)
		params[(*list)[i].name->substring(n)] = (*list)[i].param;
	zemDelete(list);
}

// Takes the pending claims first, so a parameter claimed a moment ago is found. Returns null for
// an unknown name and creates nothing.
CAudioParam* CAudioParamRegistry::findParam(const CString& shortName)
{
	std::lock_guard guard(paramsMutex);
	takeClaimedParams();
	CAudioParam** param = params.findValue(shortName);
	return param != nullptr ? *param : nullptr;
}

// Decides by the parameter's info whether an operation may touch it; without info the answer is
// no. The global flag counts only when the registry stores globals: a global parameter that is
// neither storable nor persistent passes kApply with "is-global-param-storable" set and fails
// without it. kMasterReset ignores globals altogether.
bool CAudioParamRegistry::passes(const CAudioParam& param, EStorability test) const
{
	const CAudioParamInfo* info = param.getInfo();
	if (info == nullptr)
		return false;
	const bool globalStorable = m_isGlobalParamStorable && info->isGlobal;
	switch (test)
	{
	case EStorability::kApply:
		return info->isStorable || globalStorable;
	case EStorability::kApplyWithPersistent:
		return info->isStorable || info->isPersistent || globalStorable;
	case EStorability::kCapture:
		return info->isStorable || info->isPersistent || globalStorable;
	case EStorability::kReset:
		return info->isStorable || globalStorable;
	case EStorability::kMasterReset:
		return info->isStorable;
	}
	return false;
}

// ---- Values ----

CErrorChain* CAudioParamRegistry::applyValues(const CAudioPreset::CValueMap& values, bool asDefaults,
	bool includePersistent, const CAudioParamApplyContext* context, std::int32_t group, std::int32_t element,
	bool isReplacing)
{
	assertNotAudioThread();
	const EStorability test = includePersistent ? EStorability::kApplyWithPersistent : EStorability::kApply;
	// Opened before paramsMutex to keep the lock order. No path returns before endUpdate at the
	// bottom; a failed value leaves only the loop.
	collector->beginRegistryUpdate();
	CErrorChain* result = nullptr;
	{
		std::lock_guard guard(paramsMutex);
		takeClaimedParams();
		// A local copy, so that adding an own change list does not alter the caller's context. The
		// own list is made only when the caller brought none and did not ask to go without.
		CAudioParamApplyContext work = context != nullptr ? *context : kNoApplyContext;
		CAudioParamChangeList* ownList = nullptr;
		if (work.changes == nullptr && !work.noChangeList)
			work.changes = ownList = zemNew<CAudioParamChangeList>();
		// Starts with every parameter and loses those the map names. With parameters gain, pan and
		// mix and values for gain and foo, gain is loaded, foo is left out as no parameter's name,
		// and pan and mix are reset.
		CTreeMap<CAudioParam*, bool> toReset;
		if (!asDefaults && !m_isKeepingUnlisted)
			for (auto& node : params)
				toReset[node.value] = true;

		std::int32_t leftOut = 0;
		CString firstLeftOut;
		for (auto& entry : values)
		{
			CAudioParam** found = params.findValue(entry.key);
			if (found == nullptr)
			{
				// A parameter made for any other name would stay for good, and every later load
				// and save would walk it (and write it into every state).
				if (!isParamName(entry.key))
				{
					if (leftOut++ == 0)
						firstLeftOut = entry.key;
					continue;
				}
				(void)collector->getParam(hierarchyPrefix + entry.key);
				// A parameter made by the collector arrives as a queued claim, so the queue is
				// emptied before the second search. It can still be missing, for instance when
				// another registry claimed it.
				takeClaimedParams();
				found = params.findValue(entry.key);
				if (found == nullptr)
					continue;
			}
			CAudioParam* param = *found;
			// Removed before the storability test: a parameter the map names is not reset either,
			// even when its value is then skipped.
			if (!asDefaults)
				if (auto* node = toReset.find(param))
					toReset.erase(node);
			CAudioParamLock lock(param, nullptr);
			// ensureInfo has to come before passes, which refuses a parameter without info.
			if (!param->ensureInfo(remaps, &lock, work) || !passes(*param, test))
				continue;
			if (CErrorChain* error =
					param->loadValues(entry.value, &lock, asDefaults, work, group, element, isReplacing))
			{
				result = ZEM_PASS_UP_OBJ(error, getFullName());
				break;
			}
		}
		// Resets follow only when all values went in. After a failure the unlisted parameters keep
		// what they had.
		if (result == nullptr && !asDefaults)
		{
			for (auto& node : toReset)
			{
				CAudioParamLock lock(node.key, nullptr);
				if (node.key->ensureInfo(remaps, &lock, work) && passes(*node.key, test))
					node.key->resetToDefinition(group, element, isReplacing, &lock, work);
			}
			if (routingInfoProvider != nullptr)
				routingInfoProvider->getRoutingInfo(work.undoData, work.changes);
		}
		// What was written reaches the audio thread, also after a failure.
		if (ownList != nullptr)
		{
			collector->queueChanges(ownList);
			freeParamChangeList(ownList);
		}
		takeClaimedParams();
		logLeftOut(getFullName(), leftOut, firstLeftOut);
	}
	collector->endUpdate(CAudioParamCollector::kEndRegistryUpdate);
	return result;
}

// The definition the name reaches through the first remap that reaches one (as
// CAudioParam::findDefinition) must have the name's own path: its full name is the remap
// target's followed by the rest of the name.
bool CAudioParamRegistry::isParamName(const CString& shortName) const
{
	CObject* shared = CObject::sharedObject();
	if (shared == nullptr)
		return false;
	// With the prefix "plugin.modMain." and a remap from "plugin.modMain" to "defs", the name
	// "gain" leaves the rest ".gain" and looks up "defs.gain". The definition counts only if its
	// full name is that of "defs" followed by ".gain"; a different spelling that resolves to the
	// same object fails this comparison.
	const CString fullName = hierarchyPrefix + shortName;
	for (int i = 0; i < remaps.from.count() && i < remaps.to.count(); ++i)
	{
		const CString& from = *remaps.from[i];
		if (!startsWithText(fullName, from))
			continue;
		const CString& to = *remaps.to[i];
		const CString rest = fullName.substring(from.length());
		const CObject* def = dynamic_cast<CAudioParamDef*>(shared->findObject(to + rest));
		if (def == nullptr)
			continue;
		const CObject* base = shared->findObject(to);
		return base != nullptr && def->getFullName().equals(base->getFullName() + rest);
	}
	return false;
}

void CAudioParamRegistry::keepParamValues(CAudioPreset::CValueMap& values)
{
	std::int32_t leftOut = 0;
	CString firstLeftOut;
	for (auto* node = values.first(); node != nullptr;)
	{
		// The successor is fetched before the node may be erased, as the erased node can no longer
		// lead to it.
		auto* next = values.next(node);
		if (findParam(node->key) == nullptr && !isParamName(node->key))
		{
			if (leftOut++ == 0)
				firstLeftOut = node->key;
			values.erase(node);
		}
		node = next;
	}
	logLeftOut(getFullName(), leftOut, firstLeftOut);
}

bool CAudioParamRegistry::holdsParamValues(const CAudioPreset::CValueMap& values)
{
	for (const auto& entry : values)
		if (findParam(entry.key) != nullptr || isParamName(entry.key))
			return true;
	return false;
}

// Replaces the preset's values with the current ones. The master names it after the current
// program; other registries build "id:text" from the name parameter, using group 0 when all groups
// are asked for (group below 0).
void CAudioParamRegistry::storeValues(CAudioPreset* preset, std::int32_t group)
{
	assertNotAudioThread();
	preset->clearValues();
	if (m_isMaster && programBank != nullptr)
	{
		std::lock_guard guard(mutex);
		preset->name = programBank->presets[currentProgram]->name;
	}
	else
	{
		preset->name = id + ":";
		if (presetNameParam != nullptr)
		{
			CAudioParamLock lock(presetNameParam, nullptr);
			preset->name = preset->name + presetNameParam->getString(group < 0 ? 0 : group, 0);
		}
	}
	captureParams(preset, group, false);
}

// With spreadPersistent, persistent values also go into every other program.
void CAudioParamRegistry::captureParams(CAudioPreset* preset, std::int32_t group, bool spreadPersistent)
{
	std::lock_guard guard(paramsMutex);
	takeClaimedParams();
	for (auto& node : params)
	{
		CAudioParam* param = node.value;
		CAudioParamLock lock(param, nullptr);
		// There is no ensureInfo here: a parameter whose info was not set up yet fails the test
		// and is not captured.
		if (!passes(*param, EStorability::kCapture))
			continue;
		// For a single group, a parameter holding no values in it is left out of the preset
		// instead of being stored empty.
		if (group >= 0 && param->currentValues.getGroupLength(group) <= 0)
			continue;
		CBuffer<std::uint8_t>& blob = preset->values[node.key];
		param->saveValues(blob, &lock, group);
		if (!spreadPersistent || !param->getInfo()->isPersistent)
			continue;
		for (CAudioPreset* program : programBank->presets)
			if (program != preset)
				program->values[node.key] = blob;
	}
}

// Applies program 0 in two passes. The first sets the current values, persistent ones included,
// and resets unlisted parameters; the second loads the same map as default values, without the
// merely persistent ones, and resets nothing.
void CAudioParamRegistry::applyDefaultPreset()
{
	if (!m_isMaster || programBank == nullptr)
		return;
	std::lock_guard guard(mutex);
	const CAudioPreset::CValueMap& values = programBank->presets[0]->values;
	CErrorChain::logAndRelease(applyValues(values, false, true, &kNoApplyContext, -1, -1, false));
	CErrorChain::logAndRelease(applyValues(values, true, false, &kNoApplyContext, -1, -1, false));
	// A default preset from the app data keeps the instance name it brought; otherwise the name
	// returns to its default.
	if (!defaultFromAppData)
	{
		CAudioParam* instanceName = collector->getParam(CString("plugin.modMain.instance-name"));
		instanceName->resetToDefaults(0, 0, nullptr, kNoApplyContext, false);
	}
}

// ---- Programs and names ----

void CAudioParamRegistry::splitPresetName(const CString& name, CString& idPart, CString& textPart)
{
	const int colon = name.find(":");
	if (colon < 0)
	{
		idPart = CString();
		textPart = name;
		return;
	}
	idPart = name.substring(0, colon);
	textPart = name.substring(colon + 1);
}

void CAudioParamRegistry::notifyRegistry(const void* sender)
{
	// The info lives on this stack frame, so a listener must not keep a pointer to it after the
	// call.
	CUpdateInfo info;
	info.sender = sender;
	info.key = 0;
	notify(&info);
}

std::int32_t CAudioParamRegistry::getProgramCount() const
{
	return m_isMaster && programBank != nullptr ? programBank->presets.count() : 0;
}

std::int32_t CAudioParamRegistry::getCurrentProgram()
{
	if (!m_isMaster)
		return 0;
	std::lock_guard guard(mutex);
	return currentProgram;
}

void CAudioParamRegistry::setCurrentProgram(std::int32_t index, const void* sender)
{
	assertNotAudioThread();
	if (!m_isMaster || programBank == nullptr)
		return;
	std::lock_guard guard(mutex);
	// Choosing the current program again does nothing: its edits are not replaced by the values
	// stored earlier.
	if (index < 0 || index == currentProgram || index >= programBank->presets.count())
		return;
	// Has to run before any new value is applied, or the outgoing program would take the incoming
	// one's values. The histories are exchanged while currentProgram still names the old slot.
	storeValues(programBank->presets[currentProgram], -1);
	if (undo != nullptr)
		undo->exchangeHistory(&programUndo[currentProgram], &programUndo[index]);
	// A copy, so what is applied stays as stored even if the bank's entry is written to during the
	// switch.
	const CAudioPreset incoming = *programBank->presets[index];
	CString idPart, textPart;
	splitPresetName(incoming.name, idPart, textPart);
	// Set before the values are applied: a change of the name parameter on the way reaches the
	// name listener, which renames the program at currentProgram. With the old index the outgoing
	// program would get the new name.
	currentProgram = index;
	CErrorChain::logAndRelease(applyValues(incoming.values, false, false, &kNoApplyContext, -1, -1, false));
	if (presetNameParam != nullptr)
		presetNameParam->setString(0, 0, textPart, sender, nullptr, kNoApplyContext);
	notifyRegistry(sender);
}

// Unlike setCurrentProgram, this neither captures the outgoing program nor applies the incoming
// one; it exchanges the undo histories, moves the index and notifies.
void CAudioParamRegistry::restoreCurrentProgram(std::int32_t index, const void* sender)
{
	assertNotAudioThread();
	if (!m_isMaster || programBank == nullptr)
		return;
	std::lock_guard guard(mutex);
	if (index < 0 || index == currentProgram || index >= programBank->presets.count())
		return;
	if (undo != nullptr)
		undo->exchangeHistory(&programUndo[currentProgram], &programUndo[index]);
	currentProgram = index;
	notifyRegistry(sender);
}

CString CAudioParamRegistry::getProgramName(std::int32_t index)
{
	if (!m_isMaster || programBank == nullptr)
		return CString();
	std::lock_guard guard(mutex);
	if (index < 0 || index >= programBank->presets.count())
		return CString();
	return programBank->presets[index]->name;
}

CString CAudioParamRegistry::getCurrentPresetName()
{
	if (!m_isMaster || programBank == nullptr)
		return CString();
	std::lock_guard guard(mutex);
	return programBank->presets[currentProgram]->name;
}

void CAudioParamRegistry::getPresetNames(bool fromFactory, CStringList& names, std::int32_t& current)
{
	names.clear();
	current = -1;
	if (!m_isMaster || programBank == nullptr)
		return;
	if (fromFactory)
	{
		// Read without mutex because the factory bank is fixed after init. current stays -1, as no
		// factory preset counts as the current one.
		for (const CAudioPreset* preset : factoryBank->presets)
			names.add(preset->name);
		return;
	}
	std::lock_guard guard(mutex);
	for (const CAudioPreset* preset : programBank->presets)
		names.add(preset->name);
	current = currentProgram;
}

void CAudioParamRegistry::renamePreset(std::int32_t index, const CString& text, const void* sender)
{
	assertNotAudioThread();
	if (!m_isMaster || programBank == nullptr)
		return;
	std::lock_guard guard(mutex);
	// The name parameter shows the current program's name, so that rename goes through
	// setPresetName and gets an undo step. For another program only the bank entry changes.
	if (index == currentProgram)
	{
		setPresetName(id + ":" + text, true, true, true, sender, nullptr, 0);
	}
	else if (index >= 0 && index < programBank->presets.count())
	{
		programBank->presets[index]->name = id + ":" + text;
		notifyRegistry(sender);
	}
}

void CAudioParamRegistry::setPresetName(const CString& name, bool withUndo, bool updateBank, bool updateParam,
	const void* sender, CAudioParamUndoData* undoData, std::int32_t group)
{
	std::lock_guard guard(mutex);
	if (m_isMaster && updateBank && programBank != nullptr)
	{
		programBank->presets[currentProgram]->name = name;
		notifyRegistry(sender);
	}
	if (!updateParam || presetNameParam == nullptr)
		return;
	CString idPart, textPart;
	splitPresetName(name, idPart, textPart);
	// Makes an own undo step only when the caller has none running. With undoData given, the
	// change joins the caller's step below instead.
	if (undoData == nullptr && withUndo && undo != nullptr)
	{
		auto* step = zemNew<CAudioParamUndoData>();
		step->label = "Program name change";
		step->isMergeable = false;
		step->mergeKey = -1;
		// The registry names itself as sender; the name listener ignores updates with that sender,
		// so the bank is not written a second time.
		presetNameParam->setString(group, 0, textPart, this, nullptr, CAudioParamApplyContext{step, nullptr, false});
		undo->addEntry(step);
		return;
	}
	presetNameParam->setString(group, 0, textPart, this, nullptr, CAudioParamApplyContext{undoData, nullptr, false});
}

// The parameter's lock is held here; program switches take mutex before it. Waiting for mutex
// while another thread holds it could deadlock against such a switch, so the rename is tried and
// otherwise handed to the main loop, which does it under mutex.
void CAudioParamRegistryNameListener::onUpdate(const CUpdateInfo* info)
{
	CAudioParamRegistry* registry = owner;
	// Skips changes the registry made itself. Below, an update that names a block counts only for
	// group 0 or all groups, because the program name is taken from group 0.
	if (registry == nullptr || info == nullptr || info->sender == registry)
		return;
	const auto* update = static_cast<const CAudioParamUpdateInfo*>(info);
	if (update->block != nullptr && update->block->group != 0 && update->block->group != ALL_GROUPS)
		return;
	// The mutex is recursive, so this also succeeds when the change comes from a program switch on
	// this same thread. The rename then updates the bank but not the parameter, which already
	// holds the text.
	if (registry->mutex.try_lock())
	{
		const CString name = registry->id + ":" + registry->presetNameParam->getString(0, 0);
		registry->setPresetName(name, false, true, false, registry, nullptr, 0);
		registry->mutex.unlock();
		return;
	}
	registry->postRename();
}

void CAudioParamRegistry::postRename()
{
	{
		std::lock_guard guard(m_pendingNameMutex);
		// One posted call is enough for several changes, since it reads the parameter's text when
		// it runs. The flag goes back to false if posting fails, so that the next change tries
		// again.
		if (m_isRenamePosted)
			return;
		m_isRenamePosted = true;
	}
	CMainLoop* loop = CMainLoop::main();
	CErrorChain* error = loop != nullptr ? loop->post(&runPostedRename, nullptr, m_serial) : nullptr;
	if (loop == nullptr || error != nullptr)
	{
		// No loop runs the rename: it is lost, the program keeps its name.
		CErrorChain::logAndRelease(error);
		std::lock_guard guard(m_pendingNameMutex);
		m_isRenamePosted = false;
	}
}

CErrorChain* CAudioParamRegistry::runPostedRename(void*, std::uint64_t serial)
{
	CAudioParamRegistry* registry = nullptr;
	{
		std::lock_guard guard(liveRegistriesMutex());
		auto found = liveRegistries().find(serial);
		if (found == liveRegistries().end())
			return nullptr;
		// The pointer stays valid after the map's lock is released: this runs on the main loop,
		// and registries are released on the same thread.
		registry = found->second;
	}
	std::lock_guard guard(registry->mutex);
	{
		std::lock_guard pending(registry->m_pendingNameMutex);
		// Cleared before the text is read. A change that comes after the read then posts a new
		// call; clearing the flag later could swallow that change.
		registry->m_isRenamePosted = false;
	}
	// The parameter's text now, not at posting time: a later rename done at once must not be
	// overwritten by an older one.
	CString text;
	{
		// The parameter lock is taken after mutex, in the registry's lock order, and dropped
		// before setPresetName notifies the listeners.
		CAudioParamLock lock(registry->presetNameParam, nullptr);
		text = registry->presetNameParam->getString(0, 0);
	}
	registry->setPresetName(registry->id + ":" + text, false, true, false, registry, nullptr, 0);
	return nullptr;
}

} // namespace zem
