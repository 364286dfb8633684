/*
 * Turns a block of bytes into characters and then into identifiers, strings and words. decodeChar
 * yields code points, readRawChar adds positions, blank skipping and push back, readChar removes
 * comments and resolves escapes, and the parse methods build tokens on top. A token parser that
 * reads one character too far pushes it back with its position. The newline mode decides whether a
 * line end is returned or swallowed; parsers that must see line ends switch it off and put it back
 * when they succeed. The value 0 stands for the end of the data at every level.
 */
#include "Core/CTextReader.h"

#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CTextReaderLine.h"

#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("Core/CTextReader");

namespace {

constexpr std::int32_t kReplacementChar = 0xFFFD;

bool isDigit(std::int32_t c)
{
	return c >= '0' && c <= '9';
}

bool isLetter(std::int32_t c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hexDigit(std::int32_t c)
{
	if (isDigit(c))
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

} // namespace

// Opening and decoding

void CTextReader::reset(const CString& name, bool commentsOff, std::int32_t encoding)
{
	m_fileName = name;
	m_commentsOff = commentsOff;
	// An encoding outside the known range is read as 16-bit text.
	m_encoding = encoding >= kEncodingUTF8 && encoding <= kEncoding8Bit ? encoding : kEncoding16;
	// The cursor points into m_data, so the data must be in place before reset is called.
	m_cursor = m_data.data();
	m_bytesLeft = m_data.size();
	m_line = 1;
	m_column = 0;
	m_skipBlanks = true;
	m_atLineStart = true;
	m_lastLineStart = false;
	m_newlinePending = false;
	m_inDirective = false;
	m_lastEscaped = false;
	m_pushBack.clear();
	setNewlinesAreBlanks(true);
}

// A failure before the buffer is resized leaves the text loaded earlier as it was.
CErrorChain* CTextReader::open(CFileReader& file, bool commentsOff, std::int32_t encoding)
{
	int size = 0;
	if (CErrorChain* error = file.getSizeInt(&size))
		return ZEM_PASS_UP(error);
	if (size > kMaxFileBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CTextReader_open_FileTooLarge File '%1' is too large to be read as text.", file.path());
	if (CErrorChain* error = file.setPosition(0))
		return ZEM_PASS_UP(error);
	m_data.reset(size);
	if (CErrorChain* error = file.read(m_data.data(), size))
	{
		// After a failed read the reader is left on empty data and not on a partly filled buffer.
		m_data.reset(0);
		reset(file.path(), commentsOff, encoding);
		return ZEM_PASS_UP(error);
	}
	reset(file.path(), commentsOff, encoding);
	return nullptr;
}

void CTextReader::openData(
	const CString& name, const std::uint8_t* data, std::int32_t size, bool commentsOff, std::int32_t encoding)
{
	m_data.reset(size > 0 ? size : 0);
	// The bytes are copied, so the caller's block may go away after the call.
	if (size > 0)
		std::memcpy(m_data.data(), data, static_cast<std::size_t>(size));
	reset(name, commentsOff, encoding);
}

std::int32_t CTextReader::decodeChar()
{
	std::int32_t c = 0;
	int used = 0;
	switch (m_encoding)
	{
	case kEncodingUTF8:
		// A sequence cut off by the end of the data ends the input.
		used = CTextReaderLine::CCharReaderUTF8::decode(m_cursor, m_bytesLeft, &c);
		break;
	case kEncoding8Bit:
		if (m_bytesLeft >= 1)
		{
			c = m_cursor[0];
			used = 1;
		}
		break;
	case kEncoding32:
		if (m_bytesLeft >= 4)
		{
			std::uint32_t unit = 0;
			// Copied because the cursor need not be aligned for a 32-bit read.
			std::memcpy(&unit, m_cursor, 4);
			c = unit <= 0x10FFFF ? static_cast<std::int32_t>(unit) : kReplacementChar;
			used = 4;
		}
		break;
	default:
		if (m_bytesLeft >= 2)
		{
			// Low byte first: 0x41 0x00 gives 0x41.
			c = m_cursor[0] | m_cursor[1] << 8;
			used = 2;
		}
		break;
	}
	if (used == 0 || c == 0)
	{
		// A zero character or a cut-off unit ends the input for good; later calls find no bytes
		// and return 0 as well.
		m_bytesLeft = 0;
		return 0;
	}
	m_cursor += used;
	m_bytesLeft -= used;
	return c;
}

// Characters

void CTextReader::pushBack(std::int32_t c)
{
	// The end of the data needs no push back: it reads as the end again.
	if (c == 0)
		return;
	// The current position is stored with the character, so push back before reading on. The last
	// one pushed is read first.
	m_pushBack.add(CPushedChar{c, m_line, m_column, m_lastLineStart});
}

void CTextReader::appendCodePoint(CString& text, std::int32_t c)
{
	const int n = text.length();
	// The text stays 8-bit until the first code above 255 and is 32-bit from then on.
	if (!text.isWide() && c > 255)
		text.makeWide(n);
	text.setLength(n + 1, true);
	if (text.isWide())
		text.wideChars()[n] = static_cast<char32_t>(c);
	else
		text.narrowChars()[n] = static_cast<std::uint8_t>(c);
}

std::int32_t CTextReader::readRawChar()
{
	for (;;)
	{
		std::int32_t c = 0;
		const bool pushed = !m_pushBack.isEmpty();
		if (pushed)
		{
			const CPushedChar top = m_pushBack.last();
			m_pushBack.setCount(m_pushBack.count() - 1);
			c = top.c;
			m_line = top.line;
			m_column = top.column;
			m_lastLineStart = top.lineStart;
		}
		else
		{
			c = decodeChar();
			if (c == 0)
				return 0;
			if (m_newlinePending)
			{
				// The line count moves on with the character after a newline, so the newline
				// itself is reported at the end of its own line.
				++m_line;
				m_column = 1;
				m_newlinePending = false;
			}
			else
				++m_column;
		}
		// With carriage returns dropped, CR LF comes out as one newline.
		if (c == '\r')
			continue;
		// Taken before m_atLineStart changes below: true when nothing but skipped blanks came
		// earlier on the line.
		if (!pushed)
			m_lastLineStart = m_atLineStart;
		if (c == '\t')
		{
			// Rounds the column up to a multiple of 4: a tab at column 6 moves to 8, one at 4
			// stays. A pushed-back tab already carries the rounded column.
			if (!pushed)
				m_column += (4 - m_column % 4) % 4;
			if (m_skipBlanks)
				continue;
			m_atLineStart = false;
			return c;
		}
		if (c == '\n')
		{
			m_newlinePending = true;
			m_atLineStart = true;
			// Indentation of the next line is skipped, until the first character that is not a
			// blank.
			m_skipBlanks = true;
			const bool swallow = m_swallowNextNewline;
			// The swallow flag covers one newline and is set again just while newlines count as
			// blanks.
			m_swallowNextNewline = m_newlinesAreBlanks;
			if (swallow)
				continue;
			return c;
		}
		if (c == ' ' && m_skipBlanks)
			continue;
		m_skipBlanks = false;
		m_atLineStart = false;
		return c;
	}
}

CErrorChain* CTextReader::readChar(std::int32_t* c)
{
	m_lastEscaped = false;
	for (;;)
	{
		const std::int32_t raw = readRawChar();
		if (raw == '/' && !m_commentsOff && !m_inDirective)
		{
			const CPushedChar slash{raw, m_line, m_column, m_lastLineStart};
			const CNewlineMode mode = newlineMode();
			// A comment's own newline must come back to end it.
			setNewlineMode(CNewlineMode{false, false});
			const std::int32_t next = readRawChar();
			CErrorChain* error = nullptr;
			if (next == '/')
				error = skipLineComment();
			else if (next == '*')
				error = skipCommentBlock(CPosition{slash.line, slash.column, m_fileName});
			else
			{
				// A lone slash: the character after it goes back and the slash's own position is
				// restored. A newline pushed back here is judged again under the caller's mode
				// when it is read.
				pushBack(next);
				m_line = slash.line;
				m_column = slash.column;
				m_lastLineStart = slash.lineStart;
				setNewlineMode(mode);
				*c = raw;
				return nullptr;
			}
			setNewlineMode(mode);
			if (error != nullptr)
				return ZEM_PASS_UP(error);
			// The newline that ended a line comment has been consumed with it and is not returned.
			continue;
		}
		if (raw != '\\')
		{
			*c = raw;
			return nullptr;
		}
		bool continuation = false;
		if (CErrorChain* error = readEscape(c, &continuation))
			return ZEM_PASS_UP(error);
		if (!continuation)
		{
			// Lets the parsers tell an escaped quote or newline from a plain one.
			m_lastEscaped = true;
			return nullptr;
		}
	}
}

CErrorChain* CTextReader::skipLineComment()
{
	std::int32_t c = readRawChar();
	if (c == '$')
	{
		m_inDirective = true;
		CErrorChain* error = processDirective();
		m_inDirective = false;
		return ZEM_PASS_UP(error);
	}
	while (c != '\n' && c != 0)
		c = readRawChar();
	return nullptr;
}

CErrorChain* CTextReader::processDirective()
{
	std::int32_t c = readRawChar();
	while (c != '\n' && c != 0)
		c = readRawChar();
	return nullptr;
}

CErrorChain* CTextReader::readEscape(std::int32_t* c, bool* continuation)
{
	const CPosition backslash = position();
	const CNewlineMode mode = newlineMode();
	// The character after the backslash must be seen even when it is a newline.
	setNewlineMode(CNewlineMode{false, false});
	const std::int32_t next = readRawChar();
	setNewlineMode(mode);
	*continuation = false;
	switch (next)
	{
	case 0:
		return positionError("@zemstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).", backslash);
	case ' ':
	case '\t':
		// Blanks after the backslash: the newline ending this line is dropped.
		m_swallowNextNewline = true;
		*continuation = true;
		return nullptr;
	// "ab\" at the end of a line followed by "cd" reads as "abcd", and the second line's
	// indentation is skipped.
	case '\n':
		// The newline itself was the continued one; the next line's newline stays.
		*continuation = true;
		return nullptr;
	case 'U':
		return ZEM_PASS_UP(readHex(8, c, backslash));
	case 'u':
		return ZEM_PASS_UP(readHex(4, c, backslash));
	case 'x':
		return ZEM_PASS_UP(readHex(0, c, backslash));
	case 'b':
		*c = 8;
		return nullptr;
	case 'n':
		*c = 10;
		return nullptr;
	case 'r':
		*c = 13;
		return nullptr;
	case 't':
		*c = 9;
		return nullptr;
	// Any other character stands for itself, which is how a backslash, a quote or a slash is
	// written.
	default:
		*c = next;
		return nullptr;
	}
}

CErrorChain* CTextReader::skipCommentBlock(const CPosition& start)
{
	std::int32_t previous = 0;
	for (;;)
	{
		const std::int32_t c = readRawChar();
		// The error names the place where the comment began, not the end of the data.
		if (c == 0)
			return positionError(
				"@zemstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', line %2, pos %3).", start);
		if (previous == '*' && c == '/')
			break;
		previous = c;
	}
	// Blanks directly after the comment are skipped too.
	m_skipBlanks = true;
	return nullptr;
}

CErrorChain* CTextReader::readHex(int digitCount, std::int32_t* value, const CPosition& escape)
{
	std::uint32_t result = 0;
	if (digitCount == 4 || digitCount == 8)
	{
		for (int i = 0; i < digitCount; ++i)
		{
			const int digit = hexDigit(readRawChar());
			if (digit < 0)
				return positionError(
					"@zemstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', line %2, pos %3).", escape);
			result = result << 4 | static_cast<std::uint32_t>(digit);
		}
	}
	else
	{
		int digits = 0;
		for (;;)
		{
			const std::int32_t c = readRawChar();
			const int digit = hexDigit(c);
			if (digit < 0)
			{
				pushBack(c);
				break;
			}
			// With more than eight digits the upper bits are shifted out and the last eight count.
			result = result << 4 | static_cast<std::uint32_t>(digit);
			++digits;
		}
		if (digits == 0)
			return positionError(
				"@zemstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line %2, pos %3).", escape);
	}
	*value = static_cast<std::int32_t>(result);
	return nullptr;
}

CErrorChain* CTextReader::positionError(const char* text, const CPosition& at)
{
	return ZEM_ERROR(nullptr, text, at.fileName, CString::fromInt(at.line), CString::fromInt(at.column));
}

// Tokens

CErrorChain* CTextReader::parseId(CString& id, CPosition* position, char extra1, char extra2)
{
	id = CString();
	const CNewlineMode mode = newlineMode();
	// If newlines were swallowed here, "ab" and "cd" on two lines would run together into one
	// identifier.
	setNewlineMode(CNewlineMode{false, false});
	m_skipBlanks = true;
	auto isIdChar = [&](std::int32_t c) { return isLetter(c) || c == '_' || c == extra1 || c == extra2; };
	std::int32_t c = 0;
	do
	{
		if (CErrorChain* error = readChar(&c))
			return ZEM_PASS_UP(error);
	} while (c == '\n' && mode.areBlanks && !m_lastEscaped);
	const CPosition start = this->position();
	if (isDigit(c))
		return ZEM_ERROR(nullptr,
			"@zemstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file '%2', line %3, pos %4).",
			CString::fromInt(c), start.fileName, CString::fromInt(start.line), CString::fromInt(start.column));
	// extra1 and extra2 are accepted as the first character as well as later ones; digits only
	// after the first.
	if (c == 0 || !isIdChar(c))
		return positionError("@zemstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).", start);
	if (position != nullptr)
		*position = start;
	for (;;)
	{
		appendCodePoint(id, c);
		if (CErrorChain* error = readChar(&c))
			return ZEM_PASS_UP(error);
		if (c == 0)
			break;
		if (isIdChar(c) || isDigit(c))
			continue;
		// A newline that counts as a blank is used up as the end of the identifier; otherwise it
		// goes back for the caller to see.
		if (c != '\n' || !mode.areBlanks)
			pushBack(c);
		break;
	}
	setNewlineMode(mode);
	return nullptr;
}

// Joins neighbouring segments that use the same quote: "ab" "cd" gives abcd, whereas a segment in
// the other quote is left unread. Looking for a further segment also consumes the blanks, comments
// and permitted newlines after the string.
CErrorChain* CTextReader::parseStr(CString& text, CPosition* position, bool allowUnquoted)
{
	text = CString();
	const bool commentsOff = m_commentsOff;
	const CNewlineMode mode = newlineMode();
	setNewlineMode(CNewlineMode{false, false});
	std::int32_t quote = 0;
	for (int segments = 0;; ++segments)
	{
		m_skipBlanks = true;
		std::int32_t c = 0;
		do
		{
			if (CErrorChain* error = readChar(&c))
				return ZEM_PASS_UP(error);
		} while (c == '\n' && mode.areBlanks && !m_lastEscaped);
		const bool isQuote = !m_lastEscaped && (segments == 0 ? (c == '"' || c == '\'') : c == quote);
		if (!isQuote)
		{
			if (segments > 0)
			{
				pushBack(c);
				break;
			}
			if (!allowUnquoted)
				return positionError(
					"@zemstr_CTextReader_parseStr_StringStartExpected String's starting quote expected (file '%1', line %2, pos %3).",
					this->position());
			// The word parser reads this character again, now under the caller's newline mode.
			pushBack(c);
			setNewlineMode(mode);
			return ZEM_PASS_UP(parseWord(text, position));
		}
		if (segments == 0)
		{
			quote = c;
			if (position != nullptr)
				*position = this->position();
		}
		// Keeps "a//b" whole inside quotes. The old setting returns after each segment, so
		// comments may stand between segments.
		m_commentsOff = true;
		for (;;)
		{
			if (CErrorChain* error = readChar(&c))
				return ZEM_PASS_UP(error);
			if (m_lastEscaped)
			{
				if (c != 0)
					appendCodePoint(text, c);
				continue;
			}
			if (c == 0)
				return positionError(
					"@zemstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading string (file '%1', line %2, pos %3).",
					this->position());
			if (c == '\n')
				return positionError(
					"@zemstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading string (file '%1', line %2, pos %3).",
					this->position());
			if (c == quote)
				break;
			appendCodePoint(text, c);
		}
		m_commentsOff = commentsOff;
	}
	setNewlineMode(mode);
	return nullptr;
}

// Takes letters, digits, '-' and '_'. The word can come out empty without an error, when the first
// character is none of these.
CErrorChain* CTextReader::parseWord(CString& word, CPosition* position)
{
	word = CString();
	if (position != nullptr)
		*position = this->position();
	for (;;)
	{
		std::int32_t c = 0;
		if (CErrorChain* error = readChar(&c))
			return ZEM_PASS_UP(error);
		// A newline that ends the word is consumed, while any other ending character is pushed
		// back.
		if (c == 0 || c == '\n')
			return nullptr;
		if (isLetter(c) || isDigit(c) || c == '-' || c == '_')
			appendCodePoint(word, c);
		else
		{
			pushBack(c);
			return nullptr;
		}
	}
}

} // namespace zem
