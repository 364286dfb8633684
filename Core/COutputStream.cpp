#include "Core/COutputStream.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/COutputStream");

namespace {

void putCount(std::uint8_t* bytes, std::int32_t count)
{
	const auto value = static_cast<std::uint32_t>(count);
	bytes[0] = static_cast<std::uint8_t>(value);
	bytes[1] = static_cast<std::uint8_t>(value >> 8);
	bytes[2] = static_cast<std::uint8_t>(value >> 16);
	bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

} // namespace

CErrorChain* COutputStream::writeText(const char* text, bool terminator)
{
	std::uint8_t stage[kTextStagingBytes];
	int fill = 0;
	for (const auto* p = reinterpret_cast<const std::uint8_t*>(text); *p != 0; ++p)
	{
		// A two-byte pair never splits across writes.
		const int limit = *p < 0x80 ? kTextStagingBytes : kTextStagingBytes - 1;
		if (fill >= limit)
		{
			if (CErrorChain* error = write(stage, fill))
				return ZEM_PASS_UP(error);
			fill = 0;
		}
		fill += encodeChar(*p, stage + fill);
	}
	if (terminator)
	{
		if (fill == kTextStagingBytes)
		{
			if (CErrorChain* error = write(stage, fill))
				return ZEM_PASS_UP(error);
			fill = 0;
		}
		stage[fill++] = 0;
	}
	return fill == 0 ? nullptr : write(stage, fill);
}

CErrorChain* COutputStream::writeTextWide(const char32_t* text, bool terminator)
{
	std::uint8_t stage[kTextStagingBytes];
	int fill = 0;
	for (const char32_t* p = text; *p != 0; ++p)
	{
		const int limit = *p < 0x80 ? kTextStagingBytes : kTextStagingBytes - 3;
		if (fill >= limit)
		{
			if (CErrorChain* error = write(stage, fill))
				return ZEM_PASS_UP(error);
			fill = 0;
		}
		fill += encodeCodePoint(*p, stage + fill);
	}
	if (terminator)
	{
		if (fill == kTextStagingBytes)
		{
			if (CErrorChain* error = write(stage, fill))
				return ZEM_PASS_UP(error);
			fill = 0;
		}
		stage[fill++] = 0;
	}
	return fill == 0 ? nullptr : write(stage, fill);
}

CErrorChain* COutputStream::writeString(const CString& text)
{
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
