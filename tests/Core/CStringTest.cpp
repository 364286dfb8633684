/*
 * Exercises a string that stores its text in 8-bit or 32-bit characters, either inside the object
 * or in a heap block. Small helpers build 32-bit variants and turn results into standard vectors,
 * so that most tests can be tables of input and expected output, often run once for each width.
 * Besides the text itself the tests fix the width, the exact block sizes and the handling of
 * strings that are their own source. Text conversions are checked for malformed input, for limits
 * and for independence from the C locale.
 */
#include "Core/CString.h"

#include "Core/CBuffer.h"
#include "Core/CStringList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CStringList;

namespace {

// Starts from 8-bit text and widens it, so both widths hold the same characters and one table row
// can serve for both.
CString wideOf(const char* text)
{
	CString s(text);
	s.makeWide(s.length());
	return s;
}

// Reads through charAt, so a narrow and a wide string with the same characters give equal vectors;
// width has to be checked separately.
std::vector<char32_t> codePoints(const CString& s)
{
	std::vector<char32_t> codes;
	for (int i = 0; i < s.length(); ++i)
		codes.push_back(s.charAt(i));
	return codes;
}

// The buffer's size counts the terminating zero, which is why the expected byte lists in the
// encoding test end in 0x00.
std::vector<std::uint8_t> utf8Of(const CString& s)
{
	zem::CBuffer<std::uint8_t> buffer;
	s.toUTF8(buffer);
	return std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// Decodes from a heap copy of exactly the given bytes plus the terminator, so reading past the
// end shows up under AddressSanitizer.
CString decoded(const std::vector<std::uint8_t>& bytes)
{
	auto copy = std::make_unique<char[]>(bytes.size() + 1);
	std::copy(bytes.begin(), bytes.end(), copy.get());
	copy[bytes.size()] = 0;
	// Starting with text in place shows that decoding replaces it, even when no character of the
	// input is valid.
	CString s("previous text that must go away");
	s.assignUTF8(copy.get());
	return s;
}

std::vector<std::string> piecesOf(const CStringList& list)
{
	std::vector<std::string> pieces;
	for (const CString* piece : list)
		pieces.emplace_back(piece->toNarrow().c_str());
	return pieces;
}

} // namespace

TEST(CString, EmptyStringIsSharedNarrowAndInline)
{
	EXPECT_TRUE(zem::emptyString.isEmpty());
	EXPECT_FALSE(zem::emptyString.isWide());
	EXPECT_TRUE(zem::emptyString.isInline());
	EXPECT_STREQ(zem::emptyString.c_str(), "");
}

TEST(CString, IntegerTextConversions)
{
	struct Case
	{
		const char* text;
		std::int32_t value;
		bool ok;
	};
	// The prefixes 0x, # and $ select base 16, and a minus sign goes before them: "-$10" is -16. A
	// leading zero does not mean octal, so "012" is 12. A failed parse returns the default 77 and
	// not the digits read so far, as "12a" shows.
	const Case cases[] = {
		{ "0x1F", 31, true },
		{ "0X1f", 31, true },
		{ "#ff", 255, true },
		{ "-$10", -16, true },
		{ "012", 12, true },
		{ "0", 0, true },
		{ "-0", 0, true },
		{ "-2147483648", INT32_MIN, true },
		{ "4294967297", 1, true }, // wraps in 32 bits
		{ "0xFFFFFFFF", -1, true },
		{ "+5", 77, false },
		{ "0x", 77, false },
		{ "#", 77, false },
		{ "-", 77, false },
		{ "", 77, false },
		{ "12a", 77, false },
		{ " 1", 77, false },
		{ "0xG", 77, false },
	};
	for (const Case& c : cases)
	{
		for (const CString& text : { CString(c.text), wideOf(c.text) })
		{
			// Starting with the opposite of the expected flag catches a call that returns without
			// writing it.
			bool ok = !c.ok;
			EXPECT_EQ(text.toInt(77, &ok), c.value) << c.text << (text.isWide() ? " (32-bit)" : "");
			EXPECT_EQ(ok, c.ok) << c.text;
		}
	}
}

TEST(CString, DecimalTextConversions)
{
	struct Case
	{
		const char* text;
		double value;
		bool ok;
	};
	// Comma and point both work as the decimal sign. Overflow and underflow still count as
	// success, giving HUGE_VAL and 0. On failure the value is that of the longest usable start of
	// the text: "1e+" gives 1, "2.5x" gives 2.5 and "inf" gives 0.
	const Case cases[] = {
		{ "1,5", 1.5, true },
		{ "1.5", 1.5, true },
		{ "-2.5E-1", -0.25, true },
		{ ".5", 0.5, true },
		{ "+5", 5.0, true },
		{ "0.1", 0.1, true },
		{ "2e3", 2000.0, true },
		{ "1e400", HUGE_VAL, true },
		{ "1e-400", 0.0, true },
		{ "1.", 1.0, false },
		{ "1e", 1.0, false },
		{ "1e+", 1.0, false },
		{ "1,e5", 1.0, false },
		{ "2.5x", 2.5, false },
		{ "3e2 ", 300.0, false },
		{ "", 0.0, false },
		{ "-", 0.0, false },
		{ ".", 0.0, false },
		{ "e5", 0.0, false },
		{ "inf", 0.0, false },
		{ "nan", 0.0, false },
	};
	for (const Case& c : cases)
	{
		bool ok = !c.ok;
		EXPECT_EQ(zem::parseDouble(c.text, &ok), c.value) << c.text;
		EXPECT_EQ(ok, c.ok) << c.text;
		const CString wide = wideOf(c.text);
		ok = !c.ok;
		EXPECT_EQ(zem::parseDoubleWide(wide.wideChars(), &ok), c.value) << c.text << " (32-bit)";
		EXPECT_EQ(ok, c.ok) << c.text << " (32-bit)";
	}
	bool ok = true;
	// A null text is accepted and reported as a failure with value 0.
	EXPECT_EQ(zem::parseDouble(nullptr, &ok), 0.0);
	EXPECT_FALSE(ok);
}

TEST(CString, BoolTextConversions)
{
	struct Case
	{
		const char* text;
		bool value;
		bool ok;
	};
	// Numbers are not simply tested against zero: 0.2 is false, while 0.7 and -0.6 are true. The
	// words must be in lower case; other text returns the default passed in, here true, and clears
	// the flag.
	const Case cases[] = {
		{ "0", false, true },
		{ "false", false, true },
		{ "1", true, true },
		{ "true", true, true },
		{ "0.7", true, true },
		{ "-0.6", true, true },
		{ "0.2", false, true },
		{ "True", true, false }, // the default
		{ "", true, false },
	};
	for (const Case& c : cases)
	{
		for (const CString& text : { CString(c.text), wideOf(c.text) })
		{
			bool ok = !c.ok;
			EXPECT_EQ(zem::parseBoolString(text, true, &ok), c.value) << c.text;
			EXPECT_EQ(ok, c.ok) << c.text;
		}
	}
}

TEST(CString, NumberToTextConversions)
{
	struct Case
	{
		CString produced;
		const char* expected;
	};
	// For fromInt the second argument is the least length with the sign included, so -5 at 3 gives
	// "-05", and the third is the base. Negative numbers are written as a minus and the magnitude
	// in any base, hence "-80000000" for INT32_MIN in base 16. For fromFixed the second argument
	// is the number of decimals, with zeros filled in as needed: 5 with 3 gives "0.005".
	const Case cases[] = {
		{ CString::fromInt(5, 3, 10), "005" },
		{ CString::fromInt(-5, 3, 10), "-05" },
		{ CString::fromInt(255, 0, 16), "FF" },
		{ CString::fromInt(0, 0, 10), "0" },
		{ CString::fromInt(0, 2, 10), "00" },
		{ CString::fromInt(35, 0, 36), "Z" },
		{ CString::fromInt(-10, 0, 2), "-1010" },
		{ CString::fromInt(INT32_MIN, 0, 10), "-2147483648" },
		{ CString::fromInt(INT32_MIN, 0, 16), "-80000000" },
		{ CString::fromInt(INT32_MAX), "2147483647" },
		{ CString::fromInt64(INT64_MIN, 0, 10), "-9223372036854775808" },
		{ CString::fromInt64(-1, 0, 16), "-1" },
		{ CString::fromFixed(12345, 2), "123.45" },
		{ CString::fromFixed(5, 3), "0.005" },
		{ CString::fromFixed(-5, 1), "-0.5" },
		{ CString::fromFixed(0, 2), "0.00" },
		{ CString::fromFixed(100, 2), "1.00" },
		{ CString::fromFixed(-1234, 4), "-0.1234" },
		{ CString::fromFixed(INT64_MIN, 2), "-92233720368547758.08" },
		{ CString::fromFixed(INT64_MAX, 4), "922337203685477.5807" },
	};
	for (const Case& c : cases)
	{
		EXPECT_STREQ(c.produced.c_str(), c.expected);
		EXPECT_FALSE(c.produced.isWide());
	}
	// The requested 1000 is cut down to kMaxMinDigits, and the sign takes one of those places.
	const CString padded = CString::fromInt(-7, 1000, 10);
	EXPECT_EQ(padded.length(), CString::kMaxMinDigits);
	EXPECT_EQ(padded.charAt(0), U'-');
	EXPECT_EQ(padded.charAt(CString::kMaxMinDigits - 1), U'7');
	// 26 characters and the terminator take 27 bytes and stay inside the object; one character
	// more needs a heap block.
	EXPECT_TRUE(CString::fromInt(123456789, 26).isInline());
	EXPECT_FALSE(CString::fromInt(123456789, 27).isInline());
}

TEST(CString, EncodesUTF8)
{
	using Bytes = std::vector<std::uint8_t>;
	const char32_t euro[] = { 0x20AC, 0 };
	const char32_t emoji[] = { 'a', 0x1F600, 0 };
	// Surrogates and values above 0x10FFFF are left out without a replacement character, so only
	// the 'x' remains.
	const char32_t dropped[] = { 0xD800, 'x', 0xDFFF, 0x110000, 0 };
	// The highest code points that take four, three, two and one bytes, in that order.
	const char32_t largest[] = { 0x10FFFF, 0xFFFF, 0x7FF, 0x7F, 0 };
	EXPECT_EQ(utf8Of(CString("\xE9")), (Bytes { 0xC3, 0xA9, 0x00 }));
	EXPECT_EQ(utf8Of(CString(U"\xD800")), (Bytes { 0x00 }));
	EXPECT_EQ(utf8Of(CString(euro)), (Bytes { 0xE2, 0x82, 0xAC, 0x00 }));
	EXPECT_EQ(utf8Of(CString(emoji)), (Bytes { 'a', 0xF0, 0x9F, 0x98, 0x80, 0x00 }));
	EXPECT_EQ(utf8Of(CString(dropped)), (Bytes { 'x', 0x00 }));
	EXPECT_EQ(utf8Of(CString(largest)), (Bytes { 0xF4, 0x8F, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF, 0xDF, 0xBF, 0x7F, 0x00 }));
	EXPECT_EQ(utf8Of(zem::emptyString), (Bytes { 0x00 }));

	// Output beyond the buffer's inline storage.
	CString longText;
	for (int i = 0; i < 100; ++i)
		longText.append(CString(euro));
	const Bytes out = utf8Of(longText);
	// 100 characters of three bytes each plus the terminator make 301 bytes, and the last
	// character starts at 297.
	ASSERT_EQ(out.size(), 301u);
	EXPECT_EQ(out[297], 0xE2);
	EXPECT_EQ(out[300], 0x00);
}

TEST(CString, DecodesUTF8AndDropsMalformedSequences)
{
	struct Case
	{
		const char* what;
		std::vector<std::uint8_t> bytes;
		std::vector<char32_t> expected;
		bool wide;
	};
	// Malformed sequences vanish without a replacement mark. A byte that cuts a sequence short is
	// read again as a new start, so C3 followed by 'A' still yields the 'A'. The text widens only
	// when a valid code point above 255 is stored; a rejected surrogate or out-of-range sequence
	// leaves it 8-bit.
	const Case cases[] = {
		{ "latin", { 0x41, 0xC3, 0xA9 }, { 'A', 0xE9 }, false },
		{ "euro widens", { 0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC }, { 'A', 0xE9, 0x20AC }, true },
		{ "four bytes", { 0xF0, 0x9F, 0x98, 0x80 }, { 0x1F600 }, true },
		{ "largest", { 0xF4, 0x8F, 0xBF, 0xBF }, { 0x10FFFF }, true },
		{ "overlong slash", { 0xC0, 0xAF }, {}, false },
		{ "overlong nul", { 'a', 0xC0, 0x80, 'b' }, { 'a', 'b' }, false },
		{ "overlong three", { 0xE0, 0x80, 0xAF }, {}, false },
		{ "overlong four", { 0xF0, 0x80, 0x80, 0xAF }, {}, false },
		{ "surrogate", { 'a', 0xED, 0xA0, 0x80, 'b' }, { 'a', 'b' }, false },
		{ "above range", { 0xF4, 0x90, 0x80, 0x80, 'z' }, { 'z' }, false },
		{ "lead F5", { 0xF5, 0x80, 0x80, 0x80 }, {}, false },
		{ "stray continuation", { 0x80, 'A', 0xBF }, { 'A' }, false },
		{ "invalid lead", { 0xF8, 'A', 0xFF }, { 'A' }, false },
		{ "cut by a plain byte", { 0xC3, 'A', 0xE2, 0x82, 'B' }, { 'A', 'B' }, false },
		{ "cut by the end", { 'x', 0xE2, 0x82 }, { 'x' }, false },
		{ "four cut by the end", { 0xF0, 0x9F, 0x98 }, {}, false },
		{ "empty", {}, {}, false },
	};
	for (const Case& c : cases)
	{
		const CString s = decoded(c.bytes);
		EXPECT_EQ(codePoints(s), c.expected) << c.what;
		EXPECT_EQ(s.isWide(), c.wide) << c.what;
	}
}

TEST(CString, UTF8RoundTripKeepsTheText)
{
	// Covers encodings of one to four bytes, with 0xE9 and 0xFF as characters that fit in 8 bits
	// but need two bytes in UTF-8.
	const char32_t text[] = { 'K', 0xE9, 0x20AC, 0x1F600, 0x10FFFF, 0xFF, 0 };
	const CString original(text);
	zem::CBuffer<std::uint8_t> buffer;
	original.toUTF8(buffer);
	CString back;
	back.assignUTF8(reinterpret_cast<const char*>(buffer.data()));
	EXPECT_EQ(CString::compare(original, back), 0);

	// A text decoded from its own storage.
	CString self("caf\xC3\xA9 and more text beyond the inline buffer");
	// The source pointer lies in the block that the result replaces, so the input must stay
	// readable until decoding ends. The bytes C3 A9 become the single character E9.
	self.assignUTF8(self.c_str());
	EXPECT_TRUE(self.equals("caf\xE9 and more text beyond the inline buffer"));
}

TEST(CString, MovesFromInlineBufferToExactThenGrowingHeapBlocks)
{
	CString s;
	for (int i = 0; i < 26; ++i)
		s.appendChar('a');
	EXPECT_TRUE(s.isInline());
	s.appendChar('b');
	EXPECT_FALSE(s.isInline());
	// The first heap block is exact: 27 characters and the terminator.
	EXPECT_EQ(s.heapCapacity(), 28);
	s.appendChar('c');
	// Later growth adds a quarter of the old block and 8 bytes to what is needed: 29 + 7 + 8 = 44.
	EXPECT_EQ(s.heapCapacity(), 29 + 28 / 4 + 8);
	EXPECT_EQ(s.length(), 28);
	EXPECT_EQ(s.charAt(26), U'b');

	// Shorter never shrinks or goes back inline.
	s.setLength(3, true);
	EXPECT_FALSE(s.isInline());
	EXPECT_EQ(s.heapCapacity(), 44);
	EXPECT_STREQ(s.c_str(), "aaa");

	const CString copy(CString("abcdefghijklmnopqrstuvwxyz0123"));
	EXPECT_EQ(copy.heapCapacity(), 31); // copies are exact

	// Capacity is counted in bytes, four per 32-bit character. Five characters and the terminator
	// take 24 bytes and fit inline; six take 28 and move to an exact block.
	CString wide(U"12345");
	EXPECT_TRUE(wide.isWide());
	EXPECT_TRUE(wide.isInline());
	wide.appendChar('6');
	EXPECT_EQ(wide.heapCapacity(), 28);
	wide.appendChar('7');
	// Seven characters and the terminator need 32 bytes. The old 28 bytes add 28 / 16 = 1
	// character of 4 bytes, and 32 more are spare, which makes 68.
	EXPECT_EQ(wide.heapCapacity(), 32 + (28 / 16) * 4 + 32);
	EXPECT_EQ(codePoints(wide), (std::vector<char32_t> { '1', '2', '3', '4', '5', '6', '7' }));
}

TEST(CString, WideningAndNarrowing)
{
	CString xy("xy");
	xy.append(CString(U"A"));
	EXPECT_TRUE(xy.isWide());
	EXPECT_EQ(codePoints(xy), (std::vector<char32_t> { 'x', 'y', 'A' }));

	// Widening an inline text that no longer fits moves it to an exact block.
	CString ten("0123456789");
	ten.makeWide(ten.length());
	// Ten characters and the terminator at four bytes each.
	EXPECT_EQ(ten.heapCapacity(), 44);
	EXPECT_EQ(CString::compare(ten, CString("0123456789")), 0);
	EXPECT_EQ(ten.wideChars()[10], 0u);

	CString high("\xE9\xFF");
	high.makeWide(high.length());
	// 8-bit characters must widen as unsigned values; sign extension would turn 0xE9 into
	// 0xFFFFFFE9.
	EXPECT_EQ(codePoints(high), (std::vector<char32_t> { 0xE9, 0xFF }));

	CString target(U"wide target");
	// Assigning takes over the width of the source in both directions, whereas appending can only
	// widen.
	target.assign(CString("narrow"));
	EXPECT_FALSE(target.isWide());
	EXPECT_STREQ(target.c_str(), "narrow");
	target.assign(CString(U"w"));
	EXPECT_TRUE(target.isWide());

	const char32_t mixed[] = { 'a', 0x141, 0x20AC, 0 };
	const CString narrowed = CString(mixed).toNarrow();
	EXPECT_FALSE(narrowed.isWide());
	// Narrowing keeps the low 8 bits of each character, so 0x141 becomes 0x41 and 0x20AC becomes
	// 0xAC.
	EXPECT_EQ(codePoints(narrowed), (std::vector<char32_t> { 'a', 0x41, 0xAC }));

	CString narrow("abc");
	narrow.append("\xE9");
	EXPECT_FALSE(narrow.isWide());
	narrow.append(CString(U""));
	EXPECT_TRUE(narrow.isWide()); // a 32-bit source widens whatever it holds
	EXPECT_EQ(narrow.length(), 4);

	EXPECT_TRUE(CString(U"long 32-bit text").substring(5, 3).isWide());
	// An empty piece comes back 8-bit even when it is cut from 32-bit text.
	EXPECT_FALSE(CString(U"abc").substring(1, 0).isWide());
}

TEST(CString, AppendCodePointWidensOnlyAbove255)
{
	CString text("ab");
	text.appendCodePoint(0xE9);
	EXPECT_FALSE(text.isWide());
	// Past the inline buffer the narrow text grows as with appendChar.
	for (int i = 0; i < 30; ++i)
		text.appendCodePoint('x');
	EXPECT_FALSE(text.isWide());
	text.appendCodePoint(0x1F600);
	EXPECT_TRUE(text.isWide());
	// Two starting letters, 0xE9, thirty times 'x' and the emoji give 34 characters, so the emoji
	// is at index 33 and the terminator at 34.
	EXPECT_EQ(text.length(), 34);
	EXPECT_EQ(text.charAt(2), 0xE9u);
	EXPECT_EQ(text.charAt(33), 0x1F600u);
	EXPECT_EQ(text.wideChars()[34], 0u);
}

TEST(CString, AppendingAndReplacingItsOwnText)
{
	CString s("0123456789abcdef");
	// Doubling 16 characters outgrows the inline buffer, so the text moves to the heap while it is
	// also the source.
	s.append(s);
	EXPECT_STREQ(s.c_str(), "0123456789abcdef0123456789abcdef");
	// A count of -1 means up to the end, here the two characters from index 30.
	s.appendRange(s, 30, -1);
	EXPECT_STREQ(s.c_str(), "0123456789abcdef0123456789abcdefef");
	s.appendRange(s, 0, 0);
	// A start beyond the end adds nothing, just like a count of zero above.
	s.appendRange(s, 40, 5);
	EXPECT_EQ(s.length(), 34);
	s.assign(s.c_str() + 30);
	EXPECT_STREQ(s.c_str(), "efef");
	// The inserted text is the whole string as it was before the call: 'e', then "efef", then the
	// final 'f'.
	s.replace(1, 2, s);
	EXPECT_STREQ(s.c_str(), "eefeff");

	CString hello("hello world");
	hello.replace(0, 5, "bye");
	EXPECT_STREQ(hello.c_str(), "bye world");
	// The count is cut to what is left after index 4, and the 32-bit replacement widens the rest
	// of the text.
	hello.replace(4, 100, CString(U"\x20AC"));
	EXPECT_TRUE(hello.isWide());
	EXPECT_EQ(codePoints(hello), (std::vector<char32_t> { 'b', 'y', 'e', ' ', 0x20AC }));

	CString heapText("a text too long for the inline buffer");
	const std::uint8_t* block = heapText.narrowChars();
	CString moved(std::move(heapText));
	EXPECT_EQ(moved.narrowChars(), block); // the block changes hands
	// The source is left as a valid empty string with its inline buffer.
	EXPECT_TRUE(heapText.isInline());
	EXPECT_EQ(heapText.length(), 0);

	EXPECT_STREQ((CString("a") + "b" + CString("c")).c_str(), "abc");
	EXPECT_STREQ(zem::concatString("x", CString("y")).c_str(), "xy");
}

TEST(CString, ReplaceAllTrimCaseAndCharacters)
{
	CString a("aaa");
	// The inserted text is not searched again; otherwise replacing "a" with "aa" would never end.
	zem::stringReplaceAll(a, "a", "aa");
	EXPECT_STREQ(a.c_str(), "aaaaaa");

	CString path("a/b//c");
	zem::stringReplaceAll(path, "/", "");
	EXPECT_STREQ(path.c_str(), "abc");
	// An empty search text matches nowhere and leaves the string unchanged.
	zem::stringReplaceAll(path, "", "x");
	EXPECT_STREQ(path.c_str(), "abc");

	CString wide(U"x-y-z");
	zem::stringReplaceAll(wide, "-", "::");
	EXPECT_EQ(CString::compare(wide, CString("x::y::z")), 0);

	EXPECT_STREQ(CString(" \t a b\r\n").trimmed().c_str(), "a b");
	const CString blank = CString(U"   ").trimmed();
	EXPECT_TRUE(blank.isEmpty());
	EXPECT_FALSE(blank.isWide());

	// Only ASCII letters change case; 0xC9 and 0xE9 stay as they are in either width.
	EXPECT_STREQ(CString("MiXed \xC9").toLower().c_str(), "mixed \xC9");
	EXPECT_STREQ(CString("MiXed \xE9").toUpper().c_str(), "MIXED \xE9");
	const CString lowerWide = CString(U"AZ\x00C9").toLower();
	EXPECT_TRUE(lowerWide.isWide());
	EXPECT_EQ(codePoints(lowerWide), (std::vector<char32_t> { 'a', 'z', 0xC9 }));

	EXPECT_STREQ(CString("a\\b\\c").replaceChar('\\', '/').c_str(), "a/b/c");
	const CString wideSlashes = CString(U"a\\b").replaceChar('\\', '/');
	EXPECT_TRUE(wideSlashes.isWide());
	EXPECT_TRUE(wideSlashes.toNarrow().equals("a/b"));
}

// A hint template filled with channel names: each placeholder once, the names never searched.
TEST(CString, ReplaceAllWithATextInsertsItOnce)
{
	const struct
	{
		const char* text;
		const char* with;
		const char* result;
	} cases[] = {
		{"Channels on the level meter: %s", "L, R", "Channels on the level meter: L, R"},
		{"No channels here.", "L, R", "No channels here."},
		{"%s and %s", "L", "L and L"},
		{"Channels: %s", "a%sb", "Channels: a%sb"},
		{"%s", "%s%s", "%s%s"},
	};
	for (const auto& c : cases)
	{
		CString text(c.text);
		zem::stringReplaceAll(text, "%s", CString(c.with));
		EXPECT_STREQ(text.c_str(), c.result) << c.text;
	}
	CString wide("%s|%s");
	zem::stringReplaceAll(wide, "%s", CString(U"\x00C9"));
	EXPECT_EQ(codePoints(wide), (std::vector<char32_t>{0xC9, '|', 0xC9}));
	CString self("a%s");
	// The string is also the replacement, so its original "a%s" has to be kept while the result is
	// built: 'a' followed by "a%s".
	zem::stringReplaceAll(self, "%s", self);
	EXPECT_STREQ(self.c_str(), "aa%s");
}

TEST(CString, FindsForwardAndBackward)
{
	const CString text("hello world");
	const CString wide = wideOf("hello world");
	// Both widths must give the same positions, also when the search text has the other width.
	for (const CString* s : { &text, &wide })
	{
		EXPECT_EQ(s->find("o"), 4);
		EXPECT_EQ(s->find("o", 5), 7);
		EXPECT_EQ(s->find(CString(U"wor")), 6);
		EXPECT_EQ(s->find("world!"), -1);
		EXPECT_EQ(s->find(""), -1);
		EXPECT_EQ(s->find("o", 11), -1);
		// A negative start counts as 0, while a start at the length finds nothing.
		EXPECT_EQ(s->find("h", -3), 0);
		EXPECT_EQ(s->findLast("o"), 7);
		// The second argument limits where a match may begin, so the 'o' at 7 is skipped for the
		// one at 4. A limit beyond the end searches the whole text.
		EXPECT_EQ(s->findLast("o", 6), 4);
		EXPECT_EQ(s->findLast("o", 100), 7);
		EXPECT_EQ(s->findLast("ld", 10), 9);
		EXPECT_EQ(s->findLast("h", 0), 0);
		EXPECT_EQ(s->findLast("x"), -1);
		EXPECT_EQ(s->findLast(""), -1);
		EXPECT_TRUE(s->equals("hello world"));
		EXPECT_FALSE(s->equals("hello"));
	}
	EXPECT_EQ(CString("caf\xE9").find(CString(U"\xE9")), 3);
	// Comparison uses the full code point; matching only the low byte of 0x20AC would find 0xAC
	// here.
	EXPECT_EQ(CString(U"\x20AC").find("\xAC"), -1);
}

TEST(CString, ComparesByCodePointAcrossWidths)
{
	struct Case
	{
		CString a;
		CString b;
		int sign;
	};
	// The result is exactly -1, 0 or 1. Characters compare as unsigned values, so 0xE9 sorts after
	// 'a', and a text that is the start of another sorts before it.
	const Case cases[] = {
		{ CString("abc"), CString(U"abd"), -1 },
		{ CString("ab"), CString(U"abc"), -1 },
		{ CString("abc"), CString(U"ab"), 1 },
		{ CString("abc"), CString(U"abc"), 0 },
		{ CString("\xE9"), CString(U"\xE9"), 0 },
		{ CString("\xE9"), CString("a"), 1 },
		{ CString("\xFF"), CString(U"\x100"), -1 },
		{ CString(""), CString(U""), 0 },
		{ CString("abc"), CString("abd"), -1 },
		{ CString("b"), CString("abc"), 1 },
		{ CString(U"\x20AC"), CString(U"\x20AD"), -1 },
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(CString::compare(c.a, c.b), c.sign) << c.a.toNarrow().c_str() << " / " << c.b.toNarrow().c_str();
		EXPECT_EQ(CString::compare(c.b, c.a), -c.sign);
	}

	// Texts holding zero characters still order consistently (map keys rely on it).
	CString withZero("a");
	withZero.appendChar('\0');
	CString withZeroB(withZero);
	withZeroB.appendChar('b');
	CString withZeroC(withZero);
	withZeroC.appendChar('c');
	EXPECT_EQ(CString::compare(withZero, CString("a")), 1);
	EXPECT_EQ(CString::compare(withZeroB, withZero), 1);
	// The two texts differ only after the zero character, so a comparison that stopped there would
	// call them equal.
	EXPECT_EQ(CString::compare(withZeroB, withZeroC), -1);
	CString wideWithZero(withZeroB);
	wideWithZero.makeWide(wideWithZero.length());
	EXPECT_EQ(CString::compare(withZeroB, wideWithZero), 0);
	EXPECT_EQ(CString::compare(wideWithZero, withZeroC), -1);
}

TEST(CString, SplitsWithAndWithoutEmptyPieces)
{
	using Pieces = std::vector<std::string>;
	struct Case
	{
		const char* text;
		Pieces all;
		Pieces skipped;
	};
	// An empty text gives no pieces at all, even when empty pieces are kept, whereas a lone
	// separator gives two.
	const Case cases[] = {
		{ "a,,b", { "a", "", "b" }, { "a", "b" } },
		{ "a,", { "a", "" }, { "a" } },
		{ ",", { "", "" }, {} },
		{ "", {}, {} },
		{ "abc", { "abc" }, { "abc" } },
		{ ",a", { "", "a" }, { "a" } },
	};
	for (const Case& c : cases)
	{
		for (const CString& text : { CString(c.text), wideOf(c.text) })
		{
			CStringList list;
			text.split(list, ',', false, true);
			EXPECT_EQ(piecesOf(list), c.all) << c.text;
			// The last argument clears the list first; without it these pieces would follow those
			// of the previous split.
			text.split(list, ',', true, true);
			EXPECT_EQ(piecesOf(list), c.skipped) << c.text;
		}
	}

	CStringList list;
	list.add("kept");
	wideOf("x;y").split(list, ';', false, false);
	ASSERT_EQ(list.count(), 3);
	EXPECT_FALSE(list[0]->isWide());
	EXPECT_TRUE(list[1]->isWide());
	EXPECT_TRUE(list[2]->isWide());

	// A separator above 255 never matches 8-bit characters.
	CString("a\x2C" "b").split(list, U'\x12C', false, true);
	// Cut to 8 bits, 0x12C would be 0x2C, the comma, and give two pieces. The literal is written
	// in two parts because the 'b' would otherwise be read as another hex digit.
	EXPECT_EQ(list.count(), 1);
	const char32_t wideText[] = { 'a', 0x12C, 'b', 0 };
	CString(wideText).split(list, U'\x12C', false, true);
	EXPECT_EQ(list.count(), 2);
}

TEST(CString, ConversionsIgnoreTheCLocale)
{
	// The returned name is copied because later setlocale calls may overwrite it.
	const std::string previous = std::setlocale(LC_ALL, nullptr);
	// These locales write decimals with a comma, and the Turkish ones also have their own case
	// rules for the letter I, which matter for "TITLE" below.
	const char* locales[] = { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "tr_TR.UTF-8", "tr_TR.utf8" };
	const char* active = nullptr;
	for (const char* name : locales)
	{
		if (std::setlocale(LC_ALL, name) != nullptr)
		{
			active = name;
			break;
		}
	}
	if (active == nullptr)
		GTEST_SKIP() << "no comma-decimal locale installed";
	bool ok = false;
	EXPECT_EQ(zem::parseDouble("1.5", &ok), 1.5);
	EXPECT_TRUE(ok);
	EXPECT_EQ(zem::parseDouble("1,5", &ok), 1.5);
	EXPECT_TRUE(ok);
	EXPECT_EQ(zem::parseDouble("-2.5E-1", &ok), -0.25);
	EXPECT_STREQ(CString::fromFixed(15, 1).c_str(), "1.5");
	EXPECT_STREQ(CString("TITLE").toLower().c_str(), "title");
	EXPECT_STREQ(CString("title").toUpper().c_str(), "TITLE");
	// The C locale belongs to the whole process, so it is put back for the tests that follow.
	std::setlocale(LC_ALL, previous.c_str());
}

TEST(CString, ToDoubleTakesTheDefaultWhenNotANumber)
{
	struct Case
	{
		const char32_t* text;
		bool ok;
		double value;
	} cases[] = {{U"1,5", true, 1.5}, {U"-2e3", true, -2000.0}, {U".5", true, 0.5}, {U"5.", false, -1.0},
		{U" 5", false, -1.0}, {U"", false, -1.0}, {U"abc", false, -1.0}};
	for (const Case& c : cases)
	{
		for (bool wide : {false, true})
		{
			zem::CString text(c.text);
			if (!wide)
				text = text.toNarrow();
			bool ok = !c.ok;
			EXPECT_EQ(text.toDouble(&ok, -1.0), c.value);
			EXPECT_EQ(ok, c.ok);
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
