/*
 * Builds small audio files in memory in three layouts: RIFF, Wave64 and AIFF. Body helpers make
 * the contents of single chunks; file helpers then wrap a list of chunks with ids, sizes and
 * padding, writing the inner bytes first because the outer header has to state their length. The
 * ramp samples come with a formula for the value expected back from each of them.
 */
#pragma once

#include "support/WaveTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem::test {

struct CChunk
{
	std::string id;
	std::vector<std::uint8_t> body;
};

inline std::vector<std::uint8_t> fmtBody(int tag, int channels, std::uint32_t rate, int blockAlign, int bits)
{
	CByteBuilder b;
	b.le16(tag).le16(channels).le32(rate).le32(rate * blockAlign).le16(blockAlign).le16(bits);
	return b.data();
}

inline const std::uint8_t kGuidTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline const std::uint8_t kWave64Tail[8] = {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// Forty bytes: the 16 of fmtBody, the extension size, then 22 bytes of valid bits, channel mask
// and sub-format GUID. Changing extensionSize alters only the stated number; the same 22 bytes
// still follow.
inline std::vector<std::uint8_t> fmtExtensible(
	int channels, std::uint32_t rate, int blockAlign, int bits, int validBits, std::uint32_t subFormat, int extensionSize = 22)
{
	CByteBuilder b;
	b.bytes(fmtBody(0xFFFE, channels, rate, blockAlign, bits)).le16(extensionSize).le16(validBits).le32(0x3F);
	b.guid(subFormat, 0, 0x10, kGuidTail);
	return b.data();
}

// RIFF chunks with pad bytes after odd bodies. The outer size counts everything unless given.
inline std::vector<std::uint8_t> riffFile(
	const std::vector<CChunk>& chunks, std::int64_t outerSize = -1, const char* tag = "RIFF", const char* form = "WAVE")
{
	CByteBuilder body;
	body.tag(form);
	for (const CChunk& chunk : chunks)
	{
		body.tag(chunk.id.c_str()).le32(static_cast<std::uint32_t>(chunk.body.size())).bytes(chunk.body);
		if (chunk.body.size() % 2 != 0)
			body.u8(0);
	}
	CByteBuilder file;
	// A negative outerSize means computed: one chunk with a 3-byte body gives 4 + 8 + 3 + 1 = 16,
	// while the chunk itself still states 3.
	file.tag(tag).le32(static_cast<std::uint32_t>(outerSize >= 0 ? outerSize : static_cast<std::int64_t>(body.size())));
	return file.bytes(body.data()).data();
}

struct CWave64Chunk
{
	std::uint32_t data1;
	std::uint16_t data2;
	std::uint16_t data3;
	const std::uint8_t* tail;
	std::vector<std::uint8_t> body;
	bool padded = true;
};

inline CWave64Chunk wave64Chunk(const char* code, std::vector<std::uint8_t> body, bool padded = true)
{
	// Puts the first character in the lowest byte, so the little-endian write in guid restores the
	// reading order.
	const auto data1 = static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0]) | code[1] << 8 | code[2] << 16 | code[3] << 24);
	return CWave64Chunk{data1, 0xACF3, 0x11D3, kWave64Tail, std::move(body), padded};
}

inline std::vector<std::uint8_t> wave64File(const std::vector<CWave64Chunk>& chunks, std::int64_t extraOuter = 0)
{
	CByteBuilder body;
	body.guid(0x65766177, 0xACF3, 0x11D3, kWave64Tail);
	for (const CWave64Chunk& chunk : chunks)
	{
		std::uint8_t tail[8];
		for (int i = 0; i < 8; ++i)
			tail[i] = chunk.tail[i];
		// The stated size includes the 24-byte header but not the padding: a 5-byte body states 29
		// and, when padded, is followed by 3 zeros.
		body.guid(chunk.data1, chunk.data2, chunk.data3, tail).le64(chunk.body.size() + 24).bytes(chunk.body);
		if (chunk.padded)
			body.zeros((8 - chunk.body.size() % 8) % 8);
	}
	CByteBuilder file;
	const std::uint8_t riffTail[8] = {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
	file.guid(0x66666972, 0x912E, 0x11CF, riffTail).le64(body.size() + 24 + extraOuter);
	return file.bytes(body.data()).data();
}

inline std::vector<std::uint8_t> commBody(
	int channels, std::uint32_t frames, int bits, double rate, const char* compression = nullptr)
{
	CByteBuilder b;
	b.be16(channels).be32(frames).be16(bits).extended(rate);
	// The two zeros are an empty compression name: its length byte and a pad byte that keeps the
	// body even.
	if (compression != nullptr)
		b.tag(compression).u8(0).u8(0);
	return b.data();
}

inline std::vector<std::uint8_t> ssndBody(const std::vector<std::uint8_t>& samples, std::uint32_t offset = 0)
{
	CByteBuilder b;
	// The offset is both stated and filled with zeros, so the samples start at byte 8 + offset.
	b.be32(offset).be32(0).zeros(offset).bytes(samples);
	return b.data();
}

inline std::vector<std::uint8_t> aiffFile(const std::vector<CChunk>& chunks, const char* form = "AIFF", std::int64_t outerSize = -1)
{
	CByteBuilder body;
	body.tag(form);
	for (const CChunk& chunk : chunks)
	{
		body.tag(chunk.id.c_str()).be32(static_cast<std::uint32_t>(chunk.body.size())).bytes(chunk.body);
		if (chunk.body.size() % 2 != 0)
			body.u8(0);
	}
	CByteBuilder file;
	file.tag("FORM").be32(static_cast<std::uint32_t>(outerSize >= 0 ? outerSize : static_cast<std::int64_t>(body.size())));
	return file.bytes(body.data()).data();
}

// 16-bit little-endian ramp: sample i of channel c is i * 7 + c * 1000 (wrapping).
inline std::vector<std::uint8_t> rampSamples(int frames, int channels)
{
	CByteBuilder b;
	for (int i = 0; i < frames; ++i)
		for (int c = 0; c < channels; ++c)
			b.le16(static_cast<std::uint32_t>(i * 7 + c * 1000));
	return b.data();
}

inline double rampValue(int frame, int channel)
{
	// Narrowing to 16 bits repeats the wrap of rampSamples: frame 5000 of channel 0 gives 35000,
	// read as -30536, about -0.932.
	return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame * 7 + channel * 1000)) / 32768.0;
}

} // namespace zem::test
