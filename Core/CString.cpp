/*
 * Implements a string whose characters are held as bytes or as 32-bit words, in an inline buffer
 * or in one pooled heap block. Storage grows in setLength and makeWide, and the editing methods go
 * through these two, which also keep a zero behind the last character. Adding wide text widens a
 * narrow string, while searches and comparisons go by code and give the same answer for either
 * width. Sources that may lie in the string's own storage are copied first, because a resize can
 * free them. The number parsers are templates over both widths and rely on the closing zero for
 * decimals.
 */
#include "Core/CString.h"

#include "Core/CBuffer.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace zem {

// constinit makes it ready before the dynamic initialisers of other globals run, so they may use
// it.
constinit const CString emptyString;

namespace {

// Lengths and capacities are held as int, so no block may be larger than this.
constexpr std::int64_t kMaxBlockBytes = INT32_MAX;

// Sizes beyond an int32 cannot be represented; like an exhausted allocator, that ends the process.
int checkedSize(std::int64_t value)
{
	if (value < 0 || value > kMaxBlockBytes)
		std::abort();
	return static_cast<int>(value);
}

// Takes 64 bits so that a caller can pass index + count without overflow. The result may equal
// length: with length 5, -3 gives 0 and 12 gives 5.
int clampIndex(std::int64_t index, int length)
{
	return index < 0 ? 0 : (index > length ? length : static_cast<int>(index));
}

// Characters compare as code points: 8-bit ones unsigned, 32-bit ones as signed values.
inline std::int64_t codeValue(std::uint8_t c) { return c; }
inline std::int64_t codeValue(std::uint32_t c) { return static_cast<std::int32_t>(c); }

// Both sides must hold count characters, as nothing is checked here. Through codeValue the byte
// 0xE9 equals the word 0xE9.
template <typename A, typename B>
bool matchesAt(const A* text, const B* pattern, int count)
{
	for (int i = 0; i < count; ++i)
	{
		if (codeValue(text[i]) != codeValue(pattern[i]))
			return false;
	}
	return true;
}

// The first differing code decides; if one text begins the other, the shorter sorts first, so "ab"
// comes before "abc".
template <typename A, typename B>
int compareCodes(const A* a, int lengthA, const B* b, int lengthB)
{
	const int common = lengthA < lengthB ? lengthA : lengthB;
	for (int i = 0; i < common; ++i)
	{
		const std::int64_t ca = codeValue(a[i]);
		const std::int64_t cb = codeValue(b[i]);
		if (ca != cb)
			return ca > cb ? 1 : -1;
	}
	return lengthA == lengthB ? 0 : (lengthA > lengthB ? 1 : -1);
}

// A read-only run of characters of either width, for the search helpers.
struct CharRun
{
	// Borrowed: a run is good only while the string or C text behind it is neither changed nor
	// destroyed.
	const void* chars;
	int length;
	bool wide;

	const std::uint8_t* narrow() const { return static_cast<const std::uint8_t*>(chars); }
	const std::uint32_t* words() const { return static_cast<const std::uint32_t*>(chars); }
};

CharRun runOf(const CString& s)
{
	return { s.isWide() ? static_cast<const void*>(s.wideChars()) : s.narrowChars(), s.length(), s.isWide() };
}

// Null becomes a run of length 0, which the searches report as not found.
CharRun runOf(const char* text)
{
	return { text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0, false };
}

// index + pattern.length must not pass the end of text; the loops of both searches keep to that.
bool runMatchesAt(const CharRun& text, int index, const CharRun& pattern)
{
	if (text.wide)
	{
		return pattern.wide ? matchesAt(text.words() + index, pattern.words(), pattern.length)
							: matchesAt(text.words() + index, pattern.narrow(), pattern.length);
	}
	return pattern.wide ? matchesAt(text.narrow() + index, pattern.words(), pattern.length)
						: std::memcmp(text.narrow() + index, pattern.narrow(), pattern.length) == 0;
}

int findRun(const CharRun& text, const CharRun& pattern, int start)
{
	if (pattern.length == 0 || start >= text.length)
		return -1;
	if (start < 0)
		start = 0;
	// Subtracting avoids the overflow that start + pattern.length could have. After this test at
	// least one position is left to try.
	if (pattern.length > text.length - start)
		return -1;
	if (!text.wide && !pattern.wide)
	{
		// A byte search is right only where both sides have one byte per character. Wide text is
		// stepped word by word below, so that a hit cannot begin in the middle of a character.
		const void* hit = memmem(text.narrow() + start, text.length - start, pattern.narrow(), pattern.length);
		return hit != nullptr ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - text.narrow()) : -1;
	}
	for (int i = start; i <= text.length - pattern.length; ++i)
	{
		if (runMatchesAt(text, i, pattern))
			return i;
	}
	return -1;
}

int findLastRun(const CharRun& text, const CharRun& pattern, int start)
{
	if (pattern.length == 0 || pattern.length > text.length)
		return -1;
	// The highest index at which a match can begin. For a text of 10 and a pattern of 3 it is 7,
	// and a start of -1 or 9 becomes 7 too.
	const int last = text.length - pattern.length;
	if (start < 0 || start > last)
		start = last;
	for (int i = start; i >= 0; --i)
	{
		if (runMatchesAt(text, i, pattern))
			return i;
	}
	return -1;
}

bool isBlank(char32_t c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Changes codes within first to last only. Called with the ASCII letters, it leaves a letter such
// as 0xE9 in its case.
template <typename C>
void mapAsciiRange(C* chars, int length, char32_t first, char32_t last, int offset)
{
	for (int i = 0; i < length; ++i)
	{
		if (chars[i] >= first && chars[i] <= last)
			chars[i] = static_cast<C>(chars[i] + offset);
	}
}

// Digits of magnitude in the radix, padded with '0' to `width` digits, '-' in front when negative.
CString formatInteger(std::uint64_t magnitude, bool negative, int minDigits, int radix)
{
	if (radix < 2 || radix > 36)
		radix = 10;
	minDigits = minDigits < 0 ? 0 : (minDigits > CString::kMaxMinDigits ? CString::kMaxMinDigits : minDigits);
	// The minus sign counts towards minDigits: with 3, the value 5 becomes "005" and -5 becomes
	// "-05".
	const int width = negative ? minDigits - 1 : minDigits;

	// Room for the widest padding, and also for the longest unpadded number, which is 64 binary
	// digits and a sign.
	char text[CString::kMaxMinDigits + 72];
	char* end = text + sizeof(text);
	char* p = end;
	// The body runs at least once, so that 0 gives the digit "0" and not an empty text.
	do
	{
		const int digit = static_cast<int>(magnitude % static_cast<unsigned>(radix));
		*--p = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
		magnitude /= static_cast<unsigned>(radix);
	} while (magnitude != 0);
	while (end - p < width)
		*--p = '0';
	if (negative)
		*--p = '-';

	CString result;
	std::memcpy(result.setLength(static_cast<int>(end - p), false), p, end - p);
	return result;
}

std::uint64_t magnitudeOf(std::int64_t value)
{
	// Unsigned negation, so the most negative value has a magnitude too.
	return value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

int digitValue(char32_t c, int radix)
{
	// 99 lies above both radixes in use, so a character that is no digit fails the same final test
	// as a digit too large for the radix, such as 'a' in a decimal number.
	int digit = 99;
	if (c >= '0' && c <= '9')
		digit = static_cast<int>(c - '0');
	else if (c >= 'a' && c <= 'f')
		digit = static_cast<int>(c - 'a') + 10;
	else if (c >= 'A' && c <= 'F')
		digit = static_cast<int>(c - 'A') + 10;
	return digit < radix ? digit : -1;
}

// Accepts an optional '-', an optional hexadecimal prefix and then digits up to the very end;
// blanks and '+' are refused. "-$1F" is read as negative, radix 16 and value 31, and gives -31.
template <typename C>
std::int32_t parseInteger(const C* s, int length, std::int32_t defaultValue, bool* ok)
{
	int i = 0;
	const bool negative = length > 0 && s[0] == '-';
	if (negative)
		++i;
	int radix = 10;
	// Needs a character after the '0', so a lone "0" stays decimal. "0x" by itself is taken as a
	// prefix, has no digits left and is therefore invalid.
	if (i + 1 < length && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X'))
	{
		radix = 16;
		i += 2;
	}
	else if (i < length && (s[i] == '#' || s[i] == '$'))
	{
		radix = 16;
		++i;
	}
	bool valid = i < length;
	// Unsigned arithmetic: overflow wraps in 32 bits by definition.
	std::uint32_t value = 0;
	for (; valid && i < length; ++i)
	{
		const int digit = digitValue(s[i], radix);
		valid = digit >= 0;
		// A digit of -1 spoils value too, but the loop then ends and the default is returned
		// instead.
		value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
	}
	// Overflow does not clear the flag: "4294967297" wraps to 1 and still counts as valid.
	if (ok != nullptr)
		*ok = valid;
	if (!valid)
		return defaultValue;
	return static_cast<std::int32_t>(negative ? 0u - value : value);
}

bool isDigit(char32_t c)
{
	return c >= '0' && c <= '9';
}

// The spans of a decimal text that make up its value, after the grammar check.
struct DecimalSpans
{
	std::size_t intStart = 0, intEnd = 0, fracStart = 0, fracEnd = 0;
	std::int64_t exponent = 0;
	bool negative = false;
	bool valid = false;
};

// Needs a terminated text, as the loops stop only at a character that does not fit. It records
// positions and converts nothing except the exponent: "-12,5e3" gives the spans 1 to 3 and 4 to 5,
// exponent 3 and negative set.
template <typename C>
DecimalSpans scanDecimal(const C* s)
{
	DecimalSpans spans;
	std::size_t i = 0;
	if (s[i] == '+' || s[i] == '-')
		spans.negative = s[i++] == '-';
	spans.intStart = i;
	while (isDigit(s[i]))
		++i;
	spans.intEnd = i;
	bool valid = true;
	if (s[i] == '.' || s[i] == ',')
	{
		std::size_t j = i + 1;
		while (isDigit(s[j]))
			++j;
		// A separator needs a digit behind it but none before it: ".5" is valid, "5." is not.
		valid = j > i + 1;
		if (valid)
		{
			spans.fracStart = i + 1;
			spans.fracEnd = j;
			i = j;
		}
	}
	const bool hasDigits = spans.intEnd > spans.intStart || spans.fracEnd > spans.fracStart;
	if (valid && hasDigits && (s[i] == 'e' || s[i] == 'E'))
	{
		std::size_t j = i + 1;
		const bool negativeExponent = s[j] == '-';
		if (s[j] == '+' || s[j] == '-')
			++j;
		const std::size_t exponentStart = j;
		std::int64_t exponent = 0;
		for (; isDigit(s[j]); ++j)
		{
			// Saturates far beyond any finite double, whatever the digit count.
			if (exponent < 100000000)
				exponent = exponent * 10 + static_cast<std::int64_t>(s[j] - '0');
		}
		valid = j > exponentStart;
		if (valid)
		{
			spans.exponent = negativeExponent ? -exponent : exponent;
			i = j;
		}
	}
	// Leftover characters make the text invalid, but the spans found so far stay filled in.
	// parseDecimal therefore returns 12 for "12px" while reporting false.
	spans.valid = valid && hasDigits && s[i] == 0;
	return spans;
}

// Decimal order of the first significant digit (1 for "1", 0 for "0.5"), exponent included;
// tells overflow from underflow when the value is beyond the double range.
template <typename C>
std::int64_t significantOrder(const C* s, const DecimalSpans& spans)
{
	for (std::size_t k = spans.intStart; k < spans.intEnd; ++k)
	{
		if (s[k] != '0')
			return static_cast<std::int64_t>(spans.intEnd - k) + spans.exponent;
	}
	for (std::size_t k = spans.fracStart; k < spans.fracEnd; ++k)
	{
		if (s[k] != '0')
			return spans.exponent - static_cast<std::int64_t>(k - spans.fracStart);
	}
	// There are only zero digits. An order of 0 makes the caller settle on 0.0.
	return 0;
}

template <typename C>
double decimalValue(const C* s, const DecimalSpans& spans)
{
	const std::size_t intCount = spans.intEnd - spans.intStart;
	const std::size_t fracCount = spans.fracEnd - spans.fracStart;
	// Texts such as "abc" have no digits to convert.
	if (intCount + fracCount == 0)
		return 0.0;
	// Normalised copy ('.' separator, narrow) so the conversion never sees the C locale.
	const std::size_t size = intCount + fracCount + 16;
	// The 16 spare characters cover an added '0', the '.', the 'e' and an exponent of at most a
	// sign and nine digits, 13 in all. Up to 112 digits fit the local buffer; longer texts borrow
	// a pooled block that is freed below.
	char local[128];
	char* text = size <= sizeof(local) ? local : static_cast<char*>(CZemMemAllocator::allocate(size));
	char* p = text;
	for (std::size_t k = spans.intStart; k < spans.intEnd; ++k)
		*p++ = static_cast<char>(s[k]);
	if (intCount == 0)
		*p++ = '0';
	if (fracCount > 0)
	{
		*p++ = '.';
		for (std::size_t k = spans.fracStart; k < spans.fracEnd; ++k)
			*p++ = static_cast<char>(s[k]);
	}
	*p++ = 'e';
	p = std::to_chars(p, text + size, spans.exponent).ptr;

	double value = 0.0;
	const std::from_chars_result result = std::from_chars(text, p, value);
	// from_chars leaves value untouched here and does not say which end of the range was passed,
	// so the order decides: "1e999" has order 1000 and becomes infinity, "1e-999" has order -998
	// and becomes 0.
	if (result.ec == std::errc::result_out_of_range)
		value = significantOrder(s, spans) > 0 ? HUGE_VAL : 0.0;
	if (text != local)
		CZemMemAllocator::free(text);
	return value;
}

template <typename C>
double parseDecimal(const C* s, bool* ok)
{
	if (s == nullptr)
	{
		if (ok != nullptr)
			*ok = false;
		return 0.0;
	}
	const DecimalSpans spans = scanDecimal(s);
	if (ok != nullptr)
		*ok = spans.valid;
	const double value = decimalValue(s, spans);
	// The sign is applied last, as the copy that was converted holds none; "-0" gives a negative
	// zero.
	return spans.negative ? -value : value;
}

// Returns 0 for surrogates and for codes above 0x10FFFF, which toUTF8 then leaves out. writeUTF8
// switches on this same function, so the size counted and the bytes written cannot disagree.
int utf8Length(std::uint32_t c)
{
	if (c < 0x80)
		return 1;
	if (c < 0x800)
		return 2;
	if (c < 0x10000)
		return c >= 0xD800 && c <= 0xDFFF ? 0 : 3;
	return c <= 0x10FFFF ? 4 : 0;
}

std::uint8_t* writeUTF8(std::uint8_t* out, std::uint32_t c)
{
	switch (utf8Length(c))
	{
	case 1:
		*out++ = static_cast<std::uint8_t>(c);
		break;
	// For example, 0xE9 becomes 0xC3 0xA9.
	case 2:
		*out++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
		*out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
		break;
	case 3:
		*out++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
		*out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
		*out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
		break;
	case 4:
		*out++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
		*out++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
		*out++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
		*out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
		break;
	default:
		break;
	}
	return out;
}

constexpr std::int32_t kDropped = -1;

// Next code point of NUL-terminated UTF-8, or kDropped for a malformed, overlong, surrogate or
// out-of-range sequence. Returns 0 at the terminator without moving past it, and never reads
// beyond it: a sequence cut by the terminator is dropped and the terminator read next.
std::int32_t decodeUTF8(const std::uint8_t*& p)
{
	const std::uint8_t lead = *p;
	if (lead < 0x80)
	{
		if (lead != 0)
			++p;
		return lead;
	}
	// The lead byte is consumed before any check, so every call on malformed text still moves
	// forward and the callers' loops end.
	++p;
	int extra;
	std::uint32_t code;
	std::uint32_t minimum;
	if ((lead & 0xE0) == 0xC0)
	{
		extra = 1;
		code = lead & 0x1F;
		// The smallest code that needs this many bytes. 0xC0 0x80 decodes to 0, which is below
		// 0x80, so it is dropped and not mistaken for the terminator.
		minimum = 0x80;
	}
	else if ((lead & 0xF0) == 0xE0)
	{
		extra = 2;
		code = lead & 0x0F;
		minimum = 0x800;
	}
	else if ((lead & 0xF8) == 0xF0)
	{
		extra = 3;
		code = lead & 0x07;
		minimum = 0x10000;
	}
	else
	{
		return kDropped; // a stray continuation byte or 0xF8..0xFF
	}
	for (int k = 0; k < extra; ++k, ++p)
	{
		// The terminator fails this test as well, which is what stops a cut sequence from being
		// read past the end.
		if ((*p & 0xC0) != 0x80)
			return kDropped; // the offending byte starts the next sequence
		code = (code << 6) | (*p & 0x3Fu);
	}
	if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
		return kDropped;
	return static_cast<std::int32_t>(code);
}

} // namespace

// Construction and storage

CString::CString(const char* text) : CString()
{
	// Each byte is taken as a code from 0 to 255; UTF-8 is decoded only by assignUTF8.
	if (text != nullptr)
		appendBytes(text, checkedSize(static_cast<std::int64_t>(std::strlen(text))));
}

CString::CString(const char32_t* text) : CString()
{
	// Set before setLength, which sizes the storage and places the terminator by this flag. The
	// string stays wide for null and for text that would fit into bytes.
	m_wide = 1;
	if (text == nullptr)
		return;
	std::int64_t count = 0;
	while (text[count] != 0)
		++count;
	std::memcpy(setLength(checkedSize(count), false), text, static_cast<std::size_t>(count) * 4);
}

CString::CString(const CString& other) : CString()
{
	m_wide = other.m_wide;
	// The shift turns characters into bytes: 5 characters are 5 bytes when narrow and 5 << 2 = 20
	// when wide.
	std::memcpy(setLength(other.m_length, false), other.m_data, static_cast<std::size_t>(other.m_length) << (2 * m_wide));
}

CString::CString(CString&& other) noexcept : CString()
{
	*this = static_cast<CString&&>(other);
}

CString::~CString()
{
	freeHeapBlock();
}

CString& CString::operator=(const CString& other)
{
	assign(other);
	return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
	if (this == &other)
		return *this;
	// Inline text is part of the other object and cannot be handed over. It is copied, and the
	// source keeps its text.
	if (other.isInline())
	{
		assign(other);
		return *this;
	}
	freeHeapBlock();
	m_data = other.m_data;
	m_capacity = other.m_capacity;
	m_length = other.m_length;
	m_wide = other.m_wide;
	// The source returns to its inline buffer, empty and narrow, so that its destructor does not
	// free the block that now belongs here.
	other.m_data = other.m_inline;
	other.m_length = 0;
	other.m_wide = 0;
	other.m_inline[0] = 0;
	return *this;
}

CString& CString::operator=(const char* text)
{
	assign(text);
	return *this;
}

// The terminator counts as storage, so a pointer to the end of the text is inside too. std::less
// gives an order even for pointers into unrelated objects, which a plain < does not promise.
bool CString::holds(const void* pointer) const
{
	const auto* p = static_cast<const std::uint8_t*>(pointer);
	const std::uint8_t* end = m_data + ((static_cast<std::size_t>(m_length) + 1) << (2 * m_wide));
	return !std::less<const std::uint8_t*>()(p, m_data) && std::less<const std::uint8_t*>()(p, end);
}

void CString::freeHeapBlock()
{
	if (!isInline())
		CZemMemAllocator::free(m_data);
}

// Does not free the old storage, so it may be called only while the string is inline; both callers
// have tested that.
void CString::takeHeapBlock(int bytes, bool keep, int keepBytes)
{
	auto* block = static_cast<std::uint8_t*>(CZemMemAllocator::allocate(static_cast<std::size_t>(bytes)));
	if (keep)
		std::memcpy(block, m_data, static_cast<std::size_t>(keepBytes));
	m_data = block;
	m_capacity = bytes;
}

// Makes room for n characters of the current width, ends them with a zero and returns the storage.
// Without keep the old characters are lost once the block changes. The block may move, so pointers
// taken before the call must be fetched again; it is never made smaller.
void* CString::setLength(int n, bool keep)
{
	if (n < 0)
		n = 0;
	const std::int64_t needed = isWide() ? 4 * static_cast<std::int64_t>(n) + 4 : static_cast<std::int64_t>(n) + 1;
	checkedSize(needed);
	if (!isInline())
	{
		if (needed > m_capacity)
		{
			// Spare room keeps a series of appends from reallocating each time: a narrow block of
			// 100 bytes asked for 101 grows to 101 + 33 = 134. The wide form adds whole words
			// only.
			const std::int64_t margin = isWide() ? (m_capacity / 16) * 4 + 32 : m_capacity / 4 + 8;
			const int capacity = static_cast<int>(std::min(needed + margin, kMaxBlockBytes));
			if (keep)
			{
				m_data = static_cast<std::uint8_t*>(CZemMemAllocator::reallocate(m_data, static_cast<std::size_t>(capacity)));
			}
			else
			{
				// Freed before the new block is taken, so a caller whose source lies in this block
				// must have copied it already.
				CZemMemAllocator::free(m_data);
				m_data = static_cast<std::uint8_t*>(CZemMemAllocator::allocate(static_cast<std::size_t>(capacity)));
			}
			m_capacity = capacity;
		}
	}
	else if (needed > kInlineBytes)
	{
		// Leaving the inline buffer takes an exact block.
		takeHeapBlock(static_cast<int>(needed), keep, (m_length + 1) << (2 * m_wide));
	}
	m_length = n;
	if (isWide())
		wideWords()[n] = 0;
	else
		m_data[n] = 0;
	return m_data;
}

// Goes over to 32-bit words at the same length: the first n characters keep their codes and the
// rest become 0. Appending passes the full length, while a caller about to overwrite everything
// passes 0. A string that is already wide is left alone, whatever n is.
void CString::makeWide(int n)
{
	if (isWide())
		return;
	n = clampIndex(n, m_length);
	const int needed = checkedSize((static_cast<std::int64_t>(m_length) + 1) * 4);
	if (!isInline())
	{
		if (needed > m_capacity)
		{
			m_data = static_cast<std::uint8_t*>(CZemMemAllocator::reallocate(m_data, static_cast<std::size_t>(needed)));
			m_capacity = needed;
		}
	}
	else if (needed > kInlineBytes)
	{
		takeHeapBlock(needed, true, m_length + 1);
	}
	// In place, last to first: a 32-bit store never reaches a byte still to be read.
	std::uint32_t* words = wideWords();
	// Begins at m_length to cover the terminator. Clearing from word n touches bytes from 4 * n
	// on, so the first n bytes are still intact for the next loop.
	for (int i = m_length; i >= n; --i)
		words[i] = 0;
	for (int i = n - 1; i >= 0; --i)
		words[i] = m_data[i];
	m_wide = 1;
}

// Goes first to last, since byte i never lies behind word i and so no unread word is overwritten.
// Only the low 8 bits survive: 0x20AC becomes 0xAC.
void CString::narrowInPlace()
{
	const std::uint32_t* words = wideWords();
	for (int i = 0; i <= m_length; ++i)
		m_data[i] = static_cast<std::uint8_t>(words[i]);
	m_wide = 0;
}

void CString::assign(const CString& source)
{
	if (this == &source)
		return;
	if (source.isWide() && !isWide())
	{
		// Emptied first, so that the change of width has only the terminator to convert. The
		// target takes the source's width in both directions.
		setLength(0, false);
		makeWide(0);
	}
	else if (!source.isWide() && isWide())
	{
		setLength(0, false);
		narrowInPlace();
	}
	std::memcpy(setLength(source.m_length, false), source.m_data, static_cast<std::size_t>(source.m_length) << (2 * m_wide));
}

void CString::assign(const char* text)
{
	const CharRun run = runOf(text);
	const std::uint8_t* bytes = run.narrow();
	if (run.length > 0 && holds(bytes))
	{
		// The text lies in this string's own storage, which the resize below may free.
		const CString copy(text);
		assign(copy);
		return;
	}
	if (isWide())
	{
		setLength(0, false);
		narrowInPlace();
	}
	std::memcpy(setLength(run.length, false), bytes, static_cast<std::size_t>(run.length));
}

// Appending, cutting and replacing

void CString::append(const CString& other)
{
	if (other.isEmpty())
	{
		// Keeps the width of the result independent of whether the wide text happened to be empty.
		if (other.isWide())
			makeWide(m_length);
		return;
	}
	appendRange(other, 0, -1);
}

void CString::appendRange(const CString& other, int start, int count)
{
	start = clampIndex(start, other.m_length);
	// A negative count, or one past the end, means everything from start on.
	if (count < 0 || count > other.m_length - start)
		count = other.m_length - start;
	if (count <= 0)
		return;
	if (this == &other)
	{
		// The resize below may move the storage that would be read from.
		const CString copy(other);
		appendRange(copy, start, count);
		return;
	}
	const int oldLength = m_length;
	// One wide source widens the whole string. The reverse does not narrow it: bytes added to a
	// wide string are stored as words below.
	if (other.isWide() && !isWide())
		makeWide(oldLength);
	setLength(checkedSize(static_cast<std::int64_t>(oldLength) + count), true);
	if (!isWide())
		std::memcpy(m_data + oldLength, other.m_data + start, static_cast<std::size_t>(count));
	else if (other.isWide())
		std::memcpy(wideWords() + oldLength, other.wideWords() + start, static_cast<std::size_t>(count) * 4);
	else
	{
		std::uint32_t* words = wideWords() + oldLength;
		for (int i = 0; i < count; ++i)
			words[i] = other.m_data[start + i];
	}
}

void CString::appendBytes(const char* text, int count)
{
	if (count <= 0)
		return;
	const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
	if (holds(bytes))
	{
		const CString copy(text);
		appendRange(copy, 0, count);
		return;
	}
	const int oldLength = m_length;
	setLength(checkedSize(static_cast<std::int64_t>(oldLength) + count), true);
	if (!isWide())
	{
		std::memcpy(m_data + oldLength, bytes, static_cast<std::size_t>(count));
		return;
	}
	std::uint32_t* words = wideWords() + oldLength;
	for (int i = 0; i < count; ++i)
		words[i] = bytes[i];
}

void CString::append(const char* text)
{
	const CharRun run = runOf(text);
	appendBytes(text, run.length);
}

void CString::appendChar(char c)
{
	// Room for the character and the terminator: no resize needed.
	if (!isWide() && m_length + 2 <= (isInline() ? kInlineBytes : m_capacity))
	{
		m_data[m_length++] = static_cast<std::uint8_t>(c);
		m_data[m_length] = 0;
		return;
	}
	// Taken when the storage is full or wide. c has no terminator, but it lies outside the
	// string's storage, so appendBytes reads just the one byte.
	appendBytes(&c, 1);
}

void CString::appendCodePoint(char32_t code)
{
	// Codes up to 255 keep a narrow string narrow, while 0x20AC widens all of it. The code is
	// stored as given, without a check that it is a valid code point.
	if (code < 256 && !isWide())
	{
		appendChar(static_cast<char>(code));
		return;
	}
	makeWide(m_length);
	const int oldLength = m_length;
	setLength(checkedSize(static_cast<std::int64_t>(oldLength) + 1), true);
	wideWords()[oldLength] = code;
}

CString& CString::operator+=(const CString& other)
{
	append(other);
	return *this;
}

CString& CString::operator+=(const char* text)
{
	append(text);
	return *this;
}

CString operator+(const CString& a, const char* b)
{
	CString result(a);
	result.append(b);
	return result;
}

CString operator+(const CString& a, const CString& b)
{
	CString result(a);
	result.append(b);
	return result;
}

CString concatString(const char* a, const CString& b)
{
	CString result(a);
	result.append(b);
	return result;
}

// Positions outside the text are clamped: from "abcde", start 3 with count 10 gives "de", and
// start 9 gives an empty string.
CString CString::substring(int start, int count) const
{
	start = clampIndex(start, m_length);
	if (count < 0 || count > m_length - start)
		count = m_length - start;
	CString result;
	if (count <= 0)
		return result;
	// Set while the result is still empty, so nothing needs converting and setLength sizes by it.
	// The result is wide even if its own characters would fit into bytes.
	result.m_wide = m_wide;
	std::memcpy(result.setLength(count, false), m_data + (static_cast<std::size_t>(start) << (2 * m_wide)),
				static_cast<std::size_t>(count) << (2 * m_wide));
	return result;
}

void CString::replace(int index, int count, const CString& replacement)
{
	if (&replacement == this)
	{
		const CString copy(replacement);
		replace(index, count, copy);
		return;
	}
	index = clampIndex(index, m_length);
	// Copied out before the cut destroys it. For "abcdef", index 1, count 2 and "X", the tail is
	// "def" and the result "aXdef". A negative count removes nothing and only inserts.
	const CString tail = substring(clampIndex(static_cast<std::int64_t>(index) + (count > 0 ? count : 0), m_length));
	setLength(index, true);
	append(replacement);
	append(tail);
}

void CString::replace(int index, int count, const char* replacement)
{
	// The copy also allows a replacement that points into this string's own text.
	const CString copy(replacement);
	replace(index, count, copy);
}

void stringReplaceAll(CString& text, const char* find, const char* replacement)
{
	stringReplaceAll(text, find, CString(replacement));
}

void stringReplaceAll(CString& text, const char* find, const CString& replacement)
{
	const CString pattern(find);
	// A copy: the replacement may be the text itself.
	const CString with(replacement);
	if (pattern.isEmpty())
		return;
	int position = 0;
	for (int at = text.find(pattern, position); at >= 0; at = text.find(pattern, position))
	{
		text.replace(at, pattern.length(), with);
		// Goes on behind the inserted text, so a replacement that contains the pattern does not
		// loop: "a" by "aa" in "aba" gives "aabaa".
		position = at + with.length();
	}
}

CString CString::replaceChar(char from, char to) const
{
	CString result(*this);
	// Without the cast a negative char would be sign-extended and miss the stored codes 128 to
	// 255.
	const auto fromCode = static_cast<std::uint8_t>(from);
	const auto toCode = static_cast<std::uint8_t>(to);
	for (int i = 0; i < m_length; ++i)
	{
		if (isWide() && result.wideWords()[i] == fromCode)
			result.wideWords()[i] = toCode;
		else if (!isWide() && result.m_data[i] == fromCode)
			result.m_data[i] = toCode;
	}
	return result;
}

CString CString::toNarrow() const
{
	CString result(*this);
	if (result.isWide())
		result.narrowInPlace();
	return result;
}

CString CString::toLower() const
{
	CString result(*this);
	if (isWide())
		mapAsciiRange(result.wideWords(), m_length, 'A', 'Z', 'a' - 'A');
	else
		mapAsciiRange(result.m_data, m_length, 'A', 'Z', 'a' - 'A');
	return result;
}

CString CString::toUpper() const
{
	CString result(*this);
	if (isWide())
		mapAsciiRange(result.wideWords(), m_length, 'a', 'z', 'A' - 'a');
	else
		mapAsciiRange(result.m_data, m_length, 'a', 'z', 'A' - 'a');
	return result;
}

CString CString::trimmed() const
{
	int first = 0;
	while (first < m_length && isBlank(charAt(first)))
		++first;
	int end = m_length;
	// Stopping at first makes a text of blanks alone come out empty.
	while (end > first && isBlank(charAt(end - 1)))
		--end;
	return substring(first, end - first);
}

// Searching and comparing

int CString::find(const CString& text, int start) const
{
	return findRun(runOf(*this), runOf(text), start);
}

int CString::find(const char* text, int start) const
{
	return findRun(runOf(*this), runOf(text), start);
}

int CString::findLast(const CString& text, int start) const
{
	return findLastRun(runOf(*this), runOf(text), start);
}

int CString::findLast(const char* text, int start) const
{
	return findLastRun(runOf(*this), runOf(text), start);
}

bool CString::equals(const char* text) const
{
	const CharRun run = runOf(text);
	// Equal lengths are what allow the comparison below to run without bounds. A string with a
	// zero character inside never equals a C text.
	if (run.length != m_length)
		return false;
	return isWide() ? matchesAt(wideWords(), run.narrow(), m_length) : std::memcmp(m_data, text, m_length) == 0;
}

int CString::compare(const CString& a, const CString& b)
{
	// By code points, then by length: a total order even for texts holding zero characters.
	if (!a.isWide() && !b.isWide())
	{
		const int common = a.m_length < b.m_length ? a.m_length : b.m_length;
		// memcmp orders bytes as unsigned, just as codeValue does in the other branches, so a text
		// sorts alike in either width.
		const int bytes = std::memcmp(a.m_data, b.m_data, static_cast<std::size_t>(common));
		if (bytes != 0)
			return bytes > 0 ? 1 : -1;
		return a.m_length == b.m_length ? 0 : (a.m_length > b.m_length ? 1 : -1);
	}
	if (a.isWide() && b.isWide())
		return compareCodes(a.wideWords(), a.m_length, b.wideWords(), b.m_length);
	if (a.isWide())
		return compareCodes(a.wideWords(), a.m_length, b.m_data, b.m_length);
	return compareCodes(a.m_data, a.m_length, b.wideWords(), b.m_length);
}

// "a,,b," split at ',' gives four entries, the second and the last empty; with skipEmpty only "a"
// and "b" remain. An empty text adds nothing in either mode.
void CString::split(CStringList& target, char32_t separator, bool skipEmpty, bool clearFirst) const
{
	if (clearFirst)
		target.clear();
	int position = 0;
	for (;;)
	{
		int found = position;
		while (found < m_length && charAt(found) != separator)
			++found;
		if (found < m_length)
		{
			if (found > position)
				target.add(substring(position, found - position));
			else if (!skipEmpty)
				target.addNew();
			position = found + 1;
			continue;
		}
		if (position < m_length)
			target.add(substring(position, m_length - position));
		else if (position > 0 && !skipEmpty)
			target.addNew(); // the text ended with a separator
		return;
	}
}

// Numbers and encodings

CString CString::fromInt(std::int32_t value, int minDigits, int radix)
{
	return formatInteger(magnitudeOf(value), value < 0, minDigits, radix);
}

CString CString::fromInt64(std::int64_t value, int minDigits, int radix)
{
	return formatInteger(magnitudeOf(value), value < 0, minDigits, radix);
}

// Takes value as a count of the smallest decimal unit: with 2 decimals, 1234 becomes "12.34" and
// -5 becomes "-0.05".
CString CString::fromFixed(std::int64_t value, int decimals)
{
	if (decimals < 1)
		return fromInt64(value);
	if (decimals > 40)
		decimals = 40;
	std::uint64_t magnitude = magnitudeOf(value);
	char text[72];
	char* end = text + sizeof(text);
	char* p = end;
	for (int i = 0; i < decimals; ++i)
	{
		*--p = static_cast<char>('0' + magnitude % 10);
		magnitude /= 10;
	}
	*--p = '.';
	// Runs at least once, which puts the "0" before the point when no integer digits are left.
	do
	{
		*--p = static_cast<char>('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	if (value < 0)
		*--p = '-';
	CString result;
	std::memcpy(result.setLength(static_cast<int>(end - p), false), p, end - p);
	return result;
}

std::int32_t CString::toInt(std::int32_t defaultValue, bool* ok) const
{
	return isWide() ? parseInteger(wideWords(), m_length, defaultValue, ok) : parseInteger(m_data, m_length, defaultValue, ok);
}

double parseDouble(const char* text, bool* ok)
{
	return parseDecimal(reinterpret_cast<const std::uint8_t*>(text), ok);
}

double parseDoubleWide(const char32_t* text, bool* ok)
{
	return parseDecimal(reinterpret_cast<const std::uint32_t*>(text), ok);
}

bool parseBoolString(const CString& text, bool defaultValue, bool* ok)
{
	if (ok != nullptr)
		*ok = true;
	if (text.equals("0") || text.equals("false"))
		return false;
	if (text.equals("1") || text.equals("true"))
		return true;
	bool parsed = false;
	// Other texts count as numbers and are true from a distance of 0.5 from zero: "0.4" is false,
	// "-1" is true. "TRUE" matches neither word nor number and gives the default.
	const double value = text.isWide() ? parseDoubleWide(text.wideChars(), &parsed) : parseDouble(text.c_str(), &parsed);
	if (ok != nullptr)
		*ok = parsed;
	if (!parsed)
		return defaultValue;
	return value >= 0.5 || value <= -0.5;
}

double CString::toDouble(bool* ok, double defaultValue) const
{
	bool parsed = false;
	// The parsers return the value of a leading number even when the text is invalid, so the flag
	// must decide: "12px" gives the default here.
	const double value = isWide() ? parseDoubleWide(wideChars(), &parsed) : parseDouble(c_str(), &parsed);
	if (ok != nullptr)
		*ok = parsed;
	return parsed ? value : defaultValue;
}

void CString::toUTF8(CBuffer<std::uint8_t>& target) const
{
	// Begins at 1 for the terminator, which is therefore part of the target's size.
	std::int64_t bytes = 1;
	for (int i = 0; i < m_length; ++i)
		bytes += utf8Length(charAt(i));
	target.resize(checkedSize(bytes));
	std::uint8_t* out = target.data();
	for (int i = 0; i < m_length; ++i)
		out = writeUTF8(out, charAt(i));
	*out = 0;
}

void CString::assignUTF8(const char* utf8)
{
	if (utf8 == nullptr)
		utf8 = "";
	const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8);
	if (holds(bytes))
	{
		// The copy holds the same bytes, one per character, so its c_str can be decoded after this
		// string's storage has changed.
		const CString copy(utf8);
		assignUTF8(copy.c_str());
		return;
	}
	// First pass sizes the text and picks the width, so the storage is taken once.
	std::int64_t count = 0;
	std::int32_t highest = 0;
	for (const std::uint8_t* p = bytes;;)
	{
		const std::int32_t code = decodeUTF8(p);
		if (code == 0)
			break;
		if (code != kDropped)
		{
			++count;
			highest = code > highest ? code : highest;
		}
	}
	setLength(0, false);
	if (isWide())
		narrowInPlace();
	// The width is chosen while the string is empty. Text with no code above 255 stays narrow at
	// one byte per character, whatever its length in UTF-8.
	if (highest >= 256)
		makeWide(0);
	setLength(checkedSize(count), false);
	int i = 0;
	// The same decoder drops the same sequences as in the first pass, so i ends exactly at count
	// and the terminator from setLength stays in place.
	for (const std::uint8_t* p = bytes;;)
	{
		const std::int32_t code = decodeUTF8(p);
		if (code == 0)
			break;
		if (code == kDropped)
			continue;
		if (isWide())
			wideWords()[i++] = static_cast<std::uint32_t>(code);
		else
			m_data[i++] = static_cast<std::uint8_t>(code);
	}
}

} // namespace zem
