#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CString;

// Abstract byte source. Stored formats are little-endian: values are read as their in-memory
// bytes through `read`. Counts are signed 32-bit; every failure is an error chain, null on success.
class CInputStream
{
public:
	// The longest string record readString accepts.
	static constexpr std::int32_t kMaxStringBytes = 61440;
	// Records whose count exceeds this are read only after the count is checked against the
	// bytes left, or in steps of this size, so that a corrupt count cannot claim a huge block.
	static constexpr std::int32_t kRecordStepBytes = 65536;

	virtual ~CInputStream() = default;

	// The next unread bytes when they lie in memory that outlives the stream, else null.
	virtual const std::uint8_t* getDirectData() { return nullptr; }
	// Reads and discards; zero or negative counts succeed at once.
	[[nodiscard]] virtual CErrorChain* skip(std::int32_t count);
	// Exactly count bytes, or an error.
	[[nodiscard]] virtual CErrorChain* read(void* target, std::int32_t count) = 0;
	// At most *count bytes; *count becomes the number read, 0 at the end. This default reads
	// the full count, so a stream that does not override it fails on a short source.
	[[nodiscard]] virtual CErrorChain* readAvailable(void* target, std::int32_t* count);

	// u32 count, then that many bytes of UTF-8. Every outcome leaves an 8-bit or decoded string.
	[[nodiscard]] CErrorChain* readString(CString& target);
	// count bytes as 8-bit characters, cut at the first 0 byte.
	[[nodiscard]] CErrorChain* readFixedString(std::int32_t count, CString& target);
	// u32 count, then the bytes; the buffer takes the record's size.
	[[nodiscard]] CErrorChain* readBuffer(CBuffer<std::uint8_t>& target);
	// Passes over a u32-counted record; *count (when given) becomes its byte count.
	[[nodiscard]] CErrorChain* skipBuffer(std::int32_t* count = nullptr);
	// A u32-counted record used in place when the stream offers direct data (*inPlace then
	// points at its first byte and target is left alone), else read into target (*inPlace null).
	// *count becomes its byte count either way.
	[[nodiscard]] CErrorChain* readBufferOrInPlace(CBuffer<std::uint8_t>& target, const std::uint8_t** inPlace,
		std::int32_t* count);

	// Bytes left before the end for a positioned stream that can tell; false otherwise. Readers
	// of counts use it to refuse a count the stream cannot hold before allocating for it.
	bool bytesLeft(std::int64_t* left);

	// Compressed blocks (their code lives in CInputStreamBlocks.cpp). Sizes come from files and
	// host state: larger ones are refused before anything is allocated.
	static constexpr std::int32_t kMaxBlockBytes = 256 << 20;
	// zlib block: must be the last thing read from this stream. A block whose size is beyond
	// maxBytes is refused before anything is inflated.
	[[nodiscard]] CErrorChain* readCompressedData(
		CBuffer<std::uint8_t>& target, std::uint32_t id, std::int32_t maxBytes = kMaxBlockBytes);
	// The header of a zlib block (its id, size and the header's check value): *size becomes the
	// size of the inflated data, which the zlib stream right after it holds. A size beyond
	// maxBytes is refused.
	[[nodiscard]] CErrorChain* readCompressedHeader(std::uint32_t id, std::int32_t maxBytes, std::int32_t* size);
	// Vrex block: consumes exactly its header and data.
	[[nodiscard]] CErrorChain* readCompressedDataVrex(CBuffer<std::uint8_t>& target, std::uint32_t id);


private:
	[[nodiscard]] CErrorChain* readCount(std::int32_t* count);
	// Fails when a positioned stream holds fewer than count bytes; counts up to the step pass.
	[[nodiscard]] CErrorChain* checkBytesLeft(std::int32_t count, const char* operation);
	[[nodiscard]] CErrorChain* readBufferInSteps(CBuffer<std::uint8_t>& target, std::int32_t count);
};

} // namespace zem
