#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CFileReader;

// Reads a whole text file into memory and hands it out character by character, with line
// and column tracking, push back, C-style comments, backslash escapes and small token readers
// (identifiers, quoted strings with adjacent strings joined, bare words). Every error names
// the file, line and column.
class CTextReader : public CCheckedObject
{
public:
	static constexpr std::int32_t kEncodingUTF8 = 0;
	static constexpr std::int32_t kEncoding16 = 1;
	static constexpr std::int32_t kEncoding32 = 2;
	static constexpr std::int32_t kEncoding8Bit = 3;
	// The whole file is held in memory; larger files are refused.
	static constexpr std::int32_t kMaxFileBytes = 64 << 20;

	struct CPosition
	{
		std::int32_t line = 0;
		std::int32_t column = 0;
		CString fileName;
	};

	CTextReader() = default;
	~CTextReader() override = default;
	CTextReader(const CTextReader&) = delete;
	CTextReader& operator=(const CTextReader&) = delete;

	// Reads the whole of an open file. Encodings other than 0 to 3 read 16-bit units.
	[[nodiscard]] CErrorChain* open(CFileReader& file, bool commentsOff, std::int32_t encoding);
	// The same over bytes in memory, which are copied; name stands for the file in messages.
	void openData(const CString& name, const std::uint8_t* data, std::int32_t size, bool commentsOff, std::int32_t encoding);

	// Appends one character as read here, widening the string when it leaves 8 bits.
	static void appendCodePoint(CString& text, std::int32_t c);
	// The next character after line and blank handling, 0 at the end of the data.
	std::int32_t readRawChar();
	// The next character after comments and escapes; 0 at the end of the data.
	[[nodiscard]] CErrorChain* readChar(std::int32_t* c);
	[[nodiscard]] CErrorChain* skipCommentBlock(const CPosition& start);
	// digitCount 4 or 8 takes exactly that many digits; any other count takes one or more.
	[[nodiscard]] CErrorChain* readHex(int digitCount, std::int32_t* value, const CPosition& escape);

	// Identifier of A-Z, a-z, '_', the two extra characters and (after the first) digits.
	[[nodiscard]] CErrorChain* parseId(CString& id, CPosition* position = nullptr, char extra1 = '_', char extra2 = '_');
	// One or more adjacent quoted segments joined; with allowUnquoted a bare word will do.
	[[nodiscard]] CErrorChain* parseStr(CString& text, CPosition* position = nullptr, bool allowUnquoted = false);
	// Letters, digits, '-' and '_'; may be empty.
	[[nodiscard]] CErrorChain* parseWord(CString& word, CPosition* position = nullptr);

	void pushBack(std::int32_t c);

	// Newlines are blanks: no newline is ever returned. Cleared, every newline comes back.
	void setNewlinesAreBlanks(bool blanks)
	{
		m_newlinesAreBlanks = blanks;
		m_swallowNextNewline = blanks;
	}
	void setSkipBlanks(bool skip) { m_skipBlanks = skip; }
	bool lastCharEscaped() const { return m_lastEscaped; }
	bool lastCharAtLineStart() const { return m_lastLineStart; }
	std::int32_t line() const { return m_line; }
	std::int32_t column() const { return m_column; }
	const CString& fileName() const { return m_fileName; }
	CPosition position() const { return CPosition{m_line, m_column, m_fileName}; }

protected:
	// A line comment starting "//$"; this one skips the rest of the line.
	[[nodiscard]] virtual CErrorChain* processDirective();

private:
	struct CPushedChar
	{
		std::int32_t c;
		std::int32_t line;
		std::int32_t column;
		bool lineStart;
	};
	struct CNewlineMode
	{
		bool swallowNext;
		bool areBlanks;
	};

	void reset(const CString& name, bool commentsOff, std::int32_t encoding);
	// The next code point of the data, 0 at its end.
	std::int32_t decodeChar();
	CNewlineMode newlineMode() const { return CNewlineMode{m_swallowNextNewline, m_newlinesAreBlanks}; }
	void setNewlineMode(const CNewlineMode& mode)
	{
		m_swallowNextNewline = mode.swallowNext;
		m_newlinesAreBlanks = mode.areBlanks;
	}
	[[nodiscard]] CErrorChain* skipLineComment();
	[[nodiscard]] CErrorChain* readEscape(std::int32_t* c, bool* continuation);
	[[nodiscard]] CErrorChain* positionError(const char* text, const CPosition& at);

	bool m_skipBlanks = false;
	bool m_commentsOff = false;
	bool m_lastLineStart = false;
	CString m_fileName;
	std::int32_t m_encoding = kEncodingUTF8;
	CBuffer<std::uint8_t> m_data;
	const std::uint8_t* m_cursor = nullptr;
	std::int32_t m_bytesLeft = 0;
	std::int32_t m_line = 0;
	std::int32_t m_column = 0;
	bool m_newlinePending = false;
	bool m_atLineStart = false;
	bool m_inDirective = false;
	bool m_swallowNextNewline = false;
	bool m_newlinesAreBlanks = false;
	bool m_lastEscaped = false;
	CArray<CPushedChar> m_pushBack;
};

} // namespace zem
