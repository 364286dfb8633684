// The compressed block readers of CInputStream.
#include "Core/CInputStream.h"

#include "Core/CBlockHeader.h"
#include "Core/CErrorChain.h"
#include "Core/CInputZipStream.h"
#include "Core/CString.h"
#include "Core/CVrexCodec.h"

#include <algorithm>

namespace zem {

// Both readers fail without undoing what they have read: after an error the stream stands
// somewhere inside the block.
ZEM_ERROR_SOURCE("Core/CInputStream");

namespace {

// Header numbers appear in messages as signed 32-bit values.
CString signedText(std::uint32_t value)
{
	return CString::fromInt(static_cast<std::int32_t>(value));
}

// Sizes are shown unsigned: a claimed size of 0xFFFFFFFF appears as 4294967295, where signedText
// would print -1.
CString unsignedText(std::uint32_t value)
{
	return CString::fromInt64(value);
}

// The smallest full step of readCompressedData; once more than this is inflated, the step grows
// with the data already there.
constexpr std::int32_t kInflateStepBytes = 65536;

} // namespace

// Header layout: id at byte 0, inflated size at 4, check value at 8. The id is read on its own
// first, so a block of another kind is refused after 4 bytes. *size stays 0 on every failure.
CErrorChain* CInputStream::readCompressedHeader(std::uint32_t id, std::int32_t maxBytes, std::int32_t* size)
{
	*size = 0;
	// A negative maxBytes becomes 0, which lets only an empty block pass; without the clamp, the
	// unsigned cast below would turn it into a huge limit.
	const std::int32_t limit = std::clamp(maxBytes, 0, kMaxBlockBytes);
	std::uint8_t header[12];
	if (CErrorChain* error = read(header, 4))
		return ZEM_PASS_UP(error);
	const std::uint32_t readId = CBlockHeader::load32(header);
	if (readId != id)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
			signedText(id), signedText(readId));
	if (CErrorChain* error = read(header + 4, 8))
		return ZEM_PASS_UP(error);
	const std::uint32_t stored = CBlockHeader::load32(header + 8);
	// The check value covers just the 4 size bytes and is compared before the size is used.
	const std::uint32_t computed = CBlockHeader::checkValue(header + 4, 4);
	if (stored != computed)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
			signedText(stored), signedText(computed));
	const std::uint32_t claimed = CBlockHeader::load32(header + 4);
	// Compared unsigned, so a size such as 0x80000000 is refused here and cannot become a negative
	// int32.
	if (claimed > static_cast<std::uint32_t>(limit))
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedData_InvalidSize Invalid size %1 encountered when reading compressed data (at most %2 bytes).",
			unsignedText(claimed), CString::fromInt(limit));
	*size = static_cast<std::int32_t>(claimed);
	return nullptr;
}

// The buffer grows as inflated bytes arrive, so a size that a short stream cannot fill is not
// claimed up front. The zlib stream must end right after the n bytes: only then has zlib
// verified its own check value over the data.
CErrorChain* CInputStream::readCompressedData(CBuffer<std::uint8_t>& target, std::uint32_t id, std::int32_t maxBytes)
{
	std::int32_t count = 0;
	if (CErrorChain* error = readCompressedHeader(id, maxBytes, &count))
		return ZEM_PASS_UP(error);
	// On the early returns below, the destructor of zip ends the zlib state.
	CInputZipStream zip;
	if (CErrorChain* error = zip.open(this))
		return ZEM_PASS_UP(error);
	target.reset(0);
	std::int32_t done = 0;
	while (done < count)
	{
		// Each step at most doubles the data: for a count of 300000 the steps are 65536, 65536,
		// 131072 and 37856 bytes.
		const std::int32_t step = std::min(count - done, std::max(done, kInflateStepBytes));
		target.resize(done + step);
		if (CErrorChain* error = zip.read(target.data() + done, step))
			return ZEM_PASS_UP(error);
		done += step;
	}
	// Runs for a count of 0 too, where the loop is skipped: an empty block must still hold a
	// complete zlib stream.
	if (CErrorChain* error = zip.readEnd())
		return ZEM_PASS_UP(error);
	// Closed by hand so that an inflateEnd error reaches the caller; the destructor could only log
	// it.
	if (CErrorChain* error = zip.close())
		return ZEM_PASS_UP(error);
	return nullptr;
}

// Every size is checked before anything is allocated or decoded: the compressed size cannot
// exceed what the writer produces for the uncompressed one, and in-place decoding needs the
// compressed bytes to lie within the stream.
CErrorChain* CInputStream::readCompressedDataVrex(CBuffer<std::uint8_t>& target, std::uint32_t id)
{
	// Layout: id at byte 0, uncompressed size at 4, compressed size at 8, check value over both
	// sizes at 12.
	std::uint8_t header[16];
	if (CErrorChain* error = read(header, 4))
		return ZEM_PASS_UP(error);
	const std::uint32_t readId = CBlockHeader::load32(header);
	if (readId != id)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedDataVrex_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
			signedText(id), signedText(readId));
	if (CErrorChain* error = read(header + 4, 12))
		return ZEM_PASS_UP(error);
	const std::uint32_t stored = CBlockHeader::load32(header + 12);
	const std::uint32_t computed = CBlockHeader::checkValue(header + 4, 8);
	if (stored != computed)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedDataVrex_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
			signedText(stored), signedText(computed));
	const std::uint32_t f = CBlockHeader::load32(header + 4);
	const std::uint32_t g = CBlockHeader::load32(header + 8);
	// The order of the tests matters: bound is asked only about an f within kMaxBlockBytes.
	if (f > static_cast<std::uint32_t>(kMaxBlockBytes) || g > CVrexCodec::bound(f))
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedDataVrex_InvalidSize Invalid sizes encountered when reading compressed data (uncompressed %1, compressed %2).",
			unsignedText(f), unsignedText(g));

	const auto uncompressed = static_cast<std::int32_t>(f);
	const auto compressed = static_cast<std::int32_t>(g);
	std::int64_t left = 0;
	// Fetched before skip moves the stream, because it points at the next unread byte.
	const std::uint8_t* direct = getDirectData();
	std::int32_t result = 0;
	// Decoding in place needs direct memory, a stream that can tell what is left, and enough of
	// it. In every other case the compressed bytes go through a buffer of their own.
	if (direct != nullptr && bytesLeft(&left) && left >= compressed)
	{
		target.reset(uncompressed);
		result = CVrexCodec::decompress(direct, compressed, target.data(), uncompressed);
		// The stream passes over the block even when decoding went wrong; the result is judged
		// below, for both branches.
		if (CErrorChain* error = skip(compressed))
			return ZEM_PASS_UP(error);
	}
	else
	{
		if (CErrorChain* error = checkBytesLeft(compressed, "readCompressedDataVrex"))
			return ZEM_PASS_UP(error);
		CBuffer<std::uint8_t> data;
		data.reset(compressed);
		if (CErrorChain* error = read(data.data(), compressed))
			return ZEM_PASS_UP(error);
		target.reset(uncompressed);
		result = CVrexCodec::decompress(data.data(), compressed, target.data(), uncompressed);
	}
	if (result != uncompressed)
		return ZEM_ERROR(nullptr,
			"@zemstr_CInputStream_readCompressedDataVrex_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).",
			CString::fromInt(uncompressed), CString::fromInt(result));
	return nullptr;
}

} // namespace zem
