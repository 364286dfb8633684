#include "Core/CTextReaderLine.h"

#include "Core/CErrorChain.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::TempFolder;
using zem_test::takeMessage;

namespace {

struct Line
{
	std::u32string text;
	bool wide;
	int terminator;
	bool operator==(const Line& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line)
{
	out << "[";
	for (char32_t c : line.text)
		out << static_cast<std::uint32_t>(c) << " ";
	return out << "] wide " << line.wide << " end " << line.terminator;
}

std::vector<Line> readAll(const std::string& bytes, std::int32_t encoding, std::int32_t bufferBytes = 16384)
{
	TempFolder folder;
	folder.write("t.txt", bytes);
	CTextReaderLine reader;
	EXPECT_EQ(takeMessage(reader.open(folder.string("t.txt"), encoding, bufferBytes)), "");
	std::vector<Line> lines;
	for (int guard = 0; guard < 1000; ++guard)
	{
		CString line;
		std::int32_t terminator = -1;
		EXPECT_EQ(takeMessage(reader.readLine(line, &terminator)), "");
		Line item{{}, line.isWide(), terminator};
		for (int i = 0; i < line.length(); ++i)
			item.text.push_back(line.charAt(i));
		lines.push_back(item);
		if (terminator == 0)
			break;
	}
	return lines;
}

} // namespace

TEST(CTextReaderLine, DecodesEachEncoding)
{
	struct Case
	{
		const char* name;
		std::string bytes;
		std::int32_t encoding;
		std::vector<Line> expected;
	};
	const Case cases[] = {
		{"8-bit E9", "\xE9\n", CTextReaderLine::kEncoding8Bit, {{U"\u00E9", false, 10}, {U"", false, 0}}},
		{"UTF-8 e-acute stays 8-bit", "\xC3\xA9", CTextReaderLine::kEncodingUTF8, {{U"\u00E9", false, 0}}},
		{"UTF-8 euro widens", "a\xE2\x82\xAC", CTextReaderLine::kEncodingUTF8, {{U"a\u20AC", true, 0}}},
		{"UTF-8 four bytes", "\xF0\x9F\x8E\xB5", CTextReaderLine::kEncodingUTF8, {{U"\U0001F3B5", true, 0}}},
		{"UTF-8 stray bytes as 8-bit", "\x80\xC3(\xFF", CTextReaderLine::kEncodingUTF8, {{U"\u0080\u00C3(\u00FF", false, 0}}},
		{"UTF-8 lead byte cannot eat line feed", "\xC3\nb", CTextReaderLine::kEncodingUTF8,
			{{U"\u00C3", false, 10}, {U"b", false, 0}}},
		{"UTF-8 overlong and surrogate refused", "\xC0\xAF\xED\xA0\x80", CTextReaderLine::kEncodingUTF8,
			{{U"\u00C0\u00AF\u00ED\u00A0\u0080", false, 0}}},
		{"UTF-8 cut at the end", "a\xE2\x82", CTextReaderLine::kEncodingUTF8, {{U"a\u00E2\u0082", false, 0}}},
		{"CR LF and CR", "a\r\nb\rc\n", CTextReaderLine::kEncodingUTF8,
			{{U"a", false, 10}, {U"bc", false, 10}, {U"", false, 0}}},
		{"zero bytes dropped", std::string("a\0b", 3), CTextReaderLine::kEncoding8Bit, {{U"ab", false, 0}}},
		{"16-bit with surrogate pair", std::string("A\0\x3C\xD8\xB5\xDF\n\0\x00\xDC", 10), CTextReaderLine::kEncoding16,
			{{U"A\U0001F3B5", true, 10}, {U"\uFFFD", true, 0}}},
		{"16-bit odd trailing byte", std::string("A\0B", 3), CTextReaderLine::kEncoding16, {{U"A", false, 0}}},
		{"32-bit", std::string("\xAC\x20\0\0\xFF\xFF\xFF\xFFz\0\0", 11), CTextReaderLine::kEncoding32,
			{{U"\u20AC\uFFFD", true, 0}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(readAll(c.bytes, c.encoding), c.expected);
	}
}

TEST(CTextReaderLine, RefillsAcrossSequencesAndGrowsLongLines)
{
	std::string text;
	std::u32string expected;
	for (int i = 0; i < 500; ++i)
	{
		text += "x\xE2\x82\xAC\xC3\xA9";
		expected += U"x\u20AC\u00E9";
	}
	// A 16-byte buffer splits many sequences between two fills.
	const std::vector<Line> lines = readAll(text + "\nend", CTextReaderLine::kEncodingUTF8, 16);
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].text, expected);
	EXPECT_EQ(lines[1], (Line{U"end", false, 0}));
}

TEST(CTextReaderLine, LimitsLineLengthAndDetectsMarks)
{
	TempFolder folder;
	folder.write("long.txt", std::string(100, 'a'));
	CTextReaderLine reader;
	reader.setMaxLineChars(50);
	ASSERT_EQ(takeMessage(reader.open(folder.string("long.txt"), CTextReaderLine::kEncoding8Bit, 64)), "");
	CString line;
	std::int32_t terminator = 0;
	EXPECT_NE(takeMessage(reader.readLine(line, &terminator)).find("longer than 50"), std::string::npos);

	int mark = -1;
	const std::uint8_t utf8[] = {0xEF, 0xBB, 0xBF, 'a'};
	const std::uint8_t utf16[] = {0xFF, 0xFE, 'a', 0};
	const std::uint8_t utf32[] = {0xFF, 0xFE, 0, 0};
	EXPECT_EQ(CTextReaderLine::detectEncoding(utf8, 4, 1, &mark), CTextReaderLine::kEncodingUTF8);
	EXPECT_EQ(mark, 3);
	EXPECT_EQ(CTextReaderLine::detectEncoding(utf16, 4, 1, &mark), CTextReaderLine::kEncoding16);
	EXPECT_EQ(mark, 2);
	EXPECT_EQ(CTextReaderLine::detectEncoding(utf32, 4, 1, &mark), CTextReaderLine::kEncoding32);
	EXPECT_EQ(mark, 4);
	EXPECT_EQ(CTextReaderLine::detectEncoding(utf8 + 3, 1, 1, &mark), 1);
	EXPECT_EQ(mark, 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
