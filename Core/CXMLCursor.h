#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

// Read position in compiled XML bytes with the end it must not pass. The reads do not check:
// callers test `has` first, so that a damaged resource is refused instead of overrun.
struct CXMLCursor
{
	const std::uint8_t* start = nullptr;
	const std::uint8_t* position = nullptr;
	const std::uint8_t* end = nullptr;
	// Elements entered below the node being read; bounds the loader's recursion.
	int depth = 0;

	CXMLCursor() = default;
	CXMLCursor(const std::uint8_t* data, std::size_t size) : start(data), position(data), end(data + size) {}

	bool has(std::size_t count) const { return static_cast<std::size_t>(end - position) >= count; }
	std::size_t offset() const { return static_cast<std::size_t>(position - start); }
	std::size_t size() const { return static_cast<std::size_t>(end - start); }

	std::uint8_t readU8() { return *position++; }
	std::uint16_t readU16()
	{
		const std::uint16_t value = static_cast<std::uint16_t>(position[0] | position[1] << 8);
		position += 2;
		return value;
	}
	std::uint32_t readU32()
	{
		const std::uint32_t value = static_cast<std::uint32_t>(position[0]) | static_cast<std::uint32_t>(position[1]) << 8 |
			static_cast<std::uint32_t>(position[2]) << 16 | static_cast<std::uint32_t>(position[3]) << 24;
		position += 4;
		return value;
	}
	void skip(std::size_t count) { position += count; }
};

} // namespace zem
