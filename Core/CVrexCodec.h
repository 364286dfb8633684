#pragma once

#include <cstdint>

namespace zem {

// The framework's own LZ77-style byte compressor. Image sets are stored in its format 2,
// so the writer's byte output is a stored format: it must not change.
// Every token's layout is known from its first byte, so decoding needs no bit stream.
// All functions work on caller-owned memory buffers; the readers take the compressed
// count G and the exact expected output size F and never touch bytes outside them.
class CVrexCodec
{
public:
	// Results of the readers: F on success, else one of these.
	static constexpr std::int32_t kUnusableSizes = -1; // negative G or F, or missing buffers
	static constexpr std::int32_t kInputTooShort = -2; // under the minimum, or a literal block runs past the input
	static constexpr std::int32_t kOutputOverrun = -3; // a literal block or reference would pass F bytes (writer: output area too small)
	static constexpr std::int32_t kBadReference = -4;  // a reference before the output start, or a malformed token sequence
	static constexpr std::int32_t kSizeMismatch = -5;  // the tokens ended short of F bytes
	static constexpr std::int32_t kUnknownFormat = -6; // `decompress` only: the format is neither 1 nor 2
	static constexpr std::int32_t kOutOfMemory = -7;   // writer only: no memory for its hash table

	static constexpr std::uint8_t kWriterHeader = 0x25; // format 2, minimum reference length 5

	// Largest output of `compress` for n input bytes (16 for n <= 0).
	static std::int64_t bound(std::int64_t n);

	// Writes format 2. Returns the bytes written (0 for n <= 0), kOutputOverrun when
	// `capacity` is too small (never when it is at least bound(n)), or kOutOfMemory.
	static std::int32_t compress(const std::uint8_t* input, std::int32_t n, std::uint8_t* output, std::int32_t capacity);

	// Each returns f when exactly f bytes were produced, else a negative code.
	static std::int32_t decompressFormat1(const std::uint8_t* data, std::int32_t g, std::uint8_t* output, std::int32_t f);
	static std::int32_t decompressFormat2(const std::uint8_t* data, std::int32_t g, std::uint8_t* output, std::int32_t f);

	// The block reader's choice: G = 0 gives 0 for F = 0 (else kUnusableSizes), negative
	// sizes or F <= 0 with data give kUnusableSizes, then the high four bits of the first
	// byte pick the reader (kUnknownFormat for other values).
	static std::int32_t decompress(const std::uint8_t* data, std::int32_t g, std::uint8_t* output, std::int32_t f);
};

} // namespace zem
