/*
 * Moves whole presets and banks in and out of a parameter registry. activatePreset and
 * activateBank read a stream into a scratch object, check its id and values, and only then reach
 * applyPreset, which sets the values and the preset name. Where an undo object exists, activating
 * a single preset collects its changes in one step, added after mutex is released. A master
 * registry with a program bank refreshes the current slot from the live parameters before saving
 * it. Code that needs both locks takes mutex before paramsMutex.
 */
#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioGroupSplit.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CNumberRounding.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamRegistry");

namespace {


// Makes the one undo step that a whole activation writes into. The caller owns it until addEntry,
// so a path that gives up must delete it, as activatePreset does when the values fail their check.
CAudioParamUndoData* newStep(const CString& label)
{
	auto* step = zemNew<CAudioParamUndoData>();
	step->label = label;
	step->isMergeable = false;
	step->mergeKey = -1;
	return step;
}

} // namespace

// Only the id half of the name decides; the text half is split off and ignored.
bool CAudioParamRegistry::isPresetCompatible(const CAudioPreset& preset) const
{
	CString idPart, textPart;
	splitPresetName(preset.name, idPart, textPart);
	return idPart.equals(id);
}

// Every blob the preset would apply is read into a scratch storage of its parameter's format and
// checked against its description first (group and element counts, finite values within their
// ranges), so that a damaged or crafted preset changes nothing at all. Values of names without a
// description are left to applyValues, which ignores them.
CErrorChain* CAudioParamRegistry::checkPresetValues(const CAudioPreset& preset)
{
	std::lock_guard guard(paramsMutex);
	takeClaimedParams();
	for (auto& entry : preset.values)
	{
		const CAudioParamInfo* info = nullptr;
		// A live parameter is asked for its own description. A name without one is looked up under
		// its full prefixed name, with remaps taken into account.
		if (CAudioParam** found = params.findValue(entry.key))
		{
			CAudioParamLock lock(*found, nullptr);
			info = (*found)->getInfo();
		}
		if (info == nullptr)
			info = CAudioParam::findDefinition(hierarchyPrefix + entry.key, remaps);
		if (info == nullptr)
			continue;
		CAudioParamStorage scratch;
		scratch.reset(info->elementSize, info->dataType, info->isSingleGroup, info->isSingleElement);
		CMemoryReader reader(entry.value.data(), entry.value.size());
		CString ignoredName;
		// Each blob begins with a name string, which has to be read past to reach the storage
		// data. Its text is not compared with the entry's key.
		CErrorChain* error = reader.readString(ignoredName);
		if (error == nullptr)
			error = scratch.load(reader);
		// Extra groups of a single-group parameter are never read, so they go before the count
		// check and do not make the preset fail.
		scratch.dropUnreadGroups();
		// A description whose own default row is longer than kMaxStoredElements raises the limit
		// to that length, so a preset holding just the defaults still passes.
		const std::int32_t elements = std::max(kMaxStoredElements, info->defValues.getGroupLength(0));
		if (error == nullptr)
			error = scratch.checkAgainst(*info, kMaxStoredGroups, elements);
		if (error != nullptr)
			return ZEM_ERROR_OBJ(error, getFullName(),
				"@zemstr_CAudioParamRegistry_activatePreset_InvalidValue Invalid value of parameter '%1' in the preset.",
				entry.key);
	}
	return nullptr;
}

// The caller holds mutex. A failure in applyValues is logged and not returned, so a caller that
// must refuse bad data has to run checkPresetValues beforehand.
void CAudioParamRegistry::applyPreset(
	const CAudioPreset* preset, CAudioParamUndoData* undoData, bool includePersistent, std::int32_t group)
{
	// The preset may be the current program, which the name listener renames while its values
	// are applied: its own name is taken first.
	const CString name = preset->name;
	const CAudioParamApplyContext context{undoData, nullptr, false};
	CErrorChain::logAndRelease(applyValues(preset->values, false, includePersistent, &context, group, -1, false));
	// A negative group means all groups, and the name is then set for group 0.
	setPresetName(name, false, true, true, this, undoData, group < 0 ? 0 : group);
}

// Groups are shown counted from 1, so group 2 gives "(3)", unless there is a group names
// parameter, whose string for that group is used instead.
CString CAudioParamRegistry::activateLabel(std::int32_t group)
{
	if (group < 0)
		return presetNaming + " activate";
	CString groupLabel = CString::fromInt(group + 1);
	if (groupNamesParam != nullptr)
	{
		CAudioParamLock lock(groupNamesParam, nullptr);
		groupLabel = groupNamesParam->getString(0, group);
	}
	return presetNaming + " activate (" + groupLabel + ")";
}

// The order matters: the id is checked before an undo step exists, the values are checked before
// anything is applied, and the step goes to undo last, once the split has had its turn to add to
// it. Without undo the same path runs with a null step.
CErrorChain* CAudioParamRegistry::activatePreset(CInputStream& reader, bool includePersistent, std::int32_t group)
{
	CAudioPreset scratch;
	if (CErrorChain* error = scratch.load(reader))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!isPresetCompatible(scratch))
		return ZEM_ERROR_OBJ(
			nullptr, getFullName(), "@zemstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
	CAudioParamUndoData* step = undo != nullptr ? newStep(activateLabel(group)) : nullptr;
	// A routing preset that splits a group gives the new group the settings of the one it came
	// from, in the same step (a program carries every group's settings itself).
	CAudioGroupSplit split(m_isMaster || step == nullptr ? nullptr : collector, hierarchyPrefix);
	{
		std::lock_guard guard(mutex);
		if (CErrorChain* error = checkPresetValues(scratch))
		{
			zemDelete(step);
			return error;
		}
		applyPreset(&scratch, step, includePersistent, group);
	}
	split.copyIntoNewGroups(step);
	if (undo != nullptr)
		undo->addEntry(step);
	return nullptr;
}

// Replaces as many programs as both banks have: 16 presets loaded into 32 programs change the
// first 16 and leave the rest. The check covers that whole range first, so an error leaves every
// program as it was. No undo step is made.
CErrorChain* CAudioParamRegistry::activateBank(CInputStream& reader, bool includePersistent)
{
	if (!m_isMaster || programBank == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating bank in a non-master registry is an error.");
	CAudioPresetBank scratch;
	if (CErrorChain* error = scratch.load(reader))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	std::lock_guard guard(mutex);
	if (CErrorChain* error = checkBank(scratch))
		return error;
	const std::int32_t count = programBank->presets.count();
	const std::int32_t m = scratch.presets.count() < count ? scratch.presets.count() : count;
	for (std::int32_t i = 0; i < m; ++i)
	{
		programBank->presets[i]->name = scratch.presets[i]->name;
		programBank->presets[i]->values = scratch.presets[i]->values;
		keepParamValues(programBank->presets[i]->values);
		// A program's stored history describes the values just overwritten, so it is dropped with
		// them.
		zemDelete(programUndo[i]);
		programUndo[i] = nullptr;
	}
	// The parameters change only when the current program was among those replaced. With
	// currentProgram at 20 and 16 presets loaded, notifyRegistry is called and nothing is applied.
	if (currentProgram < scratch.presets.count())
	{
		if (undo != nullptr)
			undo->clearHistory();
		applyPreset(programBank->presets[currentProgram], nullptr, includePersistent, -1);
	}
	else
	{
		notifyRegistry(this);
	}
	return nullptr;
}

// A restore is all or nothing: every preset taken is checked before any changes.
CErrorChain* CAudioParamRegistry::checkBank(const CAudioPresetBank& bank)
{
	if (!m_isMaster || programBank == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating bank in a non-master registry is an error.");
	// activateBank calls this with mutex already held, so the mutex has to be recursive. The same
	// goes for storeBankValues under acquireBank.
	std::lock_guard guard(mutex);
	const std::int32_t count = programBank->presets.count();
	const std::int32_t m = bank.presets.count() < count ? bank.presets.count() : count;
	// All ids are compared before any values are read, so a bank of another id is reported as
	// incompatible and not as holding a bad value. Presets beyond the program count are not looked
	// at, since they would not be taken.
	for (std::int32_t i = 0; i < m; ++i)
		if (!isPresetCompatible(*bank.presets[i]))
			return ZEM_ERROR_OBJ(
				nullptr, getFullName(), "@zemstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
	for (std::int32_t i = 0; i < m; ++i)
		if (CErrorChain* error = checkPresetValues(*bank.presets[i]))
			return error;
	return nullptr;
}

// Leaves out the current program, whose slot would otherwise disagree with the live parameters.
// Nothing is checked here, so the bank has to pass checkBank first.
void CAudioParamRegistry::restoreOtherPrograms(const CAudioPresetBank& bank, const void* sender)
{
	if (!m_isMaster || programBank == nullptr)
		return;
	std::lock_guard guard(mutex);
	const std::int32_t count = programBank->presets.count();
	const std::int32_t m = bank.presets.count() < count ? bank.presets.count() : count;
	for (std::int32_t i = 0; i < m; ++i)
	{
		if (i == currentProgram)
			continue;
		programBank->presets[i]->name = bank.presets[i]->name;
		programBank->presets[i]->values = bank.presets[i]->values;
		keepParamValues(programBank->presets[i]->values);
		zemDelete(programUndo[i]);
		programUndo[i] = nullptr;
	}
	notifyRegistry(sender);
}

// A master saves one preset of its bank or of the factory bank, and index -1 stands for the
// current program. A registry without a program bank has no slots: it ignores index and
// fromFactory and saves its live values for group.
CErrorChain* CAudioParamRegistry::acquirePreset(bool fromFactory, std::int32_t index, std::int32_t group, COutputStream& writer)
{
	if (!m_isMaster || programBank == nullptr)
	{
		std::lock_guard guard(mutex);
		CAudioPreset scratch;
		storeValues(&scratch, group);
		return ZEM_PASS_UP_OBJ(scratch.save(writer), getFullName());
	}
	if (fromFactory)
	{
		if (index < 0 || index >= factoryBank->presets.count())
			return presetIndexError(index);
		return ZEM_PASS_UP_OBJ(factoryBank->presets[index]->save(writer), getFullName());
	}
	std::lock_guard guard(mutex);
	if (index == -1)
		index = currentProgram;
	if (index < 0 || index >= programBank->presets.count())
		return presetIndexError(index);
	// The current slot may lag behind the live parameters, so it is captured again before saving;
	// other programs are saved as stored.
	if (index == currentProgram)
		storeValues(programBank->presets[index], -1);
	return ZEM_PASS_UP_OBJ(programBank->presets[index]->save(writer), getFullName());
}

CErrorChain* CAudioParamRegistry::presetIndexError(std::int32_t index)
{
	return ZEM_ERROR_OBJ(nullptr, getFullName(),
		"@zemstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
		CString::fromInt(index));
}

CErrorChain* CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& writer)
{
	if (!m_isMaster || programBank == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master registry is an error.");
	if (fromFactory)
		return ZEM_PASS_UP_OBJ(factoryBank->save(writer), getFullName());
	std::lock_guard guard(mutex);
	storeBankValues(programBank->presets[currentProgram]);
	return ZEM_PASS_UP_OBJ(programBank->save(writer), getFullName());
}

// Fills preset with the live values under the current program's name. preset may be the current
// slot itself, as in acquireBank; the name is then assigned to itself.
void CAudioParamRegistry::storeBankValues(CAudioPreset* preset)
{
	if (!m_isMaster || programBank == nullptr)
		return;
	std::lock_guard guard(mutex);
	preset->clearValues();
	preset->name = programBank->presets[currentProgram]->name;
	captureParams(preset, -1, true);
}

void CAudioParamRegistry::activateFactoryPreset(std::int32_t index)
{
	if (!m_isMaster || factoryBank == nullptr || index < 0 || index >= factoryBank->presets.count())
		return;
	CAudioParamUndoData* step = undo != nullptr ? newStep(CString("ROM preset activate")) : nullptr;
	{
		std::lock_guard guard(mutex);
		applyPreset(factoryBank->presets[index], step, false, -1);
	}
	if (undo != nullptr)
		undo->addEntry(step);
}

// A default preset that cannot be read is dropped without telling the caller, and the values set
// so far stay. The preset's name is not applied.
void CAudioParamRegistry::setDefaultPreset(CInputStream& reader)
{
	if (!m_isMaster)
		return;
	CAudioPreset scratch;
	if (CErrorChain* error = scratch.load(reader))
	{
		CErrorChain::release(error);
		return;
	}
	std::lock_guard guard(mutex);
	CErrorChain::logAndRelease(applyValues(scratch.values, true, false, &kNoApplyContext, -1, -1, false));
}

// Takes mutex and a registry update like every other preset operation, so a reset never
// interleaves with a program switch.
void CAudioParamRegistry::activateDefaultPreset()
{
	if (!m_isMaster)
		return;
	CAudioParamUndoData* step = undo != nullptr ? newStep(CString("Master reset")) : nullptr;
	{
		std::lock_guard guard(mutex);
		// beginRegistryUpdate and endUpdate bracket the whole reset. endUpdate comes after
		// paramsMutex is released but while mutex is still held.
		collector->beginRegistryUpdate();
		{
			std::lock_guard paramsGuard(paramsMutex);
			takeClaimedParams();
			auto* changes = zemNew<CAudioParamChangeList>();
			const CAudioParamApplyContext context{step, changes, false};
			for (auto& node : params)
			{
				CAudioParamLock lock(node.value, nullptr);
				if (passes(*node.value, EStorability::kMasterReset))
					node.value->resetToDefaults(-1, -1, &lock, context, false);
			}
			// The preset name is reset here whether or not it passes the kMasterReset filter.
			if (presetNameParam != nullptr)
				presetNameParam->resetToDefaults(-1, -1, nullptr, context, false);
			if (routingInfoProvider != nullptr)
				routingInfoProvider->getRoutingInfo(step, changes);
			collector->queueChanges(changes);
			freeParamChangeList(changes);
		}
		collector->endUpdate(CAudioParamCollector::kEndRegistryUpdate);
	}
	if (undo != nullptr)
		undo->addEntry(step);
}

void CAudioParamRegistry::clearUndoHistory()
{
	std::lock_guard guard(mutex);
	if (undo != nullptr)
		undo->clearHistory();
}

void CAudioParamRegistry::updateShadowPreset()
{
	std::lock_guard guard(mutex);
	if (shadowPreset == nullptr)
		shadowPreset = zemNew<CAudioPreset>();
	storeValues(shadowPreset, -1);
	if (undo != nullptr)
		undo->copyHistory(&shadowUndo);
}

// Trades the live state for the shadow one, so a second call brings the first state back. If there
// is no shadow yet, one is made from the live state.
void CAudioParamRegistry::exchangeShadowPreset()
{
	std::lock_guard guard(mutex);
	if (shadowPreset == nullptr)
		updateShadowPreset();
	// The live values must be captured before the shadow is applied over them, and the old shadow
	// may be deleted only after applyPreset has read it.
	auto* current = zemNew<CAudioPreset>();
	storeValues(current, -1);
	applyPreset(shadowPreset, nullptr, false, -1);
	if (undo != nullptr)
	{
		// The histories change places along with the values, so undo goes on with the steps that
		// belong to the values now live.
		CAudioParamUndoHistory* parked = nullptr;
		undo->exchangeHistory(&parked, &shadowUndo);
		shadowUndo = parked;
	}
	zemDelete(shadowPreset);
	shadowPreset = current;
}

// Turns preset numbers into the values of those presets. With m_isElementEnum each element picks a
// preset for the same element of the other parameters; otherwise the first value picks one for the
// whole group. A number outside the bank, such as 3 with three presets, resets to the definitions.
void CAudioParamRegistry::applyEnumeratedPreset(const CAudioParamValueBlock& block, const CAudioParamApplyContext* context)
{
	if (enumBank == nullptr)
		return;
	// The caller's change list is passed on but no undo data, so these values leave no undo
	// records of their own.
	const CAudioParamApplyContext work{nullptr, context != nullptr ? context->changes : nullptr,
		context != nullptr && context->noChangeList};
	const std::int32_t presetCount = enumBank->presets.count();
	auto valueAt = [&](std::int32_t i) { return roundToInt32(block.values[static_cast<std::int64_t>(i) * block.elementSize]); };
	if (m_isElementEnum)
	{
		// The loop below does not run for an empty block, so the group is reset here.
		if (block.elementCount == 0 && block.elementOffset == 0 && block.isReplacing)
		{
			resetValues(&work, block.group, -1, false);
			return;
		}
		for (std::int32_t i = 0; i < block.elementCount; ++i)
		{
			const std::int32_t index = valueAt(i);
			// Only the last element may set the new length. With offset 4, count 3 and isReplacing
			// set, presets go to elements 4, 5 and 6, and resize is true just for 6.
			const bool resize = i == block.elementCount - 1 && block.isReplacing;
			if (index >= 0 && index < presetCount)
				CErrorChain::logAndRelease(applyValues(
					enumBank->presets[index]->values, false, false, &work, block.group, block.elementOffset + i, resize));
			else
				resetValues(&work, block.group, block.elementOffset + i, resize);
		}
		return;
	}
	if (block.elementOffset != 0)
		return;
	const std::int32_t index = block.elementCount > 0 && block.values != nullptr ? valueAt(0) : -1;
	if (index >= 0 && index < presetCount)
		CErrorChain::logAndRelease(
			applyValues(enumBank->presets[index]->values, false, false, &work, block.group, -1, false));
	else
		resetValues(&work, block.group, -1, false);
}

void CAudioParamRegistry::resetValues(
	const CAudioParamApplyContext* context, std::int32_t group, std::int32_t element, bool isReplacing)
{
	collector->beginRegistryUpdate();
	{
		std::lock_guard guard(paramsMutex);
		takeClaimedParams();
		CAudioParamApplyContext work = context != nullptr ? *context : kNoApplyContext;
		CAudioParamChangeList* ownList = nullptr;
		// A list is made only if the caller gave none and did not set noChangeList. Just this own
		// list is queued and freed here; a caller's list is left to the caller.
		if (work.changes == nullptr && !work.noChangeList)
			work.changes = ownList = zemNew<CAudioParamChangeList>();
		for (auto& node : params)
		{
			CAudioParamLock lock(node.value, nullptr);
			if (node.value->ensureInfo(remaps, &lock, work) && passes(*node.value, EStorability::kReset))
				node.value->resetToDefinition(group, element, isReplacing, &lock, work);
		}
		if (ownList != nullptr)
		{
			collector->queueChanges(ownList);
			freeParamChangeList(ownList);
		}
		takeClaimedParams();
	}
	collector->endUpdate(CAudioParamCollector::kEndRegistryUpdate);
}

// Looks for use of a routing feature in group 0. Modes 0 and 2 take any nonzero value as use. Mode
// 1 compares each value with its index, so 0, 1, 2 is neutral while 0, 2, 1 counts as use.
// Unreadable or empty data counts as unused.
bool testRoutingValue(const CBuffer<std::uint8_t>& bytes, std::int32_t mode)
{
	CMemoryReader reader(bytes.data(), bytes.size());
	CString ignoredName;
	// Routing parameters hold one real number per element.
	CAudioParamStorage storage;
	storage.reset(1, kParamDataReal, false, false);
	CErrorChain* error = reader.readString(ignoredName);
	if (error == nullptr)
		error = storage.load(reader);
	if (error != nullptr)
	{
		CErrorChain::release(error);
		return false;
	}
	const std::int32_t count = storage.groupCount > 0 ? storage.getGroupLength(0) : 0;
	const double* values = storage.getGroupValues(0);
	if (count <= 0 || values == nullptr)
		return false;
	const std::int32_t n = count * storage.elementSize;
	for (std::int32_t i = 0; i < n; ++i)
	{
		const std::int32_t value = roundToInt32(values[i]);
		if ((mode == 0 || mode == 2) && value != 0)
			return true;
		if (mode == 1 && value != i)
			return true;
	}
	return false;
}

// False if the preset uses a feature that is not there. A key the preset does not hold counts as
// unused.
bool checkPresetRouting(const CAudioPreset::CValueMap& values, bool hasMidSide, bool hasSidechain)
{
	auto uses = [&](const char* key, std::int32_t mode) {
		const CBuffer<std::uint8_t>* bytes = values.findValue(CString(key));
		return bytes != nullptr && testRoutingValue(*bytes, mode);
	};
	const bool usesMidSide = uses("ms-pairs", 0);
	const bool usesSidechain = uses("sidechain", 1) || uses("sidechain-mute", 2);
	return !(usesMidSide && !hasMidSide) && !(usesSidechain && !hasSidechain);
}

} // namespace zem
