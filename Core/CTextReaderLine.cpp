/*
 * Turns the bytes of a file into lines of text. Opening picks a line reader for the encoding and
 * attaches it to the file and work buffer held by the outer object. Its line loop then pulls one
 * code point at a time from the decoder it inherits from, and the decoder refills the buffer when
 * it runs short. The decoder keeps raw pointers into that buffer, so the buffer has to get its
 * size before it is attached.
 */
#include "Core/CTextReaderLine.h"

#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Core/CTextReaderLine");

namespace {

constexpr std::int32_t kLineReplacementChar = 0xFFFD;
// Must stay at 4 or more, because the decoders wait for up to 4 bytes to be in the buffer at once.
constexpr std::int32_t kMinBufferBytes = 16;

bool isContinuation(std::uint8_t b)
{
	return (b & 0xC0) == 0x80;
}

} // namespace

// Decoders

CErrorChain* CTextReaderLine::CCharReader::fill()
{
	std::uint8_t* start = m_buffer->data();
	// The unread tail may overlap its new place at the front, hence memmove.
	if (m_remaining > 0 && m_current != start)
		std::memmove(start, m_current, static_cast<std::size_t>(m_remaining));
	m_current = start;
	std::int32_t count = m_buffer->size() - m_remaining;
	// With a full buffer nothing is read, and fillFor takes the unchanged count as its signal to
	// stop.
	if (count <= 0)
		return nullptr;
	if (CErrorChain* error = m_source->readAvailable(start + m_remaining, &count))
		return ZEM_PASS_UP(error);
	m_remaining += std::max(count, 0);
	return nullptr;
}

// One read may deliver fewer bytes than asked for, so it repeats until a pass adds nothing.
// Running out is not an error: callers must check m_remaining themselves.
CErrorChain* CTextReaderLine::CCharReader::fillFor(std::int32_t count)
{
	while (m_remaining < count)
	{
		const std::int32_t before = m_remaining;
		if (CErrorChain* error = fill())
			return ZEM_PASS_UP(error);
		if (m_remaining == before)
			break;
	}
	return nullptr;
}

CErrorChain* CTextReaderLine::CCharReaderASCII::readChar(std::int32_t* c)
{
	if (m_remaining < 1)
	{
		if (CErrorChain* error = fillFor(1))
			return ZEM_PASS_UP(error);
		if (m_remaining < 1)
		{
			*c = kEnd;
			return nullptr;
		}
	}
	*c = *m_current++;
	--m_remaining;
	return nullptr;
}

int CTextReaderLine::CCharReaderUTF8::decode(const std::uint8_t* data, int size, std::int32_t* c)
{
	if (size <= 0)
		return 0;
	const std::uint8_t lead = data[0];
	*c = lead;
	if (lead < 0x80)
		return 1;
	int length = 0;
	std::int32_t value = 0;
	std::int32_t minimum = 0;
	// 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which have a
	// one-byte form.
	if (lead >= 0xC2 && lead <= 0xDF)
	{
		length = 2;
		value = lead & 0x1F;
		minimum = 0x80;
	}
	else if (lead >= 0xE0 && lead <= 0xEF)
	{
		length = 3;
		value = lead & 0x0F;
		minimum = 0x800;
	}
	else if (lead >= 0xF0 && lead <= 0xF4)
	{
		length = 4;
		value = lead & 0x07;
		minimum = 0x10000;
	}
	else
		return 1;
	const int available = std::min(size, length);
	// Bytes already present are checked before the sequence is called cut off, so a bad one is
	// settled without more data. E2 82 AC goes from 2 to 0x82 to 0x20AC.
	for (int i = 1; i < available; ++i)
	{
		if (!isContinuation(data[i]))
			return 1;
		value = value << 6 | (data[i] & 0x3F);
	}
	if (available < length)
		return 0;
	// E0 80 80 gives 0, below the minimum 0x800, so only E0 is used up and the next call starts at
	// the first 80.
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 1;
	*c = value;
	return length;
}

CErrorChain* CTextReaderLine::CCharReaderUTF8::readChar(std::int32_t* c)
{
	// Tries the bytes at hand first; 0 means none are left or the sequence is incomplete, and only
	// then is the buffer refilled.
	int used = decode(m_current, m_remaining, c);
	if (used == 0)
	{
		if (CErrorChain* error = fillFor(4))
			return ZEM_PASS_UP(error);
		if (m_remaining == 0)
		{
			*c = kEnd;
			return nullptr;
		}
		used = decode(m_current, m_remaining, c);
		// Cut off by the end of the data: the lead byte stands for itself.
		if (used == 0)
		{
			*c = *m_current;
			used = 1;
		}
	}
	m_current += used;
	m_remaining -= used;
	return nullptr;
}

CErrorChain* CTextReaderLine::CCharReader16::readChar(std::int32_t* c)
{
	// Asks for 4 bytes so that both halves of a surrogate pair are visible, though 2 are enough
	// for a last character. A single odd byte at the end is dropped.
	if (m_remaining < 4)
	{
		if (CErrorChain* error = fillFor(4))
			return ZEM_PASS_UP(error);
	}
	if (m_remaining < 2)
	{
		*c = kEnd;
		return nullptr;
	}
	const std::int32_t unit = m_current[0] | m_current[1] << 8;
	m_current += 2;
	m_remaining -= 2;
	if (unit < 0xD800 || unit > 0xDFFF)
	{
		*c = unit;
		return nullptr;
	}
	*c = kLineReplacementChar;
	if (unit <= 0xDBFF && m_remaining >= 2)
	{
		const std::int32_t low = m_current[0] | m_current[1] << 8;
		// D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A unit that is no low surrogate
		// stays unread and is decoded by the next call.
		if (low >= 0xDC00 && low <= 0xDFFF)
		{
			*c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
			m_current += 2;
			m_remaining -= 2;
		}
	}
	return nullptr;
}

CErrorChain* CTextReaderLine::CCharReader32::readChar(std::int32_t* c)
{
	if (m_remaining < 4)
	{
		if (CErrorChain* error = fillFor(4))
			return ZEM_PASS_UP(error);
		if (m_remaining < 4)
		{
			*c = kEnd;
			return nullptr;
		}
	}
	std::uint32_t unit = 0;
	// Copied rather than read through a cast pointer, since m_current need not be aligned.
	std::memcpy(&unit, m_current, 4);
	m_current += 4;
	m_remaining -= 4;
	// Tested while still unsigned: 0xFFFFFFFF cast to signed would be -1 and pass for kEnd.
	const bool valid = unit <= 0x10FFFF && (unit < 0xD800 || unit > 0xDFFF);
	*c = valid ? static_cast<std::int32_t>(unit) : kLineReplacementChar;
	return nullptr;
}

// Line readers

template <typename TDecoder>
CErrorChain* CTextReaderLine::CLineReader<TDecoder>::readLine(CString& line, std::int32_t* terminator)
{
	std::int32_t room = 80;
	std::int32_t count = 0;
	line = CString();
	line.setLength(room, false);
	for (;;)
	{
		std::int32_t c = 0;
		if (CErrorChain* error = this->readChar(&c))
		{
			line.setLength(count, true);
			return ZEM_PASS_UP(error);
		}
		// Text after the last line feed comes back with terminator 0, so data ending in a line
		// feed yields one more, empty line.
		if (c == TDecoder::kEnd || c == 10)
		{
			*terminator = c == 10 ? 10 : 0;
			line.setLength(count, true);
			return nullptr;
		}
		// Dropped before the length check, so these do not count towards the limit.
		if (c == 13 || c == 0)
			continue;
		// A line of exactly the limit passes; the next character fails, and the caller keeps the
		// part read so far.
		if (count >= m_maxLineChars)
		{
			line.setLength(count, true);
			return ZEM_ERROR(nullptr, "@zemstr_CTextReaderLine_readLine_LineTooLong A text line is longer than %1 characters.",
				CString::fromInt(m_maxLineChars));
		}
		if (count == room)
		{
			// Grows by half, 80 to 120 to 180, and the cap keeps room * 3 from overflowing.
			room = room > INT32_MAX / 3 ? INT32_MAX / 2 : room * 3 / 2;
			line.setLength(room, true);
		}
		// The line starts narrow and is widened at its first character above 255, then stays wide
		// to its end.
		if (c > 255 && !line.isWide())
			line.makeWide(count);
		if (line.isWide())
			line.wideChars()[count] = static_cast<char32_t>(c);
		else
			line.narrowChars()[count] = static_cast<std::uint8_t>(c);
		++count;
	}
}

// The header declares these extern and the template body is only here, so a new decoder needs its
// own line in both places.
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderUTF8>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderASCII>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader16>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader32>;

// Text reader

CTextReaderLine::~CTextReaderLine()
{
	zemDelete(m_lineReader);
}

// Keeps the present line reader if the encoding is unchanged, otherwise replaces it. The caller
// must still attach the file and buffer.
void CTextReaderLine::useEncoding(std::int32_t encoding)
{
	if (encoding != m_encoding || m_lineReader == nullptr)
	{
		zemDelete(m_lineReader);
		m_lineReader = nullptr;
		switch (encoding)
		{
		case kEncodingUTF8:
			m_lineReader = zemNew<CLineReaderUTF8>();
			break;
		case kEncoding8Bit:
			m_lineReader = zemNew<CLineReaderASCII>();
			break;
		case kEncoding16:
			m_lineReader = zemNew<CLineReader16>();
			break;
		default:
			m_lineReader = zemNew<CLineReader32>();
			break;
		}
		m_encoding = encoding;
	}
	// A new line reader starts with the default limit, so the configured one is handed over each
	// time.
	m_lineReader->setMaxLineChars(m_maxLineChars);
}

void CTextReaderLine::setMaxLineChars(std::int32_t count)
{
	m_maxLineChars = std::max(count, 1);
	if (m_lineReader != nullptr)
		m_lineReader->setMaxLineChars(m_maxLineChars);
}

CErrorChain* CTextReaderLine::open(const CString& path, std::int32_t encoding, std::int32_t bufferBytes)
{
	useEncoding(encoding);
	m_buffer.resize(std::max(bufferBytes, kMinBufferBytes));
	if (CErrorChain* error = m_file.open(path, false))
		return ZEM_PASS_UP(error);
	m_lineReader->setSource(&m_file, &m_buffer);
	return nullptr;
}

std::int32_t CTextReaderLine::detectEncoding(
	const std::uint8_t* data, int size, std::int32_t fallbackEncoding, int* markBytes)
{
	*markBytes = 0;
	if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
	{
		*markBytes = 3;
		return kEncodingUTF8;
	}
	// Must come before the 16-bit test, because this mark also begins with FF FE.
	if (size >= 4 && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0 && data[3] == 0)
	{
		*markBytes = 4;
		return kEncoding32;
	}
	if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
	{
		*markBytes = 2;
		return kEncoding16;
	}
	return fallbackEncoding;
}

CErrorChain* CTextReaderLine::openDetected(const CString& path, std::int32_t fallbackEncoding, std::int32_t bufferBytes)
{
	if (CErrorChain* error = m_file.open(path, false))
		return ZEM_PASS_UP(error);
	std::uint8_t head[4] = {};
	std::int32_t count = 4;
	if (CErrorChain* error = m_file.readAvailable(head, &count))
		return ZEM_PASS_UP(error);
	int markBytes = 0;
	useEncoding(detectEncoding(head, count, fallbackEncoding, &markBytes));
	// The probe took up to 4 bytes straight from the file, so reading goes back to just after the
	// mark: 3 for UTF-8, 0 without one.
	if (CErrorChain* error = m_file.setPosition(markBytes))
		return ZEM_PASS_UP(error);
	m_buffer.resize(std::max(bufferBytes, kMinBufferBytes));
	m_lineReader->setSource(&m_file, &m_buffer);
	return nullptr;
}

CErrorChain* CTextReaderLine::readLine(CString& line, std::int32_t* terminator)
{
	if (m_lineReader == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CTextReaderLine_readLine_NotOpen No text file is open for reading.");
	return ZEM_PASS_UP(m_lineReader->readLine(line, terminator));
}

} // namespace zem
