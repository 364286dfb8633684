#pragma once

#include <cstdint>

namespace zem {

template <typename T>
class CBuffer;
class CStringList;

// The framework's text type. Holds 8-bit characters (code points 0..255) or 32-bit code
// points, always followed by a zero character of its width. Short texts live in the inline
// buffer; longer ones in pooled heap blocks that never shrink and never go back inline.
class CString
{
public:
	static constexpr int kInlineBytes = 27;
	static constexpr int kInlineNarrowLength = kInlineBytes - 1; // 26 characters
	static constexpr int kInlineWideLength = kInlineBytes / 4 - 1; // 5 characters
	static constexpr int kMaxMinDigits = 129;

	constexpr CString() : m_data(m_inline), m_capacity(0), m_length(0), m_inline{}, m_wide(0) {}
	CString(const char* text);
	// Always 32-bit, even when every code point is below 256.
	CString(const char32_t* text);
	CString(const CString& other);
	CString(CString&& other) noexcept;
	~CString();

	CString& operator=(const CString& other);
	CString& operator=(CString&& other) noexcept;
	CString& operator=(const char* text);

	// Storage

	int length() const { return m_length; }
	bool isEmpty() const { return m_length == 0; }
	bool isWide() const { return m_wide != 0; }
	bool isInline() const { return m_data == m_inline; }
	// Bytes of the heap block; 0 while the text is inline.
	int heapCapacity() const { return isInline() ? 0 : m_capacity; }

	// The 8-bit characters, NUL-terminated; meaningful for 8-bit strings only.
	const char* c_str() const { return reinterpret_cast<const char*>(m_data); }
	const std::uint8_t* narrowChars() const { return m_data; }
	std::uint8_t* narrowChars() { return m_data; }
	// The 32-bit characters, zero-terminated; meaningful for 32-bit strings only.
	const char32_t* wideChars() const { return reinterpret_cast<const char32_t*>(m_data); }
	char32_t* wideChars() { return reinterpret_cast<char32_t*>(m_data); }
	// Code point at an index below length, whatever the width.
	char32_t charAt(int index) const { return isWide() ? wideChars()[index] : m_data[index]; }

	// Sets the length to n, writing the terminator; with keep the old text is preserved.
	// Returns the character pointer (bytes or 32-bit words, by width).
	void* setLength(int n, bool keep);
	// Turns an 8-bit string into a 32-bit one, widening its first n characters.
	void makeWide(int n);
	void assign(const CString& source);
	void assign(const char* text);

	// Appending, cutting and replacing

	void append(const CString& other);
	// The bytes of a C string as 8-bit characters (as code points when this string is 32-bit).
	void append(const char* text);
	void appendChar(char c);
	// One code point; an 8-bit string becomes 32-bit for a code above 255.
	void appendCodePoint(char32_t code);
	// count -1 or past the end means to the end of the other string.
	void appendRange(const CString& other, int start, int count);
	CString& operator+=(const CString& other);
	CString& operator+=(const char* text);

	CString substring(int start, int count = -1) const;
	void replace(int index, int count, const CString& replacement);
	void replace(int index, int count, const char* replacement);
	CString replaceChar(char from, char to) const;
	CString toNarrow() const;
	// ASCII only: independent of the C library's locale.
	CString toLower() const;
	CString toUpper() const;
	// Without leading and trailing space, tab, line feed and carriage return.
	CString trimmed() const;

	// Searching and comparing

	int find(const CString& text, int start = 0) const;
	int find(const char* text, int start = 0) const;
	// Last occurrence beginning at or before start; start -1 means from the end.
	int findLast(const CString& text, int start = -1) const;
	int findLast(const char* text, int start = -1) const;
	bool equals(const char* text) const;
	bool equals(const CString& other) const { return compare(*this, other) == 0; }
	// Code point order, whatever the widths; the order of string-keyed maps.
	static int compare(const CString& a, const CString& b);
	// Appends the pieces between separators to target.
	void split(CStringList& target, char32_t separator, bool skipEmpty, bool clearFirst) const;

	// Numbers and encodings

	static CString fromInt(std::int32_t value, int minDigits = 0, int radix = 10);
	static CString fromInt64(std::int64_t value, int minDigits = 0, int radix = 10);
	// value holds the number times 10^decimals.
	static CString fromFixed(std::int64_t value, int decimals);
	// Decimal, or hexadecimal after "0x", "#" or "$"; an optional leading '-'.
	std::int32_t toInt(std::int32_t defaultValue, bool* ok = nullptr) const;
	// By the decimal rule of parseDouble, whatever the width; the default when not a number.
	double toDouble(bool* ok = nullptr, double defaultValue = 0.0) const;
	// NUL-terminated UTF-8 into target; target's size includes the terminating zero.
	void toUTF8(CBuffer<std::uint8_t>& target) const;
	// Malformed, overlong, surrogate and out-of-range sequences are dropped.
	void assignUTF8(const char* utf8);

private:
	std::uint32_t* wideWords() { return reinterpret_cast<std::uint32_t*>(m_data); }
	const std::uint32_t* wideWords() const { return reinterpret_cast<const std::uint32_t*>(m_data); }
	// Whether a pointer lies in this string's characters, which a resize may move.
	bool holds(const void* pointer) const;
	void freeHeapBlock();
	void narrowInPlace();
	void appendBytes(const char* text, int count);
	void takeHeapBlock(int bytes, bool keep, int keepBytes);

	std::uint8_t* m_data;
	std::int32_t m_capacity;
	std::int32_t m_length;
	alignas(4) std::uint8_t m_inline[kInlineBytes];
	std::uint8_t m_wide;
};

CString operator+(const CString& a, const char* b);
CString operator+(const CString& a, const CString& b);
CString concatString(const char* a, const CString& b);
inline bool operator==(const CString& a, const CString& b) { return CString::compare(a, b) == 0; }
inline bool operator==(const CString& a, const char* b) { return a.equals(b); }

// Replaces every occurrence of find, left to right; replacement text is not searched again.
void stringReplaceAll(CString& text, const char* find, const char* replacement);
void stringReplaceAll(CString& text, const char* find, const CString& replacement);

// Locale-independent decimal parsing: [+-] digits [('.'|',') digits] [(e|E) [+-] digits].
// On a malformed text ok is false and the value of the digits read before the fault returned.
double parseDouble(const char* text, bool* ok = nullptr);
double parseDoubleWide(const char32_t* text, bool* ok = nullptr);
// "0"/"false" and "1"/"true", else a number counting as true at magnitude 0.5 or more.
bool parseBoolString(const CString& text, bool defaultValue, bool* ok = nullptr);

// The shared empty 8-bit string.
extern const CString emptyString;

} // namespace zem
