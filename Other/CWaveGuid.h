/*
 * Builds 16-byte identifiers from raw file bytes and compares them field by field with a set of
 * compile-time constants. A reader passes the stored bytes to fromBytes and tests the result with
 * ==, so the constants can be written as plain numbers whatever the host's byte order.
 */
#pragma once

#include <cstdint>

namespace zem {

// 16-byte identifier of Wave64 chunks and extensible sub-formats, stored as its four
// fields little-endian.
struct CWaveGuid
{
	std::uint32_t data1 = 0;
	std::uint16_t data2 = 0;
	std::uint16_t data3 = 0;
	std::uint8_t data4[8] = {};

	static CWaveGuid fromBytes(const std::uint8_t bytes[16])
	{
		CWaveGuid guid;
		// Byte 3 is made unsigned before its shift, because as a promoted int a value of 0x80 or
		// more would reach the sign bit. The bytes 72 69 66 66 (hex) give 0x66666972.
		guid.data1 = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
		guid.data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
		guid.data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
		for (int i = 0; i < 8; ++i)
			guid.data4[i] = bytes[8 + i];
		return guid;
	}

	friend bool operator==(const CWaveGuid& a, const CWaveGuid& b)
	{
		if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
			return false;
		for (int i = 0; i < 8; ++i)
			if (a.data4[i] != b.data4[i])
				return false;
		return true;
	}
};

namespace WaveGuids {

inline constexpr CWaveGuid riff = {0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
// This one and the next three differ in data1 alone, so a match needs the whole identifier.
inline constexpr CWaveGuid wave = {0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
inline constexpr CWaveGuid fmt = {0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
inline constexpr CWaveGuid data = {0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
inline constexpr CWaveGuid bext = {0x74786562, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
inline constexpr CWaveGuid summaryList = {0x925F94BC, 0x525A, 0x11D2, {0x86, 0xDC, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
inline constexpr CWaveGuid markers = {0xABF76256, 0x392D, 0x11D2, {0x86, 0xC7, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
inline constexpr CWaveGuid pcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr CWaveGuid ieeeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

} // namespace WaveGuids

} // namespace zem
