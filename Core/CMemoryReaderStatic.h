#pragma once

#include "Core/CMemoryReader.h"

namespace zem {

// A memory reader over bytes that outlive every reader and consumer (the embedded resources),
// so consumers may parse them in place through getDirectData.
class CMemoryReaderStatic : public CMemoryReader
{
public:
	using CMemoryReader::CMemoryReader;

	const std::uint8_t* getDirectData() override { return m_position < m_size ? m_data + m_position : nullptr; }
};

} // namespace zem
