/*
 * Keeps a parameter's values twice: currentValues, edited under the parameter lock, and
 * processValues, changed through applyToProcessing. Single values, strings, raw items, resets and
 * partial loads become value blocks that end in setValues, which fills gaps, records undo, stores
 * and then announces. announce hands the block to a change list or the collector, then to
 * listeners and filters. Bindings tell the readers of processValues what changed. Strings, resets
 * and loads need a definition from setInfo first; a load of the whole parameter fills the storage
 * directly and announces afterwards.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamNetwork.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Audio/CAudioThread.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CNumberRounding.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdio>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParam");

namespace {


// Compares the name and the shape of the values, not the defaults. setInfo skips a definition of
// the same format, so the current values survive such a call.
bool sameFormat(const CAudioParamInfo& a, const CAudioParamInfo& b)
{
	return a.name.equals(b.name) && a.elementSize == b.elementSize && a.dataType == b.dataType
		&& a.isSingleGroup == b.isSingleGroup && a.isSingleElement == b.isSingleElement;
}

// The length test comes first so that substring is not asked for more characters than the text
// has. An empty prefix matches any text.
bool startsWith(const CString& text, const CString& prefix)
{
	return prefix.length() <= text.length() && text.substring(0, prefix.length()).equals(prefix);
}

} // namespace

// A registry listed twice would be visited twice by markUserPreset, hence the search first. The
// pointer is stored as given, so the registry has to outlive its place in the list.
void CAudioParam::addNamingRegistry(CAudioParamRegistry* namingRegistry)
{
	std::lock_guard guard(namingMutex);
	for (CAudioParamRegistry* known : namingRegistries)
		if (known == namingRegistry)
			return;
	namingRegistries.add(namingRegistry);
}

// Writes "User" into the preset name of the known registries that store this parameter.
// namingMutex is held across the name write and the listeners it reaches, not just while the list
// is read.
void CAudioParam::markUserPreset(CAudioParamLock* lock, std::int32_t group, CAudioParamUndoData* undoData)
{
	std::lock_guard guard(namingMutex);
	for (CAudioParamRegistry* namingRegistry : namingRegistries)
	{
		CAudioParam* presetName = namingRegistry->getPresetNameParam();
		if (presetName == nullptr || info == nullptr)
			continue;
		// A storable parameter counts for any registry; one that is not storable counts where the
		// registry stores global parameters and the parameter is global.
		if (!info->isStorable && !(namingRegistry->storesGlobalParams() && info->isGlobal))
			continue;
		// The given lock is this parameter's: the name parameter takes its own unless the same
		// network mutex already covers it.
		CAudioParamLock nameLock(presetName, presetName == this ? lock : CAudioParamLock::coveringLock(lock, presetName));
		const CAudioParamInfo* nameInfo = presetName->getInfo();
		if (nameInfo == nullptr || nameInfo->dataType != kParamDataString || presetName->getString(group, 0).equals("User"))
			continue;
		// Uses the caller's undo data, so the new name is recorded along with the edit. A name
		// that already reads "User" was skipped above and adds no further change.
		presetName->setString(group, 0, CString("User"), this, &nameLock, CAudioParamApplyContext{undoData, nullptr, false});
	}
}

const CString& CAudioParam::getName() const
{
	return name != nullptr ? *name : emptyString;
}

// The block borrows its values and data set, so it is good until the storage behind them is
// resized or destroyed. Null values force the count to 0, and a count of 0 clears the pointer,
// which keeps the two in agreement.
CAudioParamValueBlock CAudioParam::blockOf(std::int32_t group, std::int32_t offset, std::int32_t count,
	bool isReplacing, const double* values, const CAudioParamStorage& from) const
{
	CAudioParamValueBlock block;
	from.setBlockFormat(block);
	block.group = group;
	block.elementOffset = offset;
	block.elementCount = values != nullptr ? count : 0;
	block.isReplacing = isReplacing;
	block.source = this;
	block.values = block.elementCount > 0 ? values : nullptr;
	block.dataSet = &from.dataSet;
	return block;
}

// The storage changes first and the announcement follows under the same lock, so a listener that
// reads the parameter back sees the new values. Callers that already hold the lock pass it in.
void CAudioParam::setValues(const CAudioParamValueBlock& block, CAudioParamLock* lock, const CAudioParamApplyContext& context)
{
	CAudioParamLock scope(this, lock);
	if (block.group != ALL_GROUPS)
	{
		const std::int32_t length = currentValues.getGroupLength(block.group);
		// An offset equal to the length simply appends; beyond it, elements would be left without
		// a value. writeGapFilled calls back with the offset set to the length, so the recursion
		// goes one level deep.
		if (block.elementOffset > length)
		{
			writeGapFilled(block, length, scope, context);
			return;
		}
	}
	// Undo needs both a caller that collects it and a definition marked storable or persistent.
	if (context.undoData != nullptr && info != nullptr && (info->isStorable || info->isPersistent))
		writeRecorded(block, *context.undoData);
	else
		currentValues.setValues(block);
	announce(block, scope, context);
}

// The write with the group's state recorded before and after it. A change of all groups records
// the common row (what groups not held read) first, then every group held before it and after
// it, so undoing it gives back exactly the previous values of every group, held or not.
void CAudioParam::writeRecorded(const CAudioParamValueBlock& block, CAudioParamUndoData& undo)
{
	const CString& paramName = getName();
	if (block.group != ALL_GROUPS)
	{
		undo.captureBefore(paramName, block.group, currentValues, false);
		currentValues.setValues(block);
		undo.captureAfter(paramName, block.group, currentValues, false);
		return;
	}
	undo.captureBefore(paramName, ALL_GROUPS, currentValues, false);
	const std::int32_t before = currentValues.groupCount;
	for (std::int32_t g = 0; g < (before > 0 ? before : 1); ++g)
		undo.captureBefore(paramName, g, currentValues, false);
	currentValues.setValues(block);
	// Covers the larger of the two counts: 2 groups before and 3 after give g = 0, 1 and 2, and
	// groups that the write took away are still recorded. With none held, group 0 is recorded all
	// the same.
	const std::int32_t after = currentValues.groupCount > before ? currentValues.groupCount : before;
	undo.captureAfter(paramName, ALL_GROUPS, currentValues, false);
	for (std::int32_t g = 0; g < (after > 0 ? after : 1); ++g)
	{
		undo.captureBefore(paramName, g, currentValues, true);
		undo.captureAfter(paramName, g, currentValues, false);
	}
}

// Whether groups not held read the definition's first group (real values; a list of items is
// taken as the definition's).
bool CAudioParam::commonRowIsDefinitions() const
{
	const CAudioParamStorage& definition = info->defValues;
	if (currentValues.dataType != kParamDataReal || definition.dataType != kParamDataReal
		|| currentValues.elementSize != definition.elementSize)
		return true;
	const std::int32_t count = definition.getGroupLength(0);
	if (currentValues.getDefaultElementCount() != count)
		return false;
	const std::size_t n = static_cast<std::size_t>(count) * static_cast<std::size_t>(definition.elementSize);
	// memcmp compares bits, so 0.0 and -0.0 count as different, which costs one more write of the
	// row. For 3 elements of size 2, n is 6 doubles. An empty row is settled by the first test,
	// without touching its data.
	return n == 0 || std::memcmp(currentValues.defaultElements.data(), definition.getGroupValues(0), n * sizeof(double)) == 0;
}

// The definition's first group becomes the row that groups not held read (an all-groups write
// of it); the groups after the first that were held keep their values.
void CAudioParam::restoreCommonRow(CAudioParamLock& lock, const CAudioParamApplyContext& context)
{
	const CAudioParamStorage& definition = info->defValues;
	// The all-groups write below also reaches groups with values of their own, so these are copied
	// out first and written back afterwards. Group 0 is left out of the copy because
	// resetToDefinition, which calls this, writes it right after.
	CAudioParamStorage kept;
	kept.reset(currentValues.elementSize, currentValues.dataType, currentValues.isSingleGroup, currentValues.isSingleElement);
	for (std::int32_t g = 1; g < currentValues.groupCount; ++g)
		if (currentValues.getGroupLength(g) > 0)
			kept.setValues(blockOf(g, 0, currentValues.getGroupLength(g), true, currentValues.getGroupValues(g), currentValues));
	setValues(blockOf(ALL_GROUPS, 0, definition.getGroupLength(0), true, definition.getGroupValues(0), definition), &lock, context);
	for (std::int32_t g = 1; g < kept.groupCount; ++g)
		if (kept.getGroupLength(g) > 0)
			setValues(blockOf(g, 0, kept.getGroupLength(g), true, kept.getGroupValues(g), kept), &lock, context);
}

// One change that starts at the group's end: the default elements up to the block's start, then
// the block's own values, so the processing side and listeners see the whole run at once.
void CAudioParam::writeGapFilled(
	const CAudioParamValueBlock& block, std::int32_t length, CAudioParamLock& lock, const CAudioParamApplyContext& context)
{
	// With 2 elements held and a block of 1 element at offset 5, inserted is 3: the buffer holds
	// default elements 2, 3 and 4 followed by the new one, and goes out as one block at offset 2
	// with count 4.
	const std::int32_t inserted = block.elementOffset - length;
	const std::int32_t size = block.elementSize > 0 ? block.elementSize : 1;
	CAudioParamValueBuffer filled;
	filled.values.resize((inserted + block.elementCount) * size);
	const bool items = block.dataType != kParamDataReal;
	// Where values are items, a number is an index into a data set. The buffer starts with a copy
	// of the block's set so that the block's own indices still hold; default items join it through
	// copyItem, which gives their index there.
	if (items && block.dataSet != nullptr)
		filled.dataSet.assign(*block.dataSet);
	for (std::int32_t i = 0; i < inserted; ++i)
	{
		double* target = filled.values.data() + static_cast<std::int64_t>(i) * size;
		// A default row of another element size cannot be copied component by component, so the
		// gap gets zeros, as it does where no default element exists.
		const double* source = currentValues.elementSize == size ? currentValues.defaultElementAt(length + i) : nullptr;
		if (source == nullptr)
			std::memset(target, 0, static_cast<std::size_t>(size) * sizeof(double));
		else if (items)
			*target = filled.dataSet.copyItem(currentValues.dataSet, roundToInt32(*source), block.dataType);
		else
			std::memcpy(target, source, static_cast<std::size_t>(size) * sizeof(double));
	}
	if (block.elementCount > 0 && block.values != nullptr)
		std::memcpy(filled.values.data() + static_cast<std::int64_t>(inserted) * size, block.values,
			static_cast<std::size_t>(block.elementCount) * size * sizeof(double));
	CAudioParamValueBlock whole = block;
	whole.elementOffset = length;
	whole.elementCount = inserted + block.elementCount;
	whole.values = filled.values.data();
	if (items)
		whole.dataSet = &filled.dataSet;
	setValues(whole, &lock, context);
}

void CAudioParam::announce(const CAudioParamValueBlock& block, CAudioParamLock& lock, const CAudioParamApplyContext& context)
{
	// The caller's change list takes precedence, so a change goes to one of the two and not to
	// both.
	if (context.changes != nullptr)
		context.changes->add(CAudioParamChange::create(this, block));
	else if (collector != nullptr)
		collector->postChange(this, block, context.noChangeList);
	if (registry != nullptr)
		registry->applyEnumeratedPreset(block, &context);
	// Filters sit behind this test as well: without a collector neither listeners nor filters hear
	// of the change.
	if (collector == nullptr)
		return;
	// The update points at the caller's block, lock and context, so a listener must copy what it
	// wants to keep after notify returns.
	CAudioParamUpdateInfo update;
	update.sender = block.source;
	update.key = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
	update.block = &block;
	update.lock = &lock;
	update.context = &context;
	collector->notify(&update);
	for (int i = 0; i < filters.count(); ++i)
		filters[i]->onSourceChange(&lock, block, context);
}

// Brings a new filter up to date by replaying the current state. The common row goes first and the
// groups follow; the other way round, the all-groups block could overwrite what the groups had
// just delivered.
void CAudioParam::addFilter(CAudioParamFilter* filter, CAudioParamLock* lock)
{
	filters.add(filter);
	if (info == nullptr)
		return;
	const CAudioParamApplyContext immediate{nullptr, nullptr, true};
	filter->onSourceChange(lock,
		blockOf(ALL_GROUPS, 0, currentValues.getDefaultElementCount(), true, currentValues.defaultElements.data(), currentValues),
		immediate);
	for (std::int32_t g = 0; g < currentValues.groupCount; ++g)
		filter->onSourceChange(
			lock, blockOf(g, 0, currentValues.getGroupLength(g), true, currentValues.getGroupValues(g), currentValues), immediate);
}

// Replaces the group's content by one element. On the audio thread without a lock the write must
// not wait and takes the other route; with a lock given, the waiting is already done and the
// normal path serves.
void CAudioParam::setValue(std::int32_t group, const void* source, CAudioParamLock* lock, double value)
{
	if (lock == nullptr && CAudioThread::isCurrent())
	{
		setValueWithoutWaiting(group, -1, source, value);
		return;
	}
	CAudioParamLock scope(this, lock);
	writeSingleValue(group, -1, source, scope, value);
}

void CAudioParam::setElementValue(std::int32_t group, std::int32_t element, const void* source, CAudioParamLock* lock, double value)
{
	// A negative element would be read as the whole group further down.
	if (element < 0)
		return;
	if (lock == nullptr && CAudioThread::isCurrent())
	{
		setValueWithoutWaiting(group, element, source, value);
		return;
	}
	CAudioParamLock scope(this, lock);
	writeSingleValue(group, element, source, scope, value);
}

void CAudioParam::writeSingleValue(
	std::int32_t group, std::int32_t element, const void* source, CAudioParamLock& scope, double value)
{
	// One double makes one element only where an element is one component.
	if (!currentValues.isFormatSet || currentValues.dataType != kParamDataReal || currentValues.elementSize != 1)
		return;
	// A negative element gives a replacing block at offset 0; otherwise one element changes and
	// the others stay. Both blocks point at the local value, which lives until setValues has
	// returned.
	CAudioParamValueBlock block = element < 0 ? blockOf(group, 0, 1, true, &value, currentValues)
											  : blockOf(group, element, 1, false, &value, currentValues);
	block.source = source != nullptr ? source : this;
	setValues(block, &scope, kNoApplyContext);
}

// Audio thread: every lock the write takes is tried first; when one is held the value waits in
// the collector's deferred table for the main thread, and this thread goes on at once.
void CAudioParam::setValueWithoutWaiting(std::int32_t group, std::int32_t element, const void* source, double value)
{
	if (collector == nullptr)
		return;
	// The locks are tried in the order network mutex, parameter mutex, notify hold, and released
	// backwards. The network is read once into joined, so the mutex unlocked later is the one that
	// was locked, even if the parameter has moved in the meantime.
	CAudioParamNetwork* joined = network.load();
	if (joined != nullptr && !joined->mutex.try_lock())
	{
		collector->deferValue(this, group, value, element, source);
		return;
	}
	// A network merge in between moved the parameter to another mutex: the value waits.
	if (network.load() != joined || !mutex.try_lock())
	{
		if (joined != nullptr)
			joined->mutex.unlock();
		collector->deferValue(this, group, value, element, source);
		return;
	}
	if (!collector->tryHoldNotify())
	{
		mutex.unlock();
		if (joined != nullptr)
			joined->mutex.unlock();
		collector->deferValue(this, group, value, element, source);
		return;
	}
	{
		// Both locks are held, so taking them again inside cannot wait.
		CAudioParamLock scope(this, nullptr);
		writeSingleValue(group, element, source, scope, value);
		// A value parked earlier must not be replayed over this newer one.
		collector->cancelDeferredValue(this, group, element);
	}
	collector->releaseNotify();
	mutex.unlock();
	if (joined != nullptr)
		joined->mutex.unlock();
}

void CAudioParam::setString(std::int32_t group, std::int32_t element, const CString& text, const void* source,
	CAudioParamLock* lock, const CAudioParamApplyContext& context)
{
	CAudioParamData items;
	// The set is passed by reference, so setItem sees the added string whichever argument is
	// evaluated first. It lives in this call, and so does the block built on it.
	setItem(group, element, items, items.addString(text), source, lock, context);
}

// The buffer is handed to takeRaw as non-const, so a caller should not count on its contents
// afterwards.
void CAudioParam::setRaw(std::int32_t group, std::int32_t element, CBuffer<std::uint8_t>& bytes, const void* source,
	CAudioParamLock* lock, const CAudioParamApplyContext& context)
{
	CAudioParamData items;
	setItem(group, element, items, items.takeRaw(bytes), source, lock, context);
}

// One element from an item of a temporary set, for a parameter of the item's data type.
void CAudioParam::setItem(std::int32_t group, std::int32_t element, const CAudioParamData& items, std::int32_t index,
	const void* source, CAudioParamLock* lock, const CAudioParamApplyContext& context)
{
	CAudioParamLock scope(this, lock);
	const CAudioParamDataItem* item = items.findItem(index);
	if (info == nullptr || item == nullptr || info->dataType != item->getDataType())
		return;
	// The stored number is the item's index in the temporary set, not the item itself. That is why
	// the block, built in the definition's format, has its data set switched to items below.
	const double value = index;
	CAudioParamValueBlock block = blockOf(group, element, 1, false, &value, info->defValues);
	block.source = source != nullptr ? source : this;
	block.dataSet = &items;
	setValues(block, &scope, context);
}

CString CAudioParam::getString(std::int32_t group, std::int32_t element) const
{
	if (info == nullptr || info->dataType != kParamDataString || !currentValues.isFormatSet)
		return CString();
	const double* value = currentValues.getElement(group, element);
	// An element without a value asks for item 0.
	return currentValues.dataSet.getString(value != nullptr ? roundToInt32(*value) : 0);
}

// Takes over a definition and writes its defaults as the current values. The pointer is kept, not
// a copy, so the definition has to outlive its use here. A definition of the same format is
// ignored even if its defaults differ.
void CAudioParam::setInfo(const CAudioParamInfo* newInfo, CAudioParamLock* lock, const CAudioParamApplyContext& context)
{
	CAudioParamLock scope(this, lock);
	if (newInfo == nullptr || (info != nullptr && sameFormat(*info, *newInfo)))
		return;
	info = newInfo;
	// Cleared before the writes below, since announce would otherwise pass the new defaults to the
	// old definition's registry.
	registry = nullptr;
	if (!info->paramRegistry.isEmpty() && info->elementSize == 1 && info->dataType == kParamDataReal && collector != nullptr)
		registry = dynamic_cast<CAudioParamRegistry*>(collector->findObject(info->paramRegistry));
	// The undo data is left out, so the arrival of a definition is not recorded as an edit.
	const CAudioParamApplyContext noUndo{nullptr, context.changes, context.noChangeList};
	const CAudioParamStorage& defaults = info->defValues;
	// Group 0 goes out as an all-groups block and becomes the common row; later groups then write
	// their own part. With 3 default groups the writes are all groups, 1 and 2, and this order
	// must stay, or the common row would come last.
	for (std::int32_t g = 0; g < defaults.groupCount; ++g)
	{
		const CAudioParamValueBlock block = blockOf(
			g == 0 ? ALL_GROUPS : g, 0, defaults.getGroupLength(g), true, defaults.getGroupValues(g), defaults);
		setValues(block, &scope, noUndo);
		defaultValues.setValues(block);
	}
}

// Tries the prefix pairs in order and returns the first definition found: with "A/" mapped to
// "B/", the name "A/Gain" is looked up as "B/Gain". A match whose target does not exist moves on
// to the next pair. The shorter of the two lists ends the loop.
const CAudioParamInfo* CAudioParam::findDefinition(const CString& fullName, const CAudioParamDefRemaps& remaps)
{
	CObject* shared = CObject::sharedObject();
	for (int i = 0; i < remaps.from.count() && i < remaps.to.count() && shared != nullptr; ++i)
	{
		const CString& from = *remaps.from[i];
		if (!startsWith(fullName, from))
			continue;
		if (auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(*remaps.to[i] + fullName.substring(from.length()))))
			return &def->getInfo();
	}
	return nullptr;
}

bool CAudioParam::ensureInfo(const CAudioParamDefRemaps& remaps, CAudioParamLock* lock, const CAudioParamApplyContext& context)
{
	if (info != nullptr)
		return true;
	const CAudioParamInfo* found = findDefinition(getName(), remaps);
	if (found == nullptr)
		return false;
	setInfo(found, lock, context);
	return true;
}

// Goes back to defaultValues, which loadValues can replace when asDefaults is set, whereas
// resetToDefinition starts from the definition. A group at or past the held count is left alone.
void CAudioParam::resetToDefaults(std::int32_t group, std::int32_t element, CAudioParamLock* lock,
	const CAudioParamApplyContext& context, bool useFirst)
{
	CAudioParamLock scope(this, lock);
	if (info == nullptr || group >= currentValues.groupCount)
		return;
	if (group < 0 || element < 0)
	{
		// Covers the longer of the two storages: 2 default groups against 3 held ones give g = 0,
		// 1 and 2. A given group with a negative element is reset alone.
		const std::int32_t count = defaultValues.groupCount > currentValues.groupCount ? defaultValues.groupCount
																						 : currentValues.groupCount;
		for (std::int32_t g = group < 0 ? 0 : group; g < (group < 0 ? count : group + 1); ++g)
			setValues(blockOf(g, 0, defaultValues.getGroupLength(g), true, defaultValues.getGroupValues(g), defaultValues),
				&scope, context);
		return;
	}
	// An element past the group's end is one gap-filled write (setValues): one growth of the
	// group and one change, however far the element lies.
	const std::int32_t fromGroup = useFirst ? 0 : group;
	// With useFirst the source is (0, 0) while the target stays: a reset of group 2, element 3
	// reads (0, 0) and writes (2, 3).
	const std::int32_t fromElement = useFirst ? 0 : element;
	if (fromElement < defaultValues.getGroupLength(fromGroup))
	{
		const double* values = defaultValues.getGroupValues(fromGroup) + static_cast<std::int64_t>(fromElement) * defaultValues.elementSize;
		setValues(blockOf(group, element, 1, false, values, defaultValues), &scope, context);
		return;
	}
	setValues(blockOf(group, element, 1, false, currentValues.defaultElementAt(fromElement), currentValues), &scope, context);
}

void CAudioParam::logUnexpectedElement(const char* what, std::int32_t element, std::int32_t expected, bool withParamName) const
{
	char line[1280];
	const CString narrow = getName().toNarrow();
	int used = withParamName
		? std::snprintf(line, 1024, "Unexpected %s %d (expected %d), param '%s'.", what, element, expected, narrow.c_str())
		: std::snprintf(line, 1024, "Unexpected %s %d (expected %d).", what, element, expected);
	if (used < 0)
		used = 0;
	// snprintf returns the length it wanted to write, so a long name can give 1500 where 1023
	// characters are stored. The cap puts the append at the end of the stored text, with 1280 -
	// 1023 = 257 bytes left for it and its terminator.
	if (used > 1023)
		used = 1023;
	if (!narrow.isEmpty())
		std::snprintf(line + used, sizeof(line) - static_cast<std::size_t>(used), " // %s", narrow.c_str());
	writeLog(line, true);
}

void CAudioParam::resetToDefinition(std::int32_t group, std::int32_t element, bool isReplacing, CAudioParamLock* lock,
	const CAudioParamApplyContext& context)
{
	CAudioParamLock scope(this, lock);
	if (info == nullptr)
		return;
	const CAudioParamStorage& definition = info->defValues;
	// A whole reset of the first group (a program without this key, say) after a write of all
	// groups: what groups not held read goes back to the definition's too.
	if (element < 0 && group <= 0 && !commonRowIsDefinitions())
		restoreCommonRow(scope, context);
	// Built after the restore, so it carries the restored row and not the one before it.
	const CAudioParamValueBlock defaults =
		blockOf(0, 0, currentValues.getDefaultElementCount(), true, currentValues.defaultElements.data(), currentValues);
	if (group < 0 || element < 0)
	{
		// Counts at least one group, so a whole reset gives group 0 its own copy of the common row
		// even when none was held. Later groups get an empty replacing block and read the common
		// row again.
		const std::int32_t count = currentValues.groupCount > 0 ? currentValues.groupCount : 1;
		for (std::int32_t g = group < 0 ? 0 : group; g < (group < 0 ? count : group + 1); ++g)
		{
			if (g == 0)
				setValues(defaults, &scope, context);
			else if (g == ALL_GROUPS)
				setValues(blockOf(ALL_GROUPS, 0, definition.getGroupLength(0), true, definition.getGroupValues(0), definition),
					&scope, context);
			else
				setValues(blockOf(g, 0, 0, true, nullptr, currentValues), &scope, context);
		}
		return;
	}
	if (group != ALL_GROUPS)
	{
		setValues(blockOf(group, element, 1, isReplacing, currentValues.defaultElementAt(0), currentValues), &scope, context);
		return;
	}
	loadOneElement(definition, ALL_GROUPS, element, true, scope, context);
}

// Writes one element taken from a storage: the loaded element goes to (group, element); for
// ALL_GROUPS, element 0 or less makes it the only element, and element e ≥ 1 follows the e
// default elements (any other e cannot be expressed and is logged).
void CAudioParam::loadOneElement(const CAudioParamStorage& from, std::int32_t group, std::int32_t element, bool isReplacing,
	CAudioParamLock& lock, const CAudioParamApplyContext& context)
{
	const bool fromDefinition = info != nullptr && &from == &info->defValues;
	if (group != ALL_GROUPS)
	{
		setValues(blockOf(group, element, 1, isReplacing, from.getGroupValues(0), from), &lock, context);
		return;
	}
	if (element <= 0)
	{
		setValues(blockOf(ALL_GROUPS, 0, 1, true, from.getGroupValues(0), from), &lock, context);
		return;
	}
	const std::int32_t defaults = currentValues.getDefaultElementCount();
	// With 3 default elements, element 3 is accepted and makes a row of 4, while 2 or 5 is logged
	// and changes nothing.
	if (element != defaults)
	{
		logUnexpectedElement(fromDefinition ? "Element" : "LoadElement", element, defaults, fromDefinition);
		return;
	}
	// The definition gives its element e (element 0 when shorter); a loaded storage its first.
	const std::int32_t pick = fromDefinition && element < from.getGroupLength(0) ? element : 0;
	const std::int32_t size = currentValues.elementSize;
	CAudioParamValueBuffer all;
	// The row is rebuilt in a separate buffer because the write replaces the row it is copied
	// from. The copied data set keeps the existing item indices usable, and copyItem adds the new
	// item to it.
	all.dataSet.assign(currentValues.dataSet);
	all.values.resize((element + 1) * size);
	std::memcpy(all.values.data(), currentValues.defaultElements.data(), static_cast<std::size_t>(element) * size * sizeof(double));
	const double* added = from.getGroupValues(0) + static_cast<std::int64_t>(pick) * size;
	double* target = all.values.data() + static_cast<std::int64_t>(element) * size;
	if (currentValues.dataType != kParamDataReal)
		*target = all.dataSet.copyItem(from.dataSet, roundToInt32(*added), currentValues.dataType);
	else
		std::memcpy(target, added, static_cast<std::size_t>(size) * sizeof(double));
	CAudioParamValueBlock block = blockOf(ALL_GROUPS, 0, element + 1, true, all.values.data(), currentValues);
	block.dataSet = &all.dataSet;
	setValues(block, &lock, context);
}

// The name goes ahead of the values; loadValues reads that string first and ignores it, so the two
// must keep the same order. An error is logged and not returned.
void CAudioParam::saveValues(CBuffer<std::uint8_t>& blob, CAudioParamLock* lock, std::int32_t group)
{
	CAudioParamLock scope(this, lock);
	CWriteSeqBuffer stream;
	CErrorChain* error = stream.writeString(info != nullptr ? info->name : emptyString);
	if (error == nullptr)
		error = currentValues.save(stream, group);
	CErrorChain::logAndRelease(error);
	stream.takeData(blob);
}

// Loads into the defaults, over the whole parameter (group -1), or into one group or element.
// Without a definition nothing is read and the result is null, the same as on success.
CErrorChain* CAudioParam::loadValues(const CBuffer<std::uint8_t>& blob, CAudioParamLock* lock, bool asDefaults,
	const CAudioParamApplyContext& context, std::int32_t group, std::int32_t element, bool isReplacing)
{
	CAudioParamLock scope(this, lock);
	if (info == nullptr)
		return nullptr;
	CMemoryReader reader(blob.data(), blob.size());
	CString ignoredName;
	if (CErrorChain* error = reader.readString(ignoredName))
		return ZEM_PASS_UP_OBJ(error, getName());
	// This way leaves the current values and the undo data alone and announces nothing; the new
	// defaults take effect at the next resetToDefaults.
	if (asDefaults)
	{
		if (CErrorChain* error = defaultValues.load(reader))
			return ZEM_PASS_UP_OBJ(error, getName());
		defaultValues.clampToRange(*info);
		return nullptr;
	}
	if (group == -1)
	{
		// The storage load is all or nothing: a damaged blob leaves the values as they were.
		const std::int32_t before = currentValues.groupCount;
		CAudioParamUndoData* undo = (info->isStorable || info->isPersistent) ? context.undoData : nullptr;
		if (undo != nullptr)
		{
			// Only a blob known to load is recorded: a failure leaves the step as it was.
			CAudioParamStorage probe;
			probe.reset(currentValues.elementSize, currentValues.dataType, currentValues.isSingleGroup,
				currentValues.isSingleElement);
			CMemoryReader probeReader(blob.data(), blob.size());
			CString probeName;
			if (CErrorChain* error = probeReader.readString(probeName))
				return ZEM_PASS_UP_OBJ(error, getName());
			if (CErrorChain* error = probe.load(probeReader))
				return ZEM_PASS_UP_OBJ(error, getName());
			for (std::int32_t g = 0; g < before; ++g)
				undo->captureBefore(getName(), g, currentValues, false);
		}
		if (CErrorChain* error = currentValues.load(reader))
			return ZEM_PASS_UP_OBJ(error, getName());
		// Dropping and clamping come before the undo capture and the announcements, so both carry
		// the final values.
		currentValues.dropUnreadGroups();
		currentValues.clampToRange(*info);
		if (undo != nullptr)
		{
			for (std::int32_t g = 0; g < currentValues.groupCount; ++g)
			{
				undo->captureBefore(getName(), g, currentValues, true);
				undo->captureAfter(getName(), g, currentValues, false);
			}
			// Groups that were held before and are gone now: 4 before and 2 after the load give g
			// = 2 and 3. They are announced below as empty replacing blocks.
			for (std::int32_t g = currentValues.groupCount; g < before; ++g)
				undo->captureAfter(getName(), g, currentValues, true);
		}
		// The storage already holds the values, so announce is called directly; setValues would
		// store and record them again.
		for (std::int32_t g = 0; g < currentValues.groupCount; ++g)
			announce(blockOf(g, 0, currentValues.getGroupLength(g), true, currentValues.getGroupValues(g), currentValues),
				scope, context);
		for (std::int32_t g = currentValues.groupCount; g < before; ++g)
			announce(blockOf(g, 0, 0, true, nullptr, currentValues), scope, context);
		return nullptr;
	}
	CAudioParamStorage loaded;
	// Reading into a temporary storage keeps the current values untouched when the blob turns out
	// to be damaged.
	loaded.reset(info->elementSize, info->dataType, info->isSingleGroup, info->isSingleElement);
	if (CErrorChain* error = loaded.load(reader))
		return ZEM_PASS_UP_OBJ(error, getName());
	loaded.clampToRange(*info);
	// An empty first group carries no value to write, so the target goes back to the definition.
	if (loaded.getGroupLength(0) == 0)
	{
		resetToDefinition(group, element, isReplacing, &scope, context);
		return nullptr;
	}
	if (element < 0)
	{
		setValues(blockOf(group, 0, loaded.getGroupLength(0), true, loaded.getGroupValues(0), loaded), &scope, context);
		return nullptr;
	}
	loadOneElement(loaded, group, element, isReplacing, scope, context);
	return nullptr;
}

// Groups share 32 bits: groups 1 and 33 both give 1u << 1 = 2, so a reader of the mask cannot tell
// them apart.
std::uint32_t CAudioParam::maskOf(std::int32_t group)
{
	return group == ALL_GROUPS ? ~0u : 1u << (static_cast<std::uint32_t>(group) % 32u);
}

// Appends a reader of processValues to the list. The pool's lock also guards the walk in
// markBindings, so the list cannot change under it. The collector is used without a test and has
// to be set. The next link is not written here, so the walk relies on take giving a binding whose
// next is null.
CAudioParamBinding* CAudioParam::addBinding(const CAudioParamStorage** out, std::uint8_t* changed,
	std::uint32_t* changeMask, std::int32_t group, std::int32_t element, bool isHeld)
{
	CAudioParamBindingPool& pool = collector->bindingPool();
	CUnfairLockGuard guard(pool.lock);
	CAudioParamBinding* binding = pool.take();
	binding->param = this;
	binding->changed = changed;
	binding->changeMask = changeMask;
	binding->group = group;
	binding->element = element;
	binding->isHeld = isHeld;
	binding->previous = lastBinding;
	if (lastBinding != nullptr)
		lastBinding->next = binding;
	else
		firstBinding = binding;
	lastBinding = binding;
	std::uint32_t mask = 0;
	const std::int32_t groups = processValues.groupCount;
	// Reports the groups already present: 3 groups give (1 << 3) - 1 = 7. Counts from 32 up are
	// handled apart because shifting a 32-bit value by 32 is undefined.
	if (processValues.isFormatSet && group < 0)
		mask = groups >= 32 ? ~0u : (1u << groups) - 1u;
	else if (processValues.isFormatSet && group < groups)
		mask = maskOf(group);
	if (changeMask != nullptr)
		*changeMask = mask;
	// The reader gets the storage's own address, so later changes show through the same pointer.
	if (out != nullptr)
		*out = &processValues;
	return binding;
}

// The binding must belong to this parameter, since the ends of the list are mended through this
// object's firstBinding and lastBinding. Once given back to the pool, it must not be used by the
// caller.
void CAudioParam::removeBinding(CAudioParamBinding* binding)
{
	CAudioParamBindingPool& pool = collector->bindingPool();
	CUnfairLockGuard guard(pool.lock);
	if (binding->previous != nullptr)
		binding->previous->next = binding->next;
	else
		firstBinding = binding->next;
	if (binding->next != nullptr)
		binding->next->previous = binding->previous;
	else
		lastBinding = binding->previous;
	pool.give(binding);
}

// The values go in before the bindings are marked, so a reader that acts on its flag finds the new
// ones.
void CAudioParam::applyToProcessing(const CAudioParamValueBlock& block)
{
	processValues.setValues(block);
	markBindings(block);
}

// takeValues gets the change's data set as non-const, so a change should be applied once.
void CAudioParam::applyToProcessing(CAudioParamChange& change)
{
	processValues.takeValues(change.block, change.dataSet);
	markBindings(change.block);
}

void CAudioParam::markBindings(const CAudioParamValueBlock& block)
{
	const std::int32_t g = block.group;
	const std::uint32_t mask = maskOf(g);
	CUnfairLockGuard guard(collector->bindingPool().lock);
	for (CAudioParamBinding* binding = firstBinding; binding != nullptr; binding = binding->next)
	{
		if (binding->isHeld)
			continue;
		bool matches = g == ALL_GROUPS;
		if (!matches)
		{
			// A binding of group -1 follows any group, and a single-group block for group 0
			// concerns bindings of other groups too.
			const bool groupMatches = binding->group == g || binding->group == -1 || (block.isSingleGroup && g == 0);
			// A replacing block may cut off what follows it, so it reaches elements from its
			// offset up. At offset 2 with 1 element it marks a binding of element 5 when replacing
			// and not otherwise; a binding of element 2 is marked either way.
			const bool elementMatches = binding->element == -1 || (block.isSingleElement && block.elementOffset == 0)
				|| (binding->element >= block.elementOffset
					&& (block.isReplacing || binding->element < block.elementOffset + block.elementCount));
			matches = groupMatches && elementMatches;
		}
		if (!matches)
			continue;
		if (binding->changed != nullptr)
			*binding->changed = 1;
		if (binding->changeMask != nullptr)
			*binding->changeMask = mask;
	}
}

} // namespace zem
