#pragma once

#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CFileReader.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;

// Reads a text file line by line in one of four encodings, through a work buffer that is
// refilled only when a character needs more bytes than remain.
class CTextReaderLine
{
public:
	static constexpr std::int32_t kEncodingUTF8 = 0;
	static constexpr std::int32_t kEncoding8Bit = 1;
	static constexpr std::int32_t kEncoding16 = 2;
	static constexpr std::int32_t kEncoding32 = 3;
	// A line never holds more characters than this, whatever the file says.
	static constexpr std::int32_t kDefaultMaxLineChars = 1 << 24;

	// Decoders: readChar gives a code point, or kEnd when the data is exhausted. A 0 byte
	// in the data comes back as the character 0, not as the end.
	class CCharReader : public CCheckedObject
	{
	public:
		static constexpr std::int32_t kEnd = -1;

		void attach(CInputStream* source, CBuffer<std::uint8_t>* buffer)
		{
			m_source = source;
			m_buffer = buffer;
			m_current = buffer != nullptr ? buffer->data() : nullptr;
			m_remaining = 0;
		}

	protected:
		// Moves the unread bytes to the front and reads as many as fit behind them.
		[[nodiscard]] CErrorChain* fill();
		// Fills until at least count bytes remain or the source has no more.
		[[nodiscard]] CErrorChain* fillFor(std::int32_t count);

		CInputStream* m_source = nullptr;
		CBuffer<std::uint8_t>* m_buffer = nullptr;
		const std::uint8_t* m_current = nullptr;
		std::int32_t m_remaining = 0;
	};

	class CCharReaderASCII : public CCharReader
	{
	public:
		[[nodiscard]] CErrorChain* readChar(std::int32_t* c);
	};

	// A malformed, overlong or surrogate sequence yields its lead byte as an 8-bit character,
	// so stray Latin-1 text survives and no byte swallows a following line feed.
	class CCharReaderUTF8 : public CCharReader
	{
	public:
		[[nodiscard]] CErrorChain* readChar(std::int32_t* c);
		// Bytes used by the sequence at data, 0 when it is cut off after `size` valid bytes
		// (more data could complete it); *c receives the character.
		static int decode(const std::uint8_t* data, int size, std::int32_t* c);
	};

	// Little-endian 16-bit units; surrogate pairs are joined, a lone surrogate gives U+FFFD.
	class CCharReader16 : public CCharReader
	{
	public:
		[[nodiscard]] CErrorChain* readChar(std::int32_t* c);
	};

	// Little-endian 32-bit units; values outside Unicode give U+FFFD.
	class CCharReader32 : public CCharReader
	{
	public:
		[[nodiscard]] CErrorChain* readChar(std::int32_t* c);
	};

	class CLineReaderBase : public CCheckedObject
	{
	public:
		virtual void setSource(CInputStream* source, CBuffer<std::uint8_t>* buffer) = 0;
		// terminator: 10 after a line feed, 0 at the end of the data. Carriage returns and
		// 0 characters are dropped.
		[[nodiscard]] virtual CErrorChain* readLine(CString& line, std::int32_t* terminator) = 0;

		void setMaxLineChars(std::int32_t count) { m_maxLineChars = count; }

	protected:
		std::int32_t m_maxLineChars = kDefaultMaxLineChars;
	};

	template <typename TDecoder>
	class CLineReader : public CLineReaderBase, public TDecoder
	{
	public:
		void setSource(CInputStream* source, CBuffer<std::uint8_t>* buffer) override { this->attach(source, buffer); }
		[[nodiscard]] CErrorChain* readLine(CString& line, std::int32_t* terminator) override;
	};

	class CLineReaderUTF8 : public CLineReader<CCharReaderUTF8>
	{
	};
	class CLineReaderASCII : public CLineReader<CCharReaderASCII>
	{
	};
	class CLineReader16 : public CLineReader<CCharReader16>
	{
	};
	class CLineReader32 : public CLineReader<CCharReader32>
	{
	};

	CTextReaderLine() = default;
	~CTextReaderLine();
	CTextReaderLine(const CTextReaderLine&) = delete;
	CTextReaderLine& operator=(const CTextReaderLine&) = delete;

	// Encodings other than 0, 1 and 2 read 32-bit units.
	[[nodiscard]] CErrorChain* open(const CString& path, std::int32_t encoding, std::int32_t bufferBytes);
	// Chooses the encoding by a byte-order mark (UTF-8, UTF-16 LE, UTF-32 LE), which is
	// skipped; without one the fallback encoding reads from the first byte.
	[[nodiscard]] CErrorChain* openDetected(const CString& path, std::int32_t fallbackEncoding, std::int32_t bufferBytes);
	[[nodiscard]] CErrorChain* readLine(CString& line, std::int32_t* terminator);

	void setMaxLineChars(std::int32_t count);
	std::int32_t encoding() const { return m_encoding; }
	CFileReader& file() { return m_file; }

	// Encoding and byte-order-mark length for the first bytes of a file.
	static std::int32_t detectEncoding(const std::uint8_t* data, int size, std::int32_t fallbackEncoding, int* markBytes);

private:
	void useEncoding(std::int32_t encoding);

	std::int32_t m_encoding = -1;
	CBuffer<std::uint8_t> m_buffer;
	CFileReader m_file;
	CLineReaderBase* m_lineReader = nullptr;
	std::int32_t m_maxLineChars = kDefaultMaxLineChars;
};

// Compiled once, in CTextReaderLine.cpp.
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderUTF8>;
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderASCII>;
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader16>;
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader32>;

} // namespace zem
