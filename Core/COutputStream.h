#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CString;

// Abstract byte sink. Text leaves as UTF-8; the string and byte-buffer records are a u32 count
// followed by the bytes.
class COutputStream
{
public:
	// Staging area of the default text encoders.
	static constexpr int kTextStagingBytes = 512;

	virtual ~COutputStream() = default;

	[[nodiscard]] virtual CErrorChain* write(const void* source, std::int32_t count) = 0;
	// A NUL-terminated 8-bit text as UTF-8; with terminator a 0 byte follows.
	[[nodiscard]] virtual CErrorChain* writeText(const char* text, bool terminator);
	// A zero-terminated text of code points as UTF-8; surrogates and values above U+10FFFF
	// are dropped.
	[[nodiscard]] virtual CErrorChain* writeTextWide(const char32_t* text, bool terminator);

	// The text as UTF-8 behind its byte count; the text ends at its first NUL.
	[[nodiscard]] CErrorChain* writeString(const CString& text);
	[[nodiscard]] CErrorChain* writeBuffer(const CBuffer<std::uint8_t>& buffer);

	// Compressed blocks (their code lives in COutputStreamBlocks.cpp): zlib at level 5, or Vrex.
	[[nodiscard]] CErrorChain* writeCompressedData(const CBuffer<std::uint8_t>& buffer, std::uint32_t id);
	[[nodiscard]] CErrorChain* writeCompressedDataVrex(const CBuffer<std::uint8_t>& buffer, std::uint32_t id);

	// UTF-8 of one 8-bit character (1 or 2 bytes) or one code point (0 to 4 bytes, 0 for the
	// dropped ones); shared by every stream that encodes text into its own storage.
	static int encodeChar(std::uint8_t c, std::uint8_t* out)
	{
		if (c < 0x80)
		{
			out[0] = c;
			return 1;
		}
		out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
		out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
		return 2;
	}
	static int encodeCodePoint(char32_t c, std::uint8_t* out)
	{
		if (c < 0x80)
		{
			out[0] = static_cast<std::uint8_t>(c);
			return 1;
		}
		if (c < 0x800)
		{
			out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
			out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
			return 2;
		}
		if (c < 0x10000)
		{
			if (c >= 0xD800 && c <= 0xDFFF)
				return 0;
			out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
			out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
			out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
			return 3;
		}
		if (c > 0x10FFFF)
			return 0;
		out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
		out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
		out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
		out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
		return 4;
	}
};

} // namespace zem
