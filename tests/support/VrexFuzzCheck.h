#pragma once

#include "Core/CVrexCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zem::test {

inline bool isVrexResult(std::int32_t result, std::int32_t f, bool withFormatCode)
{
	if (result == f)
		return true;
	const std::int32_t lowest = withFormatCode ? CVrexCodec::kUnknownFormat : CVrexCodec::kSizeMismatch;
	return result >= lowest && result <= CVrexCodec::kUnusableSizes;
}

// Feeds arbitrary bytes to both readers, each into an output area of exactly f bytes, and
// compresses the bytes themselves and reads them back. Input and output live in blocks of
// their exact size, so a sanitizer sees any stray access. False on a wrong result.
inline bool checkVrexBytes(const std::uint8_t* bytes, std::size_t size, std::int32_t f)
{
	const auto g = static_cast<std::int32_t>(size);
	std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
	if (size > 0)
		std::memcpy(data.get(), bytes, size);
	const std::size_t outSize = f > 0 ? static_cast<std::size_t>(f) : 0;
	std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[outSize]);

	if (!isVrexResult(CVrexCodec::decompressFormat1(data.get(), g, output.get(), f), f, false))
		return false;
	if (!isVrexResult(CVrexCodec::decompressFormat2(data.get(), g, output.get(), f), f, false))
		return false;
	if (!isVrexResult(CVrexCodec::decompress(data.get(), g, output.get(), f), f, true))
		return false;

	const auto bound = static_cast<std::size_t>(CVrexCodec::bound(g));
	std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[bound]);
	const std::int32_t packedSize = CVrexCodec::compress(data.get(), g, packed.get(), static_cast<std::int32_t>(bound));
	if (packedSize < 0 || static_cast<std::size_t>(packedSize) > bound)
		return false;
	std::unique_ptr<std::uint8_t[]> back(new std::uint8_t[size]);
	if (CVrexCodec::decompress(packed.get(), packedSize, back.get(), g) != g)
		return false;
	return size == 0 || std::memcmp(back.get(), data.get(), size) == 0;
}

} // namespace zem::test
