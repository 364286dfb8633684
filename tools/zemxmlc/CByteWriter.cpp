/*
 * Appends integers to a byte vector lowest byte first, whatever the host's byte order, and
 * overwrites earlier placeholders in place.
 */
#include "tools/zemxmlc/CByteWriter.h"

namespace zem::tools {

void CByteWriter::putU8(std::uint8_t value)
{
	m_bytes.push_back(value);
}

void CByteWriter::putU16(std::uint16_t value)
{
	// 0x1234 is stored as 34 12.
	m_bytes.push_back(static_cast<std::uint8_t>(value));
	m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void CByteWriter::putU32(std::uint32_t value)
{
	for (int shift = 0; shift < 32; shift += 8)
		m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void CByteWriter::putBytes(const void* data, std::size_t size)
{
	const auto* first = static_cast<const std::uint8_t*>(data);
	m_bytes.insert(m_bytes.end(), first, first + size);
}

// Overwrites bytes already written and never grows the buffer; at() throws when the position lies
// outside it.
void CByteWriter::patchU16(std::size_t position, std::uint16_t value)
{
	m_bytes.at(position) = static_cast<std::uint8_t>(value);
	m_bytes.at(position + 1) = static_cast<std::uint8_t>(value >> 8);
}

void CByteWriter::patchU32(std::size_t position, std::uint32_t value)
{
	for (std::size_t i = 0; i < 4; ++i)
		m_bytes.at(position + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace zem::tools
