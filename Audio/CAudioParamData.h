#pragma once

#include "Audio/CAudioParamDataItem.h"
#include "Core/CBuffer.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CString;

// The string and raw items that parameter values index. Indices only grow while a set lives:
// a new item gets lastIndex + 1, a removed index leaves a gap, and loading continues after the
// highest index read. The set owns its items. Not locked: its owner serialises access.
class CAudioParamData
{
public:
	using CItemMap = CTreeMap<std::int32_t, CAudioParamDataItem*>;

	CAudioParamData() = default;
	~CAudioParamData() { clear(); }
	CAudioParamData(const CAudioParamData&) = delete;
	CAudioParamData& operator=(const CAudioParamData&) = delete;

	std::int32_t addString(const CString& text);
	std::int32_t addRaw(const CBuffer<std::uint8_t>& bytes);
	// Takes the buffer's block over (inline bytes are copied); the buffer is left empty.
	std::int32_t takeRaw(CBuffer<std::uint8_t>& bytes);
	std::int32_t addEmptyRaw();
	// A clone of the source's item under a new index here. An index that names no item (outside
	// data can hold one) gives a new empty item of dataType instead.
	std::int32_t copyItem(const CAudioParamData& source, std::int32_t sourceIndex, std::int32_t dataType);
	// Nothing happens for an absent index.
	void releaseItem(std::int32_t index);
	// The source's item moved here under a new index (no copy of its content); an absent index
	// gives a new empty item of dataType.
	std::int32_t takeItem(CAudioParamData& source, std::int32_t sourceIndex, std::int32_t dataType);
	// The item moved into target, for whoever frees target; nothing for an absent index.
	void handItemTo(std::int32_t index, CAudioParamData& target);

	// The item's text, or a shared empty string for an absent or raw item.
	const CString& getString(std::int32_t index) const;
	// The item's bytes, or a shared empty buffer for an absent or string item.
	const CBuffer<std::uint8_t>& getRaw(std::int32_t index) const;
	const CAudioParamDataItem* findItem(std::int32_t index) const;

	// Clones of the other set's items under the same indices, and its lastIndex.
	void assign(const CAudioParamData& other);
	// Deletes every item; the next index is 1 again.
	void clear();
	void swap(CAudioParamData& other) noexcept;

	std::int32_t getLastIndex() const { return m_lastIndex; }
	int count() const { return m_items.count(); }
	const CItemMap& items() const { return m_items; }

	// u32 count, then per item in index order: index, data type, payload.
	[[nodiscard]] CErrorChain* save(COutputStream& stream) const;
	// Replaces the content. Items read before a failure stay in the set.
	[[nodiscard]] CErrorChain* load(CInputStream& stream);

private:
	// Inserts under index, deleting an item already there.
	void insert(std::int32_t index, CAudioParamDataItem* item);
	std::int32_t append(CAudioParamDataItem* item);
	static CAudioParamDataItem* createEmpty(std::int32_t dataType);

	std::int32_t m_lastIndex = 0;
	CItemMap m_items;
};

} // namespace zem
