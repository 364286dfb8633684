#pragma once

#include <cstdint>

namespace zem {

// Byte-order helpers and chunk codes shared by the wave reader, its metadata parsers and
// the writer, so that all of them agree on one encoding.
namespace WaveBytes {

constexpr std::uint32_t fourCC(const char (&text)[5])
{
	return static_cast<std::uint8_t>(text[0]) | static_cast<std::uint8_t>(text[1]) << 8
		| static_cast<std::uint8_t>(text[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

inline std::uint32_t le16(const std::uint8_t* p)
{
	return p[0] | p[1] << 8;
}

inline std::uint32_t le32(const std::uint8_t* p)
{
	return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t le64(const std::uint8_t* p)
{
	return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

inline std::uint32_t be16(const std::uint8_t* p)
{
	return p[0] << 8 | p[1];
}

inline std::uint32_t be32(const std::uint8_t* p)
{
	return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Chunk codes: four-character ids read little-endian; Wave64 chunks known only by GUID get
// small numbers no four-character id can take.
inline constexpr std::int64_t kChunkData = fourCC("data");
inline constexpr std::int64_t kChunkBext = fourCC("bext");
inline constexpr std::int64_t kChunkWave64SummaryList = 1;
inline constexpr std::int64_t kChunkWave64Markers = 2;

// Sample format codes of the fmt chunk.
inline constexpr int kFormatPCM = 1;
inline constexpr int kFormatFloat = 3;
inline constexpr int kFormatExtensible = 0xFFFE;

} // namespace WaveBytes

} // namespace zem
