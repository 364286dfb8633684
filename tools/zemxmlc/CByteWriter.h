#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zem::tools {

// Growing little-endian byte buffer; fields whose value is known only later are patched.
class CByteWriter
{
public:
	void putU8(std::uint8_t value);
	void putU16(std::uint16_t value);
	void putU32(std::uint32_t value);
	void putBytes(const void* data, std::size_t size);
	void patchU16(std::size_t position, std::uint16_t value);
	void patchU32(std::size_t position, std::uint32_t value);

	std::size_t size() const { return m_bytes.size(); }
	const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
	std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
	std::vector<std::uint8_t> m_bytes;
};

} // namespace zem::tools
