#include "Audio/CBucketTable.h"

#include "Core/CZemMemAllocator.h"

namespace zem {

CBucketTable::~CBucketTable()
{
	freeRows();
}

CAudioBufferCache* CBucketTable::getRow(std::int32_t index)
{
	if (index < 0)
		return nullptr;
	while (m_rows.count() <= index)
		m_rows.add(nullptr);
	if (m_rows[index] == nullptr)
		m_rows[index] = zemNew<CAudioBufferCache>();
	return m_rows[index];
}

// Last row first; each cache frees the raw blocks of its listed buffers.
void CBucketTable::freeRows()
{
	for (std::int32_t i = m_rows.count() - 1; i >= 0; --i)
		if (m_rows[i] != nullptr)
			zemDelete(m_rows[i]);
	m_rows.clear();
}

} // namespace zem
