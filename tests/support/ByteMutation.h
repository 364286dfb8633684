#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zem_test {

// Change kind 0 writes a new byte, 1 flips a bit, 2 saturates the byte.
inline void changeByte(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned kind, std::mt19937& random)
{
	switch (kind)
	{
	case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
	case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
	default: bytes[at] = (random() % 2) != 0 ? 0xFF : 0x00; break;
	}
}

// One random change at the offset: a new byte, a flipped bit, a saturated byte, a cut there, or an
// inserted byte.
inline void mutateAt(std::vector<std::uint8_t>& bytes, std::size_t at, std::mt19937& random)
{
	const unsigned kind = random() % 5;
	if (kind == 3)
		bytes.resize(at);
	else if (kind == 4)
		bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
	else
		changeByte(bytes, at, kind, random);
}

// One random change that keeps the length, so that the sizes around it stay consistent and the
// reader gets as far as the records inside.
inline void mutateInPlace(std::vector<std::uint8_t>& bytes, std::size_t at, std::mt19937& random)
{
	changeByte(bytes, at, random() % 3, random);
}

} // namespace zem_test
