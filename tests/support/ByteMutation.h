#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zem_test {

// One random change at the offset: a new byte, a flipped bit, a saturated byte, a cut there, or an
// inserted byte.
inline void mutateAt(std::vector<std::uint8_t>& bytes, std::size_t at, std::mt19937& random)
{
	switch (random() % 5)
	{
	case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
	case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
	case 2: bytes[at] = (random() % 2) != 0 ? 0xFF : 0x00; break;
	case 3: bytes.resize(at); break;
	default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
	}
}

} // namespace zem_test
