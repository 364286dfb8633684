#include "Core/CTextReader.h"

#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::TempFolder;
using zem_test::takeMessage;
using zem_test::utf8Of;

namespace {

void openText(CTextReader& reader, const std::string& text, bool commentsOff = false,
	std::int32_t encoding = CTextReader::kEncodingUTF8)
{
	reader.openData(CString("t.txt"), reinterpret_cast<const std::uint8_t*>(text.data()),
		static_cast<std::int32_t>(text.size()), commentsOff, encoding);
}

// Every character from readChar until the end or an error; an error ends the text with "!".
std::u32string readChars(CTextReader& reader)
{
	std::u32string out;
	for (int guard = 0; guard < 10000; ++guard)
	{
		std::int32_t c = 0;
		if (CErrorChain* error = reader.readChar(&c))
		{
			CErrorChain::release(error);
			return out + U"!";
		}
		if (c == 0)
			break;
		out.push_back(static_cast<char32_t>(c));
	}
	return out;
}

std::u32string readRaw(CTextReader& reader)
{
	std::u32string out;
	for (std::int32_t c = reader.readRawChar(); c != 0; c = reader.readRawChar())
		out.push_back(static_cast<char32_t>(c));
	return out;
}

} // namespace

TEST(CTextReader, ReadsCharactersWithCommentsAndEscapes)
{
	struct Case
	{
		const char* input;
		bool lineMode;
		std::u32string expected;
	};
	const Case cases[] = {
		{"a\r\nb", true, U"a\nb"},
		{"a\r\nb", false, U"ab"},
		{"   a\n  b", true, U"a\nb"},
		{"x/y", false, U"x/y"},
		{"x// note\ny", true, U"xy"},
		{"x// note\ny", false, U"xy"},
		{"/* block */   z", false, U"z"},
		{"a/* multi\nline **/b", true, U"ab"},
		{"\\x41z", false, U"Az"},
		{"\\u00e9\\U0001F3B5", false, U"\u00E9\U0001F3B5"},
		{"\\n\\t\\r\\b\\\\\\\"", false, U"\n\t\r\b\\\""},
		{"a\\\nb\nc", true, U"ab\nc"},
		{"a\\ \nb", true, U"ab"},
		{"//$directive\nq", false, U"q"},
		{"\\xz", false, U"!"},
		{"\\u12G", false, U"!"},
		{"ab\\", false, U"ab!"},
		{"/* open", false, U"!"},
		{"\xC3\xA9\xFF", false, U"\u00E9\u00FF"},
		{"a\xE2\x82", false, U"a"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.input);
		CTextReader reader;
		openText(reader, c.input);
		if (c.lineMode)
			reader.setNewlinesAreBlanks(false);
		EXPECT_EQ(readChars(reader), c.expected);
	}
}

TEST(CTextReader, TracksLinesColumnsAndEncodings)
{
	CTextReader reader;
	openText(reader, "\tab\n  cd");
	EXPECT_EQ(reader.readRawChar(), 'a');
	EXPECT_EQ(reader.line(), 1);
	EXPECT_EQ(reader.column(), 5);
	EXPECT_TRUE(reader.lastCharAtLineStart());
	EXPECT_EQ(reader.readRawChar(), 'b');
	EXPECT_FALSE(reader.lastCharAtLineStart());
	reader.pushBack('b');
	EXPECT_EQ(reader.readRawChar(), 'b');
	EXPECT_EQ(reader.column(), 6);
	EXPECT_EQ(reader.readRawChar(), 'c');
	EXPECT_EQ(reader.line(), 2);
	EXPECT_EQ(reader.column(), 3);
	EXPECT_TRUE(reader.lastCharAtLineStart());

	struct Case
	{
		std::string bytes;
		std::int32_t encoding;
		std::u32string expected;
	};
	const Case cases[] = {
		{std::string("a\0\xAC\x20", 4), CTextReader::kEncoding16, U"a\u20AC"},
		{std::string("a\0\0\0\xB5\xF3\x01\0z", 9), CTextReader::kEncoding32, U"a\U0001F3B5"},
		{"\xE9t\xE9", CTextReader::kEncoding8Bit, U"\u00E9t\u00E9"},
		{std::string("a\0b\0", 4), 9, U"ab"},
		{std::string("ab\0cd", 5), CTextReader::kEncodingUTF8, U"ab"},
	};
	for (const Case& c : cases)
	{
		CTextReader other;
		openText(other, c.bytes, false, c.encoding);
		EXPECT_EQ(readRaw(other), c.expected);
	}
}

TEST(CTextReader, ParsesTokens)
{
	struct Case
	{
		const char* input;
		char kind; // i id, s string, S string or word, w word
		std::string expected;
		std::string message; // empty for success
		std::string next;	 // what the following readChar calls give
	};
	const Case cases[] = {
		{"  name_1+", 'i', "name_1", "", "+"},
		{"\n\n  id\nx", 'i', "id", "", "x"},
		{"9abc", 'i', "", "Invalid character '57' encountered (file 't.txt', line 1, pos 1).", ""},
		{"", 'i', "", "Premature end of file (file 't.txt', line 1, pos 0).", ""},
		{"  +", 'i', "", "Premature end of file (file 't.txt', line 1, pos 3).", ""},
		{"\"ab\" \"cd\";", 's', "abcd", "", ";"},
		{"\"ab\"\n  \"cd\"", 's', "abcd", "", ""},
		{"\"ab\"'cd'", 's', "ab", "", "'cd'"},
		{"'it\\'s // no comment'", 's', "it's // no comment", "", ""},
		{"\"caf\\u00e9 \xE2\x82\xAC\"", 's', "caf\xC3\xA9 \xE2\x82\xAC", "", ""},
		{"abc", 's', "", "String's starting quote expected (file 't.txt', line 1, pos 1).", ""},
		{"\"ab\ncd\"", 's', "", "Unfinished line when reading string (file 't.txt', line 1, pos 4).", ""},
		{"\"ab", 's', "", "Premature end of file when reading string (file 't.txt', line 1, pos 3).", ""},
		{"bare-word_2 rest", 'S', "bare-word_2", "", " rest"},
		{"word-1_x;", 'w', "word-1_x", "", ";"},
		{"+", 'w', "", "", "+"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.input);
		CTextReader reader;
		openText(reader, c.input);
		CString token;
		CTextReader::CPosition position;
		CErrorChain* error = nullptr;
		switch (c.kind)
		{
		case 'i':
			error = reader.parseId(token, &position);
			break;
		case 's':
			error = reader.parseStr(token, &position, false);
			break;
		case 'S':
			error = reader.parseStr(token, &position, true);
			break;
		default:
			error = reader.parseWord(token, &position);
			break;
		}
		const std::string message = takeMessage(error);
		EXPECT_EQ(message, c.message);
		if (!c.message.empty())
			continue;
		EXPECT_EQ(utf8Of(token), c.expected);
		std::u32string next = readChars(reader);
		EXPECT_EQ(std::string(next.begin(), next.end()), c.next);
	}
}

TEST(CTextReader, TokenPositionsAndFileErrors)
{
	CTextReader reader;
	openText(reader, "\n  \"x\" id");
	CString token;
	CTextReader::CPosition position;
	ASSERT_EQ(takeMessage(reader.parseStr(token, &position)), "");
	EXPECT_EQ(position.line, 2);
	EXPECT_EQ(position.column, 3);
	ASSERT_EQ(takeMessage(reader.parseId(token, &position)), "");
	EXPECT_EQ(position.column, 7);

	TempFolder folder;
	folder.write("f.txt", "// head\nabc");
	CFileReader file;
	ASSERT_EQ(takeMessage(file.open(folder.string("f.txt"))), "");
	CTextReader fromFile;
	ASSERT_EQ(takeMessage(fromFile.open(file, false, CTextReader::kEncodingUTF8)), "");
	EXPECT_EQ(utf8Of(fromFile.fileName()), folder.file("f.txt"));
	EXPECT_EQ(readChars(fromFile), U"abc");
	CFileReader closed;
	EXPECT_NE(takeMessage(fromFile.open(closed, false, 0)), "");
}

TEST(CTextReader, FuzzedTextFailsCleanly)
{
	const char alphabet[] = {'/', '*', '\\', '"', '\'', 'x', 'u', 'U', '0', 'F', ' ', '\t', '\n', '\r', '$', 'a', '_',
		'9', '\xC3', '\xE2', '\xFF', '\0'};
	std::mt19937 random(7727u);
	for (int round = 0; round < 4000; ++round)
	{
		std::string text(random() % 64, ' ');
		for (char& c : text)
			c = round % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % sizeof(alphabet)];
		CTextReader reader;
		openText(reader, text, random() % 2 == 0, static_cast<std::int32_t>(random() % 5));
		if (random() % 2 == 0)
			reader.setNewlinesAreBlanks(false);
		for (int step = 0; step < 200; ++step)
		{
			CString token;
			CErrorChain* error = nullptr;
			std::int32_t c = 0;
			switch (random() % 4)
			{
			case 0:
				error = reader.parseId(token, nullptr, '.', '-');
				break;
			case 1:
				error = reader.parseStr(token, nullptr, random() % 2 == 0);
				break;
			case 2:
				error = reader.parseWord(token);
				break;
			default:
				error = reader.readChar(&c);
				break;
			}
			if (error != nullptr)
			{
				CErrorChain::release(error);
				break;
			}
			ASSERT_LE(token.length(), static_cast<int>(text.size()));
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
