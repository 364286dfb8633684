/*
 * Records what a step did to audio parameters and writes it back for undo or redo. Each touched
 * group gets one row with its elements before and after the step; non-real values are indices into
 * the row's own item set, so the row does not depend on the storage's items later on. The before
 * state has to be captured first, because the after state goes only into a row that exists.
 * Applying turns the rows into replacing value blocks, gathered in one change list.
 */
#include "Audio/CAudioParamUndoData.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CNumberRounding.h"

#include <cstring>

namespace zem {

namespace {

bool sameFormat(const CAudioParamUndoRow& row, const CAudioParamStorage& storage)
{
	return row.elementSize == storage.elementSize && row.dataType == storage.dataType
		&& row.isSingleGroup == storage.isSingleGroup && row.isSingleElement == storage.isSingleElement;
}

// The group's elements (none when empty, unformatted or not held; ALL_GROUPS: the common row
// that groups not held read) into values, items cloned into the row's set. Returns their count.
std::int32_t takeElements(CAudioParamUndoRow& row, CBuffer<double>& values, std::int32_t group,
	const CAudioParamStorage& storage, bool isEmpty)
{
	const bool isCommon = group == ALL_GROUPS;
	const std::int32_t length = isCommon ? storage.getDefaultElementCount() : storage.getGroupLength(group);
	// The length is in elements, the arrays are in doubles: 3 elements of size 2 give n = 6, while
	// the count returned is 3.
	const std::int32_t count = !isEmpty && storage.isFormatSet ? length : 0;
	const std::int32_t n = count * storage.elementSize;
	values.reset(n);
	const double* source = isCommon ? storage.defaultElements.data() : storage.getGroupValues(group);
	// Without a source the array keeps its n slots but the count is 0; readers size their loops by
	// the count, so those slots stay unused.
	if (n == 0 || source == nullptr)
		return 0;
	// Reals are copied as they stand. Other types hold an item index in each double, and that
	// index means something only within its own set, so the item is copied and the new index
	// stored.
	if (storage.dataType == kParamDataReal)
		std::memcpy(values.data(), source, static_cast<std::size_t>(n) * sizeof(double));
	else
		for (std::int32_t i = 0; i < n; ++i)
			values[i] = row.dataSet.copyItem(storage.dataSet, roundToInt32(source[i]), storage.dataType);
	return count;
}

void releaseItems(CAudioParamUndoRow& row, const CBuffer<double>& values, std::int32_t count)
{
	// Reals own no items. For the rest this must run before the values are overwritten, as they
	// hold the indices of the items to release.
	if (row.dataType == kParamDataReal)
		return;
	for (std::int32_t i = 0; i < count * row.elementSize; ++i)
		row.dataSet.releaseItem(roundToInt32(values[i]));
}

} // namespace

void CAudioParamUndoData::captureBefore(
	const CString& paramName, std::int32_t group, const CAudioParamStorage& storage, bool isEmpty)
{
	CAudioParamUndoItem& item = changes.findOrInsert(paramName)->value;
	if (item.findRow(group) != nullptr)
		return;
	auto* row = zemNew<CAudioParamUndoRow>();
	row->group = group;
	// The format is fixed by the first capture; captureAfter compares against it and apply sends
	// it along with the values.
	row->elementSize = storage.elementSize;
	row->dataType = storage.dataType;
	row->isSingleGroup = storage.isSingleGroup;
	row->isSingleElement = storage.isSingleElement;
	row->beforeCount = takeElements(*row, row->beforeValues, group, storage, isEmpty);
	item.rows.add(row);
}

void CAudioParamUndoData::captureAfter(
	const CString& paramName, std::int32_t group, const CAudioParamStorage& storage, bool isEmpty)
{
	const CAudioParamUndoItem* item = changes.findValue(paramName);
	CAudioParamUndoRow* row = item != nullptr ? item->findRow(group) : nullptr;
	if (row == nullptr || !sameFormat(*row, storage))
		return;
	// Each capture replaces the one before, so the old clones are released while their indices are
	// still in afterValues.
	releaseItems(*row, row->afterValues, row->afterCount);
	row->afterCount = takeElements(*row, row->afterValues, group, storage, isEmpty);
}

bool CAudioParamUndoData::mergeAfter(const CAudioParamUndoData& later)
{
	if (later.changes.count() != changes.count())
		return false;
	// The first pass only compares, so a refusal leaves this step untouched. Rows are matched by
	// position, hence both steps must have recorded their groups in the same order.
	for (const auto& node : changes)
	{
		const CAudioParamUndoItem* other = later.changes.findValue(node.key);
		if (other == nullptr || other->rows.count() != node.value.rows.count())
			return false;
		for (int i = 0; i < node.value.rows.count(); ++i)
		{
			const CAudioParamUndoRow& a = *node.value.rows[i];
			const CAudioParamUndoRow& b = *other->rows[i];
			if (a.group != b.group || a.afterCount != b.afterCount || a.elementSize != b.elementSize
				|| a.dataType != b.dataType || a.isSingleGroup != b.isSingleGroup || a.isSingleElement != b.isSingleElement)
				return false;
		}
	}
	// The before-values stay: a step from 1 to 2 merged with one from 2 to 3 undoes to 1 and
	// redoes to 3. Gestures, label and merge key are not merged.
	for (auto& node : changes)
	{
		const CAudioParamUndoItem* other = later.changes.findValue(node.key);
		for (int i = 0; i < node.value.rows.count(); ++i)
		{
			CAudioParamUndoRow& row = *node.value.rows[i];
			const CAudioParamUndoRow& from = *other->rows[i];
			releaseItems(row, row.afterValues, row.afterCount);
			const std::int32_t n = from.afterCount * from.elementSize;
			row.afterValues.reset(n);
			for (std::int32_t k = 0; k < n; ++k)
				row.afterValues[k] = row.dataType == kParamDataReal
					? from.afterValues[k]
					: row.dataSet.copyItem(from.dataSet, roundToInt32(from.afterValues[k]), row.dataType);
		}
	}
	return true;
}

void CAudioParamUndoData::applyBefore(CAudioParamCollector& collector) const
{
	apply(collector, false);
}

void CAudioParamUndoData::applyAfter(CAudioParamCollector& collector) const
{
	apply(collector, true);
}

// One change list for the whole step, handed over at once: the audio thread never sees half a step.
void CAudioParamUndoData::apply(CAudioParamCollector& collector, bool after) const
{
	auto* list = zemNew<CAudioParamChangeList>();
	const CAudioParamApplyContext context{nullptr, list, false};
	for (const auto& node : changes)
	{
		CAudioParam* param = collector.getParam(node.key);
		for (const CAudioParamUndoRow* row : node.value.rows)
		{
			CAudioParamValueBlock block;
			block.group = row->group;
			block.elementOffset = 0;
			block.elementCount = after ? row->afterCount : row->beforeCount;
			// With offset 0 the group is cut or grown to exactly the recorded count: undoing a
			// change from 2 to 5 elements leaves 2.
			block.isReplacing = true;
			block.source = this;
			block.elementSize = row->elementSize;
			block.dataType = row->dataType;
			block.isSingleGroup = row->isSingleGroup;
			block.isSingleElement = row->isSingleElement;
			block.values = block.elementCount > 0 ? (after ? row->afterValues.data() : row->beforeValues.data()) : nullptr;
			block.dataSet = &row->dataSet;
			param->setValues(block, nullptr, context);
		}
	}
	collector.queueChanges(list);
	freeParamChangeList(list);
}

void CAudioParamUndoData::getGestureMaps(CArray<const CTreeMap<std::int64_t, CAudioParam*>*>& maps) const
{
	// The pointers lead into this step's own items, so they are valid only while the step and its
	// changes live.
	maps.clear();
	for (const auto& node : changes)
		maps.add(&node.value.gestures);
}

int CAudioParamUndoData::rowCount() const
{
	int rows = 0;
	for (const auto& node : changes)
		rows += node.value.rows.count();
	return rows;
}

CAudioParamUndoData* CAudioParamUndoData::clone() const
{
	auto* copy = zemNew<CAudioParamUndoData>();
	copy->label = label;
	copy->isMergeable = isMergeable;
	copy->mergeKey = mergeKey;
	for (const auto& node : changes)
	{
		CAudioParamUndoItem& item = copy->changes.findOrInsert(node.key)->value;
		item.gestures = node.value.gestures;
		for (const CAudioParamUndoRow* row : node.value.rows)
		{
			auto* rowCopy = zemNew<CAudioParamUndoRow>();
			rowCopy->group = row->group;
			rowCopy->elementSize = row->elementSize;
			rowCopy->dataType = row->dataType;
			rowCopy->isSingleGroup = row->isSingleGroup;
			rowCopy->isSingleElement = row->isSingleElement;
			rowCopy->beforeCount = row->beforeCount;
			rowCopy->afterCount = row->afterCount;
			rowCopy->beforeValues = row->beforeValues;
			rowCopy->afterValues = row->afterValues;
			// The value arrays were copied with their indices unchanged, so they need the whole
			// item set beside them, numbered as in the original row.
			rowCopy->dataSet.assign(row->dataSet);
			item.rows.add(rowCopy);
		}
	}
	return copy;
}

} // namespace zem
