/*
 * Builds change records that own a deep copy of a value block and folds later blocks into them.
 * For data types other than real, the doubles are item indexes into the record's own dataSet, so
 * an overwritten or cut element releases its item and a copied one clones the source's. A merge
 * works in element positions relative to the record's offset and is refused when it would leave
 * elements without a value.
 */
#include "Audio/CAudioParamChange.h"

#include "Core/CNumberRounding.h"

#include <cstring>

namespace zem {

CAudioParamChange* CAudioParamChange::create(CAudioParam* param, const CAudioParamValueBlock& block)
{
	auto* change = zemNew<CAudioParamChange>();
	change->param = param;
	change->block = block;
	// The copied pointers still refer to the caller's storage; the record gets its own so that it
	// can outlive the block.
	change->block.values = nullptr;
	change->block.dataSet = &change->dataSet;
	change->resizeElements(block.elementCount);
	change->copyElements(block, 0);
	return change;
}

void CAudioParamChange::destroy(CAudioParamChange* change)
{
	zemDelete(change);
}

void CAudioParamChange::resizeElements(std::int32_t count)
{
	const std::int32_t n = count * block.elementSize;
	valueBuffer.resize(n);
	// Resizing may move the buffer, so the pointer is taken anew each time.
	block.values = n > 0 ? valueBuffer.data() : nullptr;
}

void CAudioParamChange::releaseElements(std::int32_t from, std::int32_t to)
{
	if (!holdsItems())
		return;
	for (std::int32_t i = from * block.elementSize; i < to * block.elementSize; ++i)
		dataSet.releaseItem(roundToInt32(valueBuffer[i]));
}

void CAudioParamChange::copyElements(const CAudioParamValueBlock& source, std::int32_t at)
{
	const std::int32_t n = source.elementCount * block.elementSize;
	if (n <= 0 || source.values == nullptr)
		return;
	double* target = valueBuffer.data() + static_cast<std::int64_t>(at) * block.elementSize;
	if (!holdsItems())
	{
		std::memmove(target, source.values, static_cast<std::size_t>(n) * sizeof(double));
		return;
	}
	static const CAudioParamData noItems{};
	const CAudioParamData& from = source.dataSet != nullptr ? *source.dataSet : noItems;
	for (std::int32_t i = 0; i < n; ++i)
		target[i] = dataSet.copyItem(from, roundToInt32(source.values[i]), block.dataType);
}

bool CAudioParamChange::merge(const CAudioParamValueBlock& later)
{
	CAudioParamValueBlock& mine = block;
	if (later.elementSize != mine.elementSize || later.dataType != mine.dataType
		|| later.isSingleGroup != mine.isSingleGroup || later.isSingleElement != mine.isSingleElement
		|| later.group != mine.group || later.group == ALL_GROUPS)
		return false;
	if (later.elementOffset > mine.elementOffset)
	{
		// With elements 2 to 4 held, a block at 5 just touches and merges; one at 6 would leave 5
		// undefined.
		if (later.elementOffset > mine.elementOffset + mine.elementCount)
			return false; // a gap
		const std::int32_t d = later.elementOffset - mine.elementOffset;
		const std::int32_t end = d + later.elementCount;
		const std::int32_t oldCount = mine.elementCount;
		// Released before copyElements overwrites the indexes. Held 0 to 3 and a later block of 4
		// at 2 give d = 2 and end = 6: items 2 and 3 go, then the record grows to 6.
		releaseElements(d, end < oldCount ? end : oldCount);
		if (end > oldCount)
		{
			resizeElements(end);
			mine.elementCount = end;
		}
		copyElements(later, d);
		if (later.isReplacing)
		{
			// Elements past the new end are cut off: their items go too.
			releaseElements(end, oldCount);
			resizeElements(end);
			mine.elementCount = end;
			mine.isReplacing = true;
		}
		return true;
	}
	// The later block starts at or before this record and ends the group at its own end, so
	// nothing held here survives, even across a gap.
	if (later.isReplacing)
	{
		releaseElements(0, mine.elementCount);
		resizeElements(later.elementCount);
		mine.elementOffset = later.elementOffset;
		mine.elementCount = later.elementCount;
		mine.isReplacing = true;
		copyElements(later, 0);
		return true;
	}
	if (later.elementOffset + later.elementCount < mine.elementOffset)
		return false; // a gap
	const std::int32_t shift = mine.elementOffset - later.elementOffset;
	const std::int32_t end = mine.elementOffset + mine.elementCount - later.elementOffset;
	// Held 2 to 4 and later 0 to 2 give shift = 2, end = 5, keptFrom = 1 and kept = 2: the old
	// element 2 is released, and 3 and 4 move behind the later three.
	if (end > later.elementCount)
	{
		// The later elements, then this record's elements past them.
		const std::int32_t keptFrom = later.elementCount - shift;
		const std::int32_t kept = mine.elementCount - keptFrom;
		releaseElements(0, keptFrom);
		CBuffer<double> values;
		values.resize(end * mine.elementSize);
		// Kept indexes move without cloning, since their items stay in this record's dataSet.
		std::memcpy(values.data() + static_cast<std::int64_t>(later.elementCount) * mine.elementSize,
			valueBuffer.data() + static_cast<std::int64_t>(keptFrom) * mine.elementSize,
			static_cast<std::size_t>(kept) * mine.elementSize * sizeof(double));
		valueBuffer = std::move(values);
		block.values = valueBuffer.data();
		mine.elementCount = end;
		copyElements(later, 0);
	}
	else
	{
		releaseElements(0, mine.elementCount);
		resizeElements(later.elementCount);
		mine.elementCount = later.elementCount;
		copyElements(later, 0);
	}
	mine.elementOffset = later.elementOffset;
	return true;
}

} // namespace zem
