#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zem {

// The buffer caches of one plug-in instance. The engine asks for row 0 and hands it to every
// process and module of its graph; destroying the table frees every buffer parked in every
// row. Created and destroyed while no audio runs; rows are used by the audio thread only.
class CBucketTable
{
public:
	CBucketTable() = default;
	~CBucketTable();
	CBucketTable(const CBucketTable&) = delete;
	CBucketTable& operator=(const CBucketTable&) = delete;

	// Row `index` (>= 0), made empty on first request; the same row on every later request.
	CAudioBufferCache* getRow(std::int32_t index);
	std::int32_t rowCount() const { return m_rows.count(); }
	// Null for a slot between rows that were never asked for.
	CAudioBufferCache* rowAt(std::int32_t index) const { return m_rows[index]; }

private:
	void freeRows();

	CArray<CAudioBufferCache*> m_rows;
};

} // namespace zem
