/*
 * Checks the formatting that an output stream builds on top of a plain write call: string records,
 * buffer records and encoded text. A recording target keeps both the bytes and the size of each
 * call, so the tests can see the content and how it was split. String records are also read back
 * through a memory reader, which ties the written format to the reading side. The last test makes
 * the target refuse calls and checks that errors come back and writing stops.
 */
#include "Core/COutputStream.h"

#include "Core/CMemoryReader.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem::test::contains;
using zem::test::CRecordingOutput;
using zem::test::takeChainText;

namespace {

// A failed write is reported through EXPECT, so the caller still gets whatever bytes were
// recorded.
std::vector<std::uint8_t> recordOf(const CString& text)
{
	CRecordingOutput output;
	EXPECT_EQ(output.writeString(text), nullptr);
	return output.data;
}

} // namespace

TEST(COutputStream, StringRecordsAsUTF8)
{
	struct Case
	{
		CString text;
		std::vector<std::uint8_t> record;
		bool readsBackEqual = true;
	};
	CString narrowE;
	narrowE.appendChar(static_cast<char>(0xE9));
	// A record is a four-byte little-endian count of UTF-8 bytes, then the bytes without a
	// terminator: é and the euro sign give 2 + 3 = 5. Lone surrogates and values above 10FFFF are
	// dropped before counting, so those texts cannot read back equal. The literal is split before
	// "b" because the hex escape would otherwise take in the b as a digit.
	const Case cases[] = {
		{narrowE, {2, 0, 0, 0, 0xC3, 0xA9}},
		{CString(U"\U0001F600"), {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}},
		{CString(U"\u00E9\u20AC"), {5, 0, 0, 0, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
		{CString(U"\xD800"), {0, 0, 0, 0}, false},
		{CString(U"a\x110000" "b"), {2, 0, 0, 0, 'a', 'b'}, false},
		{CString(""), {0, 0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		const std::vector<std::uint8_t> record = recordOf(c.text);
		EXPECT_EQ(record, c.record);
		// And back: what was written reads as the same text.
		CMemoryReader reader(record.data(), static_cast<std::int32_t>(record.size()));
		CString back;
		ASSERT_EQ(reader.readString(back), nullptr);
		if (c.readsBackEqual)
		{
			EXPECT_TRUE(back == c.text);
		}
	}
}

TEST(COutputStream, LongStringRecordSpansScratchBlocks)
{
	std::u32string wide(5000, U'\u20AC');
	const std::vector<std::uint8_t> record = recordOf(CString(wide.c_str()));
	ASSERT_EQ(record.size(), 4u + 15000u);
	// 5000 characters of three bytes make 15000, or 3A98 in hex, so the low two count bytes, 98
	// and 3A, hold the whole value.
	EXPECT_EQ(record[0] | (record[1] << 8), 15000);
	CMemoryReader reader(record.data(), static_cast<std::int32_t>(record.size()));
	CString back;
	ASSERT_EQ(reader.readString(back), nullptr);
	ASSERT_EQ(back.length(), 5000);
	EXPECT_EQ(back.charAt(4999), U'\u20AC');
}

TEST(COutputStream, DefaultTextStagesIn512ByteWrites)
{
	CRecordingOutput output;
	const std::string ascii(600, 'x');
	ASSERT_EQ(output.writeText(ascii.c_str(), false), nullptr);
	EXPECT_EQ(output.calls, (std::vector<std::int32_t>{512, 88}));

	CRecordingOutput none;
	ASSERT_EQ(none.writeText("", false), nullptr);
	ASSERT_EQ(none.writeTextWide(U"", false), nullptr);
	EXPECT_TRUE(none.calls.empty());

	// A pair never splits: 511 ASCII bytes, then a two-byte character goes to the next write.
	CRecordingOutput pairs;
	std::string text(511, 'y');
	text.push_back(static_cast<char>(0xE9));
	ASSERT_EQ(pairs.writeText(text.c_str(), true), nullptr);
	// The second write holds the two bytes of the last character plus the terminator.
	EXPECT_EQ(pairs.calls, (std::vector<std::int32_t>{511, 3}));
	EXPECT_EQ(pairs.data.back(), 0);

	// A full staging area is written before the terminator.
	CRecordingOutput full;
	ASSERT_EQ(full.writeText(std::string(512, 'z').c_str(), true), nullptr);
	EXPECT_EQ(full.calls, (std::vector<std::int32_t>{512, 1}));

	// Code points of three or four bytes start a new write at 509 bytes.
	CRecordingOutput wide;
	std::u32string wideText(509, U'w');
	wideText.push_back(U'\u20AC');
	ASSERT_EQ(wide.writeTextWide(wideText.c_str(), false), nullptr);
	// Three bytes would just have fitted, as 509 + 3 = 512, but the staging area wants room for
	// four before it takes such a character.
	EXPECT_EQ(wide.calls, (std::vector<std::int32_t>{509, 3}));
}

TEST(COutputStream, WriteFailuresCarryLocations)
{
	CRecordingOutput output;
	output.failFromCall = 0;
	const CString error = takeChainText(output.writeString(CString("abc")));
	EXPECT_TRUE(contains(error, "Write refused.")) << error.c_str();
	// The chain keeps the target's own message and adds the location in the stream code that
	// passed it on.
	EXPECT_TRUE(contains(error, "Core/COutputStream( ")) << error.c_str();

	// The bytes of a buffer record fail after the count went out.
	CRecordingOutput second;
	second.failFromCall = 1;
	CBuffer<std::uint8_t> buffer;
	buffer.resize(3);
	EXPECT_FALSE(takeChainText(second.writeBuffer(buffer)).isEmpty());
	// Call 0 carried the count and succeeded; call 1 was refused, and its bytes were not recorded.
	EXPECT_EQ(second.data, (std::vector<std::uint8_t>{3, 0, 0, 0}));

	CRecordingOutput text;
	text.failFromCall = 0;
	EXPECT_FALSE(takeChainText(text.writeText(std::string(600, 'x').c_str(), false)).isEmpty());
	// The refused call is still listed. 600 bytes would need two writes, so a size of 1 shows that
	// the first failure ends the loop.
	EXPECT_EQ(text.calls.size(), 1u);
}

} // namespace
} // namespace ZEM_UNITY_ID
