#pragma once

#include <cstdint>

#include <zlib.h>

namespace zem {

// Field helpers of the compressed block headers: little-endian u32 fields, and the check
// value, the Adler-32 of the size fields alone.
struct CBlockHeader
{
	static std::uint32_t load32(const std::uint8_t* at)
	{
		return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t(at[3]) << 24);
	}

	static void store32(std::uint8_t* at, std::uint32_t value)
	{
		at[0] = static_cast<std::uint8_t>(value);
		at[1] = static_cast<std::uint8_t>(value >> 8);
		at[2] = static_cast<std::uint8_t>(value >> 16);
		at[3] = static_cast<std::uint8_t>(value >> 24);
	}

	static std::uint32_t checkValue(const std::uint8_t* sizeFields, unsigned byteCount)
	{
		return static_cast<std::uint32_t>(adler32(1, sizeFields, byteCount));
	}
};

} // namespace zem
