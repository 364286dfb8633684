/*
 * Implements the text and record writers on top of the virtual write, so a derived stream needs to
 * supply just that one. Text is encoded piece by piece in a stack buffer; records put a 4-byte
 * count in front of their bytes.
 */
#include "Core/COutputStream.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/COutputStream");

namespace {

void putCount(std::uint8_t* bytes, std::int32_t count)
{
	// Lowest byte first, whatever the byte order of the machine: 300 becomes 2C 01 00 00.
	const auto value = static_cast<std::uint32_t>(count);
	bytes[0] = static_cast<std::uint8_t>(value);
	bytes[1] = static_cast<std::uint8_t>(value >> 8);
	bytes[2] = static_cast<std::uint8_t>(value >> 16);
	bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

// Encodes through a small stack buffer: no allocation, and few calls to write().
template <int MaxBytes, typename Char, typename Encode>
CErrorChain* writeStaged(COutputStream& out, const Char* text, bool terminator, Encode encode)
{
	constexpr int kStage = COutputStream::kTextStagingBytes;
	std::uint8_t stage[kStage];
	int fill = 0;
	for (const Char* p = text; *p != 0; ++p)
	{
		// A multi-byte sequence never splits across writes.
		const int limit = *p < 0x80 ? kStage : kStage - (MaxBytes - 1);
		// An ASCII character may take the last byte, while others need room for the longest
		// sequence. With MaxBytes 4 the limit is 509, so at most 508 bytes are staged and four
		// more just fit in 512.
		if (fill >= limit)
		{
			if (CErrorChain* error = out.write(stage, fill))
				return ZEM_PASS_UP(error);
			fill = 0;
		}
		fill += encode(*p, stage + fill);
	}
	if (terminator)
	{
		if (fill == kStage)
		{
			if (CErrorChain* error = out.write(stage, fill))
				return ZEM_PASS_UP(error);
			fill = 0;
		}
		stage[fill++] = 0;
	}
	// An empty text without terminator, or one whose last characters were all dropped after a
	// write, leaves nothing to send.
	return fill == 0 ? nullptr : out.write(stage, fill);
}

} // namespace

CErrorChain* COutputStream::writeText(const char* text, bool terminator)
{
	return writeStaged<2>(*this, reinterpret_cast<const std::uint8_t*>(text), terminator,
		[](std::uint8_t c, std::uint8_t* out) { return encodeChar(c, out); });
}

CErrorChain* COutputStream::writeTextWide(const char32_t* text, bool terminator)
{
	return writeStaged<4>(*this, text, terminator,
		[](char32_t c, std::uint8_t* out) { return encodeCodePoint(c, out); });
}

CErrorChain* COutputStream::writeString(const CString& text)
{
	// The count precedes the text but is known only after encoding, so the text goes to a scratch
	// buffer first. A single 8-bit character E9 becomes C3 A9 and is counted as 2.
	CWriteSeqBuffer scratch;
	CErrorChain* encoded = text.isWide() ? scratch.writeTextWide(text.wideChars(), false) : scratch.writeText(text.c_str(), false);
	CErrorChain::release(encoded); // never fails
	std::uint8_t count[4];
	putCount(count, scratch.getSize());
	if (CErrorChain* error = write(count, 4))
		return ZEM_PASS_UP(error);
	return scratch.writeTo(*this);
}

CErrorChain* COutputStream::writeBuffer(const CBuffer<std::uint8_t>& buffer)
{
	std::uint8_t count[4];
	putCount(count, buffer.size());
	if (CErrorChain* error = write(count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = write(buffer.data(), buffer.size()))
		return ZEM_PASS_UP(error);
	return nullptr;
}

} // namespace zem
