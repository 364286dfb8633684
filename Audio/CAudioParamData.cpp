/*
 * Stores string and raw items in a map by index and moves them between sets. New, copied and moved
 * items go through append, which picks the index, and then insert, which puts them in the map;
 * assign and load call insert directly to keep given indices, and so must set m_lastIndex
 * themselves. Erasing a map node does not delete its item, so a path that erases either deletes
 * the item or passes its pointer on.
 */
#include "Audio/CAudioParamData.h"

#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamDataItemString.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamData");

namespace {

const CBuffer<std::uint8_t> emptyBytes{};

// The smallest item on a stream: index, data type and a zero-length payload count.
constexpr std::int64_t kMinItemBytes = 12;

} // namespace

std::int32_t CAudioParamData::addString(const CString& text)
{
	return append(zemNew<CAudioParamDataItemString>(text));
}

std::int32_t CAudioParamData::addRaw(const CBuffer<std::uint8_t>& bytes)
{
	return append(zemNew<CAudioParamDataItemRaw>(bytes));
}

std::int32_t CAudioParamData::takeRaw(CBuffer<std::uint8_t>& bytes)
{
	auto* item = zemNew<CAudioParamDataItemRaw>();
	item->getBytes() = std::move(bytes);
	// The move may leave inline bytes in the source; the reset empties it either way.
	bytes.reset(0);
	return append(item);
}

std::int32_t CAudioParamData::addEmptyRaw()
{
	return append(zemNew<CAudioParamDataItemRaw>());
}

std::int32_t CAudioParamData::copyItem(const CAudioParamData& source, std::int32_t sourceIndex, std::int32_t dataType)
{
	const CAudioParamDataItem* item = source.findItem(sourceIndex);
	return append(item != nullptr ? item->clone() : createEmpty(dataType));
}

std::int32_t CAudioParamData::takeItem(CAudioParamData& source, std::int32_t sourceIndex, std::int32_t dataType)
{
	CItemMap::Node* node = source.m_items.find(sourceIndex);
	if (node == nullptr)
		return append(createEmpty(dataType));
	// Taking item 2 from a source holding 1 to 3 into a set whose last index is 5 returns 6. The
	// source's last index stays 3, so its next item gets 4. Values that used the old index must
	// switch to the returned one.
	CAudioParamDataItem* item = node->value;
	source.m_items.erase(node);
	return append(item);
}

void CAudioParamData::handItemTo(std::int32_t index, CAudioParamData& target)
{
	CItemMap::Node* node = m_items.find(index);
	if (node == nullptr)
		return;
	CAudioParamDataItem* item = node->value;
	m_items.erase(node);
	target.append(item);
}

void CAudioParamData::releaseItem(std::int32_t index)
{
	CItemMap::Node* node = m_items.find(index);
	if (node == nullptr)
		return;
	zemDelete(node->value);
	m_items.erase(node);
}

const CString& CAudioParamData::getString(std::int32_t index) const
{
	// The cast of a null pointer gives null, so an absent item and one of the other kind end
	// alike. The returned reference points into the item and is valid only while that item lives.
	auto* item = dynamic_cast<const CAudioParamDataItemString*>(findItem(index));
	return item != nullptr ? item->getText() : emptyString;
}

const CBuffer<std::uint8_t>& CAudioParamData::getRaw(std::int32_t index) const
{
	auto* item = dynamic_cast<const CAudioParamDataItemRaw*>(findItem(index));
	return item != nullptr ? item->getBytes() : emptyBytes;
}

const CAudioParamDataItem* CAudioParamData::findItem(std::int32_t index) const
{
	CAudioParamDataItem* const* item = m_items.findValue(index);
	return item != nullptr ? *item : nullptr;
}

void CAudioParamData::assign(const CAudioParamData& other)
{
	if (&other == this)
		return;
	clear();
	for (const auto& node : other.m_items)
		insert(node.key, node.value->clone());
	// The keys alone do not give this: if item 3 of 3 was released, the highest key is 2 but the
	// next index must still be 4.
	m_lastIndex = other.m_lastIndex;
}

void CAudioParamData::clear()
{
	for (auto& node : m_items)
		zemDelete(node.value);
	m_items.clear();
	m_lastIndex = 0;
}

void CAudioParamData::swap(CAudioParamData& other) noexcept
{
	std::swap(m_lastIndex, other.m_lastIndex);
	CItemMap held(std::move(m_items));
	m_items = std::move(other.m_items);
	other.m_items = std::move(held);
}

CErrorChain* CAudioParamData::save(COutputStream& stream) const
{
	const std::int32_t count = m_items.count();
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	for (const auto& node : m_items)
	{
		const std::int32_t header[2] = {node.key, node.value->getDataType()};
		if (CErrorChain* error = stream.write(header, 8))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = node.value->save(stream))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

CErrorChain* CAudioParamData::load(CInputStream& stream)
{
	clear();
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	std::int64_t left = 0;
	// A count of 10 with 100 bytes left is refused, as 10 * 12 is 120. The product is 64-bit, so
	// no count can overflow it.
	if (count < 0 || (stream.bytesLeft(&left) && count * kMinItemBytes > left))
		return ZEM_ERROR(nullptr, "@zemstr_CAudioParamData_load_BadCount Invalid item count %1 in the data set.",
			CString::fromInt(count));
	for (std::int32_t i = 0; i < count; ++i)
	{
		std::int32_t header[2] = {0, 0};
		if (CErrorChain* error = stream.read(header, 8))
			return ZEM_PASS_UP(error);
		if (header[0] > m_lastIndex)
			m_lastIndex = header[0];
		// createEmpty would turn an unknown type into a string item, so such a type has to stop
		// here.
		if (header[1] != kParamDataString && header[1] != kParamDataRaw)
			return ZEM_ERROR(nullptr, "@zemstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
				CString::fromInt(header[1]));
		CAudioParamDataItem* item = createEmpty(header[1]);
		// Inserted before its payload is read, so the set already owns the item if that read
		// fails. A repeated index deletes the earlier item.
		insert(header[0], item);
		if (CErrorChain* error = item->load(stream))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

void CAudioParamData::insert(std::int32_t index, CAudioParamDataItem* item)
{
	CItemMap::Node* node = m_items.findOrInsert(index);
	zemDelete(node->value);
	node->value = item;
}

// The counter starts at 0 and is raised first, so the first item gets 1 and 0 is never handed out.
std::int32_t CAudioParamData::append(CAudioParamDataItem* item)
{
	// A loaded index of INT32_MAX must not wrap into the indices already handed out.
	if (m_lastIndex < INT32_MAX)
		++m_lastIndex;
	insert(m_lastIndex, item);
	return m_lastIndex;
}

CAudioParamDataItem* CAudioParamData::createEmpty(std::int32_t dataType)
{
	if (dataType == kParamDataRaw)
		return zemNew<CAudioParamDataItemRaw>();
	return zemNew<CAudioParamDataItemString>();
}

} // namespace zem
