#pragma once

#include <cstdint>

namespace zem {

// A four-character code as stored formats keep it: the u32 whose little-endian bytes spell
// the code ("adat", "dstr", "imgs", ...).
constexpr std::uint32_t typeCode(const char (&code)[5])
{
	return static_cast<std::uint8_t>(code[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8 |
		static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16 |
		static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}

} // namespace zem
