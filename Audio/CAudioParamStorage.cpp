/*
 * Stores a parameter's values as one array of doubles per group, each element taking elementSize
 * doubles. For string and raw types a double is the number of an item in dataSet, so arrays and
 * set have to change together. What a group does not hold is read from a common default row.
 * Writes arrive as value blocks through setValues or takeValues, which check them first; load
 * reads aside and then swaps the groups in. The format has to be set, for instance by reset,
 * before load or a write to a single group.
 */
#include "Audio/CAudioParamStorage.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBuffer.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CNumberRounding.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamStorage");

namespace {

// The first number in saved data. load refuses any other, so a changed layout needs a new number.
constexpr std::int32_t kStorageVersion = 1;
// Values are read through this much stack at a time.
constexpr std::int32_t kReadChunkBytes = 4096;
// Largest single write; stored arrays can exceed what one int32 count says.
constexpr std::int64_t kWriteChunkBytes = 1 << 30;

// Source for item copies when a block brings no data set of its own.
const CAudioParamData emptyDataSet{};

template <typename T>
void swapBuffers(CBuffer<T>& a, CBuffer<T>& b) noexcept
{
	CBuffer<T> held(std::move(a));
	a = std::move(b);
	b = std::move(held);
}

CErrorChain* badCount(const char* what, std::int64_t value)
{
	return ZEM_ERROR(nullptr, "@zemstr_CAudioParamStorage_load_BadCount Invalid %1 %2 in the data set.", what,
		CString::fromInt64(value));
}

// Fails when a stream that knows its size holds fewer than bytes.
CErrorChain* checkBytesLeft(CInputStream& stream, std::int64_t bytes)
{
	std::int64_t left = 0;
	if (stream.bytesLeft(&left) && bytes > left)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamStorage_load_BeyondEnd The data set claims %1 bytes but only %2 are left.",
			CString::fromInt64(bytes), CString::fromInt64(left));
	return nullptr;
}

// count values of 8-byte doubles, or of int32 item indices stored as doubles, into a pooled
// array that grows as bytes arrive (a stream of unknown size cannot make a damaged count
// allocate). Checked against the bytes left first.
CErrorChain* readValueArray(CInputStream& stream, std::int64_t count, bool asIndices, double*& array)
{
	// A stored index takes 4 bytes and a stored double 8, but in memory both become 8-byte
	// doubles.
	const std::int64_t width = asIndices ? 4 : 8;
	// This bound keeps count * width, and count * 8 further down, from overflowing 64 bits.
	if (count > INT64_MAX / 16)
		return badCount("value count", count);
	if (CErrorChain* error = checkBytesLeft(stream, count * width))
		return ZEM_PASS_UP(error);
	std::uint8_t chunk[kReadChunkBytes];
	std::int64_t done = 0;
	while (done < count)
	{
		const std::int64_t n = count - done < kReadChunkBytes / width ? count - done : kReadChunkBytes / width;
		if (CErrorChain* error = stream.read(chunk, static_cast<std::int32_t>(n * width)))
			return ZEM_PASS_UP(error);
		const auto needed = static_cast<std::size_t>((done + n) * 8);
		if (array == nullptr || CZemMemAllocator::capacity(array) < needed)
		{
			// Doubles the array, but not beyond the final size and not below what this chunk
			// needs. For 2000 doubles (16000 bytes) and exact capacities the sizes are 4096, 8192
			// and then 16000 in place of 16384. After a read error the partly filled array stays
			// with the caller, who must free it.
			std::size_t grown = array == nullptr ? 0 : CZemMemAllocator::capacity(array) * 2;
			const std::size_t total = static_cast<std::size_t>(count * 8);
			grown = grown < needed ? needed : (grown > total ? total : grown);
			array = static_cast<double*>(CZemMemAllocator::reallocate(array, grown));
		}
		if (asIndices)
		{
			for (std::int64_t i = 0; i < n; ++i)
			{
				std::int32_t index = 0;
				std::memcpy(&index, chunk + i * 4, 4);
				array[done + i] = index;
			}
		}
		else
		{
			std::memcpy(array + done, chunk, static_cast<std::size_t>(n * 8));
		}
		done += n;
	}
	return nullptr;
}

// The stream takes an int32 byte count, so large arrays go out in pieces: 150 million doubles,
// 1200000000 bytes, make one full piece of 1073741824 and one of 126258176.
CErrorChain* writeDoubles(COutputStream& stream, const double* values, std::int64_t count)
{
	const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
	std::int64_t left = count * 8;
	while (left > 0)
	{
		const std::int64_t n = left < kWriteChunkBytes ? left : kWriteChunkBytes;
		if (CErrorChain* error = stream.write(bytes, static_cast<std::int32_t>(n)))
			return ZEM_PASS_UP(error);
		bytes += n;
		left -= n;
	}
	return nullptr;
}

// The four bytes go out as they lie in memory, so the data has the machine's own byte order;
// readStorageInt mirrors this.
CErrorChain* writeStorageInt(COutputStream& stream, std::int32_t value)
{
	return stream.write(&value, 4);
}

CErrorChain* readStorageInt(CInputStream& stream, std::int32_t& value)
{
	return stream.read(&value, 4);
}

} // namespace

CAudioParamStorage::~CAudioParamStorage()
{
	clear();
}

const CAudioParamStorage& CAudioParamStorage::emptyStorage()
{
	static const CAudioParamStorage storage{};
	return storage;
}

// Clearing comes first, because releasing the old groups still goes by the old data type and
// element size.
void CAudioParamStorage::reset(std::int32_t newElementSize, std::int32_t newDataType, bool singleGroup, bool singleElement)
{
	clear();
	elementSize = newElementSize;
	dataType = newDataType;
	isSingleGroup = singleGroup;
	isSingleElement = singleElement;
	isFormatSet = true;
}

// Groups are released while dataSet still holds their items. The default row's items are not
// released one by one, as the whole set is cleared. The format stays.
void CAudioParamStorage::clear()
{
	setGroupCount(0);
	dataSet.clear();
	defaultElements.reset(0);
}

// n counts doubles, not elements; null or negative input leaves an empty row. Items are copied
// into dataSet before the old row's items are released, so values taken from that very row can
// still be read.
void CAudioParamStorage::setDefaultElements(const double* values, std::int32_t n, const CAudioParamData* source)
{
	if (n < 0 || values == nullptr)
		n = 0;
	// Built aside first: the values may be this storage's own defaults or items.
	CBuffer<double> elements;
	elements.resize(n);
	if (holdsItems())
	{
		const CAudioParamData& from = source != nullptr ? *source : emptyDataSet;
		for (std::int32_t i = 0; i < n; ++i)
			elements[i] = dataSet.copyItem(from, roundToInt32(values[i]), dataType);
		releaseItems(defaultElements.data(), defaultElements.size());
	}
	else if (n > 0)
	{
		std::memcpy(elements.data(), values, static_cast<std::size_t>(n) * sizeof(double));
	}
	defaultElements = std::move(elements);
}

// Makes group 0 the default row, or empties the row when no group is held. Three elements of size
// 2 give n = 6.
void CAudioParamStorage::updateDefaults()
{
	if (groupCount == 0)
	{
		setDefaultElements(nullptr, 0, nullptr);
		return;
	}
	const std::int64_t n = static_cast<std::int64_t>(groupLengths[0]) * elementSize;
	setDefaultElements(groupValues[0], n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n), &dataSet);
}

// Growing adds groups of length 0 without an array, which read as defaults until written.
// Shrinking releases a group's items before freeing its array, since the item numbers are in that
// array.
void CAudioParamStorage::setGroupCount(std::int32_t n)
{
	if (n < 0)
		n = 0;
	if (n > groupCount)
	{
		if (groupValues.size() < n)
			groupValues.resize(n);
		if (groupLengths.size() < n)
			groupLengths.resize(n);
		for (std::int32_t g = groupCount; g < n; ++g)
		{
			groupValues[g] = nullptr;
			groupLengths[g] = 0;
		}
	}
	for (std::int32_t g = groupCount - 1; g >= n; --g)
	{
		if (holdsItems())
			releaseItems(groupValues[g], static_cast<std::int64_t>(groupLengths[g]) * elementSize);
		if (groupValues[g] != nullptr)
			CZemMemAllocator::free(groupValues[g]);
		groupValues[g] = nullptr;
		groupLengths[g] = 0;
	}
	groupCount = n;
}

// All four fields must agree; another element size or type would give the same doubles a different
// meaning.
bool CAudioParamStorage::hasFormatOf(const CAudioParamValueBlock& block) const
{
	return block.elementSize == elementSize && block.dataType == dataType && block.isSingleGroup == isSingleGroup
		&& block.isSingleElement == isSingleElement;
}

void CAudioParamStorage::setBlockFormat(CAudioParamValueBlock& block) const
{
	block.elementSize = elementSize;
	block.dataType = dataType;
	block.isSingleGroup = isSingleGroup;
	block.isSingleElement = isSingleElement;
}

// A block that names memory this storage can safely write: anything else is dropped, so a
// damaged message can never write before an array or past one.
bool CAudioParamStorage::isWritable(const CAudioParamValueBlock& block) const
{
	if (block.elementOffset < 0 || block.elementCount < 0 || block.elementSize < 1)
		return false;
	if (block.dataType < kParamDataReal || block.dataType > kParamDataRaw)
		return false;
	if (block.elementCount > 0 && block.values == nullptr)
		return false;
	// Bounds the block's end in doubles and not just in elements, dividing so that nothing
	// overflows. With elementSize 2, offset plus count may reach 1073741823.
	return static_cast<std::int64_t>(block.elementOffset) + block.elementCount <= INT32_MAX / block.elementSize;
}

// A block that cannot be used is dropped without a report. One for all groups brings its own
// format, so it is handled before the format test; one for a single group needs a format that is
// set and equal to its own.
void CAudioParamStorage::setValues(const CAudioParamValueBlock& block)
{
	if (!isWritable(block))
		return;
	if (block.group == ALL_GROUPS)
	{
		writeAllGroups(block);
		return;
	}
	if (!isFormatSet || !hasFormatOf(block) || block.group < 0)
		return;
	const double* own = getGroupValues(block.group);
	const std::int64_t ownCount = static_cast<std::int64_t>(getGroupLength(block.group)) * elementSize;
	// True if the block points into the group it is about to change. Growing can move that array,
	// which would leave block.values pointing at freed memory.
	const bool valuesAreOwn = own != nullptr && block.values >= own && block.values < own + ownCount;
	if (block.dataSet == &dataSet || valuesAreOwn)
	{
		// Items or values of this very storage: take a copy first, the write releases and moves them.
		CAudioParamValueBuffer copy;
		const std::int32_t n = block.elementCount * block.elementSize;
		copy.values.resize(n);
		if (n > 0)
			std::memcpy(copy.values.data(), block.values, static_cast<std::size_t>(n) * sizeof(double));
		if (holdsItems())
			for (std::int32_t i = 0; i < n; ++i)
				copy.values[i] = copy.dataSet.copyItem(dataSet, roundToInt32(block.values[i]), dataType);
		CAudioParamValueBlock copied = block;
		copied.values = copy.values.data();
		copied.dataSet = &copy.dataSet;
		writeGroup(copied);
		return;
	}
	writeGroup(block);
}

// Afterwards the block's values are the default row as well, so groups that are not held read them
// too. The format becomes the block's, and the old content is freed together with fresh.
void CAudioParamStorage::writeAllGroups(const CAudioParamValueBlock& block)
{
	// Built aside and swapped in, so the block may point into this storage.
	CAudioParamStorage fresh;
	fresh.reset(block.elementSize, block.dataType, block.isSingleGroup, block.isSingleElement);
	fresh.setDefaultElements(block.values, block.elementCount * block.elementSize, block.dataSet);
	CAudioParamValueBlock first = block;
	first.group = 0;
	fresh.writeGroup(first);
	swap(fresh);
}

// For a single group of items this moves the items out of the block's set where setValues would
// copy them, and the replaced ones go into the same set, so the caller decides when they are
// freed. Plain numbers, a foreign set or a differing format fall back to setValues.
void CAudioParamStorage::takeValues(const CAudioParamValueBlock& block, CAudioParamData& items)
{
	if (!holdsItems() || block.dataSet != &items || !isWritable(block) || !isFormatSet || !hasFormatOf(block)
		|| block.group < 0)
	{
		setValues(block);
		return;
	}
	if (block.group == ALL_GROUPS)
		takeAllGroups(block, items);
	else
		writeGroup(block, &items);
}

// Every item held (groups and common row) moves out into the block's set, then the block's items
// move in as the common row: a group not held reads it, so all groups read the block's values
// with each item held once.
void CAudioParamStorage::takeAllGroups(const CAudioParamValueBlock& block, CAudioParamData& items)
{
	for (std::int32_t g = 0; g < groupCount; ++g)
		for (std::int64_t i = 0; i < static_cast<std::int64_t>(groupLengths[g]) * elementSize; ++i)
			dataSet.handItemTo(roundToInt32(groupValues[g][i]), items);
	for (std::int32_t i = 0; i < defaultElements.size(); ++i)
		dataSet.handItemTo(roundToInt32(defaultElements[i]), items);
	setGroupCount(0);
	const std::int32_t n = block.values != nullptr ? block.elementCount * elementSize : 0;
	defaultElements.resize(n);
	for (std::int32_t i = 0; i < n; ++i)
		defaultElements[i] = dataSet.takeItem(items, roundToInt32(block.values[i]), dataType);
}

// Expects a block that passed isWritable. The order is fixed: fill any gap, let go of the items
// being replaced, grow, then write. handOver is the set that new items come from and old ones go
// to; without it, items are copied in and released.
void CAudioParamStorage::writeGroup(const CAudioParamValueBlock& block, CAudioParamData* handOver)
{
	const std::int32_t g = block.group;
	if (g >= groupCount)
		setGroupCount(g + 1);
	const std::int32_t offset = block.elementOffset;
	const std::int32_t end = offset + block.elementCount;
	std::int32_t length = groupLengths[g];
	// A write that starts past the end first fills the gap with defaults: at length 2 and offset 5
	// these are elements 2 to 4. The length is raised only once they hold valid values.
	if (length < offset)
	{
		growGroup(g, offset);
		fillDefaults(g, length, offset);
		length = offset;
		groupLengths[g] = offset;
	}
	if (holdsItems())
	{
		// Only elements that exist can be let go. With offset 2, count 3 and length 8 these are
		// elements 2 to 4, or 2 to 7 when replacing; with length 4 they are 2 and 3.
		const std::int32_t releaseEnd = block.isReplacing || length < end ? length : end;
		const double* released = groupValues[g] + offset;
		if (handOver != nullptr)
			for (std::int64_t i = 0; i < static_cast<std::int64_t>(releaseEnd - offset) * elementSize; ++i)
				dataSet.handItemTo(roundToInt32(released[i]), *handOver);
		else
			releaseItems(released, static_cast<std::int64_t>(releaseEnd - offset) * elementSize);
	}
	if (length < end)
	{
		growGroup(g, end);
		groupLengths[g] = end;
	}
	else if (block.isReplacing)
	{
		// Replacing cuts the group at the block's end; otherwise the elements behind the block
		// stay.
		groupLengths[g] = end;
	}
	// Worked out after growGroup, which may have moved the array.
	double* target = groupValues[g] + static_cast<std::int64_t>(offset) * elementSize;
	const std::int32_t n = block.elementCount * elementSize;
	if (!holdsItems())
	{
		if (n > 0)
			std::memcpy(target, block.values, static_cast<std::size_t>(n) * sizeof(double));
		return;
	}
	if (handOver != nullptr)
	{
		for (std::int32_t i = 0; i < n; ++i)
			target[i] = dataSet.takeItem(*handOver, roundToInt32(block.values[i]), dataType);
		return;
	}
	const CAudioParamData& from = block.dataSet != nullptr ? *block.dataSet : emptyDataSet;
	for (std::int32_t i = 0; i < n; ++i)
		target[i] = dataSet.copyItem(from, roundToInt32(block.values[i]), dataType);
}

// Only makes room: existing values are kept, new doubles are not initialised, and groupLengths is
// left to the caller. An empty group may keep a null array.
void CAudioParamStorage::growGroup(std::int32_t group, std::int32_t elements)
{
	const auto bytes = static_cast<std::size_t>(elements) * static_cast<std::size_t>(elementSize) * sizeof(double);
	double*& values = groupValues[group];
	if (bytes == 0 || (values != nullptr && CZemMemAllocator::capacity(values) >= bytes))
		return;
	values = static_cast<double*>(CZemMemAllocator::reallocate(values, bytes));
}

// Each element gets its own copy of the default item and not the same number, because items are
// released element by element.
void CAudioParamStorage::fillDefaults(std::int32_t group, std::int32_t from, std::int32_t to)
{
	double* values = groupValues[group];
	for (std::int32_t e = from; e < to; ++e)
	{
		double* target = values + static_cast<std::int64_t>(e) * elementSize;
		const double* source = defaultElementAt(e);
		if (holdsItems())
			*target = dataSet.copyItem(dataSet, source != nullptr ? roundToInt32(*source) : 0, dataType);
		else if (source != nullptr)
			std::memcpy(target, source, static_cast<std::size_t>(elementSize) * sizeof(double));
		else
			std::memset(target, 0, static_cast<std::size_t>(elementSize) * sizeof(double));
	}
}

// The old numbers stay in the array, so the caller has to overwrite or drop them afterwards.
void CAudioParamStorage::releaseItems(const double* values, std::int64_t count)
{
	for (std::int64_t i = 0; i < count; ++i)
		dataSet.releaseItem(roundToInt32(values[i]));
}

// An element beyond the row reads element 0: with two defaults, element 5 gives the first one. The
// result is null if the row is empty.
const double* CAudioParamStorage::defaultElementAt(std::int32_t element) const
{
	const std::int32_t count = getDefaultElementCount();
	if (count == 0)
		return nullptr;
	const std::int32_t j = element >= 0 && element < count ? element : 0;
	return defaultElements.data() + static_cast<std::int64_t>(j) * elementSize;
}

// Single-group and single-element storages read index 0 whatever is asked. Elements that a held
// group lacks also come from the default row, so null is possible only when that row is empty. A
// later write may move the array, so the pointer must not be kept across one.
const double* CAudioParamStorage::getElement(std::int32_t group, std::int32_t element) const
{
	if (isSingleGroup)
		group = 0;
	if (isSingleElement)
		element = 0;
	if (group >= 0 && group < groupCount && element >= 0 && element < groupLengths[group])
		return groupValues[group] + static_cast<std::int64_t>(element) * elementSize;
	return defaultElementAt(element);
}

// The arrays and dataSet have to go together, since the item numbers in one refer to the other.
void CAudioParamStorage::swap(CAudioParamStorage& other) noexcept
{
	std::swap(elementSize, other.elementSize);
	std::swap(dataType, other.dataType);
	std::swap(isSingleGroup, other.isSingleGroup);
	std::swap(isSingleElement, other.isSingleElement);
	dataSet.swap(other.dataSet);
	swapBuffers(groupValues, other.groupValues);
	swapBuffers(groupLengths, other.groupLengths);
	std::swap(groupCount, other.groupCount);
	std::swap(isFormatSet, other.isFormatSet);
	swapBuffers(defaultElements, other.defaultElements);
}

// Reads text such as "1 2,3 4;5 6": ';' parts groups, ',' parts elements and, from element size 2
// on, a space parts components. At size 2 this gives group 0 the elements (1, 2) and (3, 4) and
// group 1 the element (5, 6). Groups already held are not cleared, so the storage should be empty
// before; after an error the groups read so far remain.
CErrorChain* CAudioParamStorage::parseDefValues(const CString& text, const CAudioParamInfo& info)
{
	elementSize = info.elementSize;
	dataType = info.dataType;
	isSingleGroup = info.isSingleGroup;
	isSingleElement = info.isSingleElement;
	isFormatSet = true;
	std::int32_t g = 0;
	std::int32_t e = 0;
	std::int32_t c = 0;
	std::int32_t start = 0;
	const std::int32_t length = text.length();
	for (std::int32_t pos = 0; pos <= length; ++pos)
	{
		const bool atEnd = pos == length;
		// The end counts as a closing ';', so the last token takes the same path. Empty text is
		// therefore one empty token, and a trailing ';' adds an empty token for one more group.
		const char32_t ch = atEnd ? U';' : text.charAt(pos);
		// At element size 1 a space belongs to the token, so a string default may contain spaces.
		if (ch != U';' && ch != U',' && !(ch == U' ' && elementSize >= 2))
			continue;
		if (CErrorChain* error = storeParsedToken(text.substring(start, pos - start), info, g, e, c))
			return ZEM_PASS_UP(error);
		// c is the component just stored: "1" at element size 2 stops here with c = 0 where 1 is
		// needed.
		if (ch != U' ' && c != elementSize - 1)
			return ZEM_ERROR(nullptr,
				"@zemstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos %1.",
				CString::fromInt(pos));
		if (atEnd)
			break;
		if (ch == U';')
		{
			++g;
			e = 0;
			c = 0;
		}
		else if (ch == U',')
		{
			++e;
			c = 0;
		}
		else
		{
			++c;
		}
		start = pos + 1;
	}
	updateDefaults();
	return nullptr;
}

// A string goes into dataSet and yields its item number, raw data gets an empty item whatever the
// token says, and a number goes through its component's converter. One component too many fails,
// as "1 2 3" does at element size 2.
CErrorChain* CAudioParamStorage::storeParsedToken(
	const CString& token, const CAudioParamInfo& info, std::int32_t group, std::int32_t element, std::int32_t component)
{
	double value = 0.0;
	bool ok = component < elementSize;
	if (ok && dataType == kParamDataString)
		value = dataSet.addString(token);
	else if (ok && dataType == kParamDataRaw)
		value = dataSet.addEmptyRaw();
	else if (ok)
	{
		const CAudioParamConverter* converter = component < info.converters.count() ? info.converters[component] : nullptr;
		ok = converter != nullptr;
		if (ok)
			value = converter->textToValue(info, component, token, &ok);
	}
	if (!ok)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
	// Tokens arrive in order, so a new group or element is at most one past the end.
	if (group == groupCount)
		setGroupCount(group + 1);
	if (element == groupLengths[group])
	{
		growGroup(group, element + 1);
		// The whole element is zeroed with its first component, since the others follow in later
		// calls.
		std::memset(groupValues[group] + static_cast<std::int64_t>(element) * elementSize, 0,
			static_cast<std::size_t>(elementSize) * sizeof(double));
		groupLengths[group] = element + 1;
	}
	groupValues[group][static_cast<std::int64_t>(element) * elementSize + component] = value;
	return nullptr;
}

// Works on held groups, not on the default row, and on components that have both a minimum and a
// maximum. The ends may be given in reverse: 1 and 0 become low 0 and high 1. NaN compares false
// with both ends, so it has its own case and becomes the minValues entry.
void CAudioParamStorage::clampToRange(const CAudioParamInfo& info)
{
	const std::int32_t components =
		elementSize < info.minValues.count() && elementSize < info.maxValues.count() ? elementSize
		: info.minValues.count() < info.maxValues.count()                             ? info.minValues.count()
																					  : info.maxValues.count();
	for (std::int32_t g = 0; g < groupCount; ++g)
	{
		for (std::int32_t e = 0; e < groupLengths[g]; ++e)
		{
			double* element = groupValues[g] + static_cast<std::int64_t>(e) * elementSize;
			for (std::int32_t j = 0; j < components; ++j)
			{
				const double first = info.minValues[j];
				const double low = first <= info.maxValues[j] ? first : info.maxValues[j];
				const double high = first <= info.maxValues[j] ? info.maxValues[j] : first;
				double& v = element[j];
				if (std::isnan(v))
					v = first;
				else if (v < low)
					v = low;
				else if (v > high)
					v = high;
			}
		}
	}
}

// Returns the first violation found and changes nothing. Group numbers in the messages count from
// 0.
CErrorChain* CAudioParamStorage::checkAgainst(const CAudioParamInfo& info, std::int32_t maxGroups, std::int32_t maxElements) const
{
	const std::int32_t groupLimit = info.isSingleGroup ? 1 : maxGroups;
	if (groupCount > groupLimit)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamStorage_check_Groups %1 groups where at most %2 are possible.",
			CString::fromInt(groupCount), CString::fromInt(groupLimit));
	const std::int32_t elementLimit = info.isSingleElement ? 1 : maxElements;
	for (std::int32_t g = 0; g < groupCount; ++g)
		if (groupLengths[g] > elementLimit)
			return ZEM_ERROR(nullptr, "@zemstr_CAudioParamStorage_check_Elements %1 elements in group %2 where at most %3 are possible.",
				CString::fromInt(groupLengths[g]), CString::fromInt(g), CString::fromInt(elementLimit));
	// Item numbers have no range, so for strings and raw data the counts are the whole check.
	if (holdsItems())
		return nullptr;
	const std::int32_t ranged = std::min({elementSize, info.minValues.count(), info.maxValues.count()});
	for (std::int32_t g = 0; g < groupCount; ++g)
		for (std::int64_t i = 0; i < static_cast<std::int64_t>(groupLengths[g]) * elementSize; ++i)
		{
			const double v = groupValues[g][i];
			// i runs over doubles: at element size 3, i = 7 is component 1 of element 2.
			const auto component = static_cast<std::int32_t>(i % elementSize);
			bool inRange = std::isfinite(v);
			if (inRange && component < ranged)
			{
				// Earlier versions stored a knob or host value at an end of its range as the
				// converter's mapping gave it, which can be a rounding hair past the end: such a
				// value is accepted (the load clamps it onto the end).
				const double low = std::min(info.minValues[component], info.maxValues[component]);
				const double high = std::max(info.minValues[component], info.maxValues[component]);
				// The tolerance grows with the width of the range: from -10 to 30 it is 40 *
				// kRangeRoundingHair on each side.
				const double hair = (high - low) * kRangeRoundingHair;
				inRange = v >= low - hair && v <= high + hair;
			}
			if (!inRange)
				return ZEM_ERROR(nullptr, "@zemstr_CAudioParamStorage_check_Value Value %1 of group %2 is not finite or out of range.",
					CString::fromInt64(i / elementSize), CString::fromInt(g));
		}
	return nullptr;
}

// A negative group saves all held groups; otherwise the one asked for is written as the only
// group. Real values follow as a length and its doubles for each group, while items have a layout
// of their own.
CErrorChain* CAudioParamStorage::save(COutputStream& stream, std::int32_t group) const
{
	const bool all = group < 0;
	const std::int32_t count = all ? groupCount : 1;
	const std::int32_t header[4] = {kStorageVersion, elementSize, dataType, count};
	if (CErrorChain* error = stream.write(header, sizeof(header)))
		return ZEM_PASS_UP(error);
	if (holdsItems())
		return ZEM_PASS_UP(saveItemGroups(stream, all ? 0 : group, count));
	for (std::int32_t g = all ? 0 : group; g < (all ? groupCount : group + 1); ++g)
	{
		// A group the storage does not hold is saved as what it reads: its default elements.
		const bool held = g < groupCount;
		const std::int32_t length = held ? groupLengths[g] : getDefaultElementCount();
		const double* values = held ? groupValues[g] : defaultElements.data();
		if (CErrorChain* error = writeStorageInt(stream, length))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = writeDoubles(stream, values, static_cast<std::int64_t>(length) * elementSize))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

CErrorChain* CAudioParamStorage::saveItemGroups(COutputStream& stream, std::int32_t first, std::int32_t count) const
{
	// The items are renumbered 1..n in group and element order; the records wait in memory
	// until the fresh data set holding them is written.
	CAudioParamData fresh;
	CWriteSeqBuffer records;
	for (std::int32_t g = first; g < first + count; ++g)
	{
		const bool held = g < groupCount;
		const std::int32_t length = held ? groupLengths[g] : getDefaultElementCount();
		const double* values = held ? groupValues[g] : defaultElements.data();
		// These writes go to memory, so an error is logged and not returned.
		CErrorChain::logAndRelease(writeStorageInt(records, length));
		for (std::int64_t i = 0; i < static_cast<std::int64_t>(length) * elementSize; ++i)
			CErrorChain::logAndRelease(writeStorageInt(records, fresh.copyItem(dataSet, roundToInt32(values[i]), dataType)));
	}
	// The set goes out before the records, because load reads the items first and their numbers
	// afterwards.
	if (CErrorChain* error = fresh.save(stream))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(records.writeTo(stream));
}

// The expected format must be set beforehand. An error leaves the storage as it was, since groups
// and items stay in locals until adoptGroups. The default row is not part of the data and keeps
// its values.
CErrorChain* CAudioParamStorage::load(CInputStream& stream)
{
	std::int32_t header[3] = {0, 0, 0};
	// Read on its own, so nothing behind it is interpreted under an unknown layout.
	if (CErrorChain* error = readStorageInt(stream, header[0]))
		return ZEM_PASS_UP(error);
	if (header[0] != kStorageVersion)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
			CString::fromInt(header[0]));
	if (CErrorChain* error = stream.read(header + 1, 8))
		return ZEM_PASS_UP(error);
	if (header[1] != elementSize || header[2] != dataType)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: "
			"esize=%3, dtype=%4).",
			CString::fromInt(header[1]), CString::fromInt(header[2]), CString::fromInt(elementSize),
			CString::fromInt(dataType));
	if (elementSize < 1)
		return badCount("element size", elementSize);
	std::int32_t count = 0;
	if (CErrorChain* error = readStorageInt(stream, count))
		return ZEM_PASS_UP(error);
	if (count < 0 || count > kMaxGroupCount)
		return badCount("group count", count);
	// Read aside and taken over only when everything was read.
	CAudioParamStorage loaded;
	loaded.reset(elementSize, dataType, isSingleGroup, isSingleElement);
	CAudioParamData items;
	if (holdsItems())
	{
		if (CErrorChain* error = items.load(stream))
			return ZEM_PASS_UP(error);
	}
	if (CErrorChain* error = loaded.loadGroups(stream, count, holdsItems() ? &items : nullptr))
		return ZEM_PASS_UP(error);
	adoptGroups(loaded, items);
	return nullptr;
}

// getElement maps every group of a single-group storage to 0, so later groups cannot be reached;
// of 4 loaded groups, 1 is kept.
void CAudioParamStorage::dropUnreadGroups()
{
	if (isSingleGroup && groupCount > 1)
		setGroupCount(1);
}

CErrorChain* CAudioParamStorage::loadGroups(CInputStream& stream, std::int32_t count, const CAudioParamData* items)
{
	setGroupCount(count);
	for (std::int32_t g = 0; g < count; ++g)
	{
		std::int32_t length = 0;
		if (CErrorChain* error = readStorageInt(stream, length))
			return ZEM_PASS_UP(error);
		if (length < 0)
			return badCount("element count", length);
		// Item indices stay those of the stream's set until the storage takes them over.
		if (CErrorChain* error = readValueArray(
				stream, static_cast<std::int64_t>(length) * elementSize, items != nullptr, groupValues[g]))
			return ZEM_PASS_UP(error);
		// Set only once the array is complete. If reading fails, the group keeps length 0 and its
		// partial array is freed with the storage.
		groupLengths[g] = length;
	}
	return nullptr;
}

// Numbers from the stream refer to items, so each item is copied into dataSet and its number
// replaced by the new one before the arrays are swapped in.
void CAudioParamStorage::adoptGroups(CAudioParamStorage& loaded, const CAudioParamData& items)
{
	if (holdsItems())
	{
		for (std::int32_t g = 0; g < loaded.groupCount; ++g)
		{
			double* values = loaded.groupValues[g];
			for (std::int64_t i = 0; i < static_cast<std::int64_t>(loaded.groupLengths[g]) * elementSize; ++i)
				values[i] = dataSet.copyItem(items, roundToInt32(values[i]), dataType);
		}
		for (std::int32_t g = 0; g < groupCount; ++g)
			releaseItems(groupValues[g], static_cast<std::int64_t>(groupLengths[g]) * elementSize);
	}
	// The old groups leave with the loaded storage; its data set is empty, so nothing of ours
	// is released twice.
	swapBuffers(groupValues, loaded.groupValues);
	swapBuffers(groupLengths, loaded.groupLengths);
	std::swap(groupCount, loaded.groupCount);
}

// Writes one change in the form readParamValues expects. Item numbers come before their set here,
// the reverse of save.
CErrorChain* writeParamValues(const CAudioParamValueBlock& block, COutputStream& stream)
{
	const std::int32_t header[8] = {block.group, block.elementOffset, block.elementCount, block.isReplacing ? 1 : 0,
		block.elementSize, block.dataType, block.isSingleGroup ? 1 : 0, block.isSingleElement ? 1 : 0};
	if (CErrorChain* error = stream.write(header, sizeof(header)))
		return ZEM_PASS_UP(error);
	const std::int64_t n = static_cast<std::int64_t>(block.elementCount) * block.elementSize;
	if (n <= 0 || block.values == nullptr)
	{
		// An empty real block is just its header, but the item types still need a set, because the
		// reader loads one even after zero numbers.
		if (block.dataType == kParamDataReal)
			return nullptr;
		return ZEM_PASS_UP(CAudioParamData().save(stream));
	}
	if (block.dataType == kParamDataReal)
		return ZEM_PASS_UP(writeDoubles(stream, block.values, n));
	// The receiver gets exactly the items of this change, numbered 1..n in element order.
	CAudioParamData fresh;
	const CAudioParamData& from = block.dataSet != nullptr ? *block.dataSet : emptyDataSet;
	for (std::int64_t i = 0; i < n; ++i)
	{
		if (CErrorChain* error = writeStorageInt(stream, fresh.copyItem(from, roundToInt32(block.values[i]), block.dataType)))
			return ZEM_PASS_UP(error);
	}
	return ZEM_PASS_UP(fresh.save(stream));
}

// Fills block only when everything was read. Its values and dataSet point into buffer, so buffer
// must outlive it. source is the caller's and does not come from the stream.
CErrorChain* readParamValues(
	CAudioParamValueBuffer& buffer, CInputStream& stream, CAudioParamValueBlock& block, const void* source)
{
	std::int32_t header[8] = {};
	if (CErrorChain* error = stream.read(header, sizeof(header)))
		return ZEM_PASS_UP(error);
	const std::int32_t group = header[0];
	const std::int32_t offset = header[1];
	const std::int32_t count = header[2];
	const std::int32_t elementSize = header[4];
	const std::int32_t dataType = header[5];
	const bool groupOk = group == ALL_GROUPS || (group >= 0 && group < CAudioParamStorage::kMaxGroupCount);
	// Strings and raw data take exactly one double per element.
	const bool formatOk = elementSize >= 1 && elementSize <= CAudioParamStorage::kMaxElementSize
		&& dataType >= kParamDataReal && dataType <= kParamDataRaw && (dataType == kParamDataReal || elementSize == 1);
	// The last test allows at most 268435455 doubles, so n and its size in bytes fit an int32.
	const bool rangeOk = offset >= 0 && count >= 0
		&& static_cast<std::int64_t>(offset) + count <= CAudioParamStorage::kMaxElementCount
		&& static_cast<std::int64_t>(count) * elementSize <= INT32_MAX / 8;
	if (!groupOk || !formatOk || !rangeOk)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioParamStorage_readParamValues_BadBlock Invalid value block (group %1, offset %2, count %3, "
			"esize %4, dtype %5).",
			CString::fromInt(group), CString::fromInt(offset), CString::fromInt(count), CString::fromInt(elementSize),
			CString::fromInt(dataType));
	const std::int32_t n = count * elementSize;
	double* values = nullptr;
	CErrorChain* error = readValueArray(stream, n, dataType != kParamDataReal, values);
	if (error == nullptr && dataType != kParamDataReal)
		error = buffer.dataSet.load(stream);
	if (error == nullptr)
	{
		buffer.values.reset(n);
		if (n > 0)
			std::memcpy(buffer.values.data(), values, static_cast<std::size_t>(n) * sizeof(double));
	}
	// The array may be partly filled after an error, so it is freed on both paths before the error
	// is returned.
	if (values != nullptr)
		CZemMemAllocator::free(values);
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	block.group = group;
	block.elementOffset = offset;
	block.elementCount = count;
	block.isReplacing = header[3] != 0;
	block.source = source;
	block.elementSize = elementSize;
	block.dataType = dataType;
	block.isSingleGroup = header[6] != 0;
	block.isSingleElement = header[7] != 0;
	block.values = n > 0 ? buffer.values.data() : nullptr;
	block.dataSet = &buffer.dataSet;
	return nullptr;
}

} // namespace zem
