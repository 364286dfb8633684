/*
 * Checks a buffer that takes bytes and text in sequence and stores them in a row of growing
 * blocks. Data goes in through write, writeText or writeTextWide and comes back through copyTo,
 * takeData or writeTo, with the block count and sizes checked on the way. takeData empties the
 * buffer, while writeTo leaves its contents in place.
 */
#include "Core/CWriteSeqBuffer.h"

#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem::test::CRecordingOutput;
using zem::test::takeChainText;

namespace {

std::vector<std::uint8_t> pattern(int size)
{
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
	// Stepping by 7 repeats after 256 bytes, which divides the usual block sizes; i / 251 breaks
	// that up. 1024 bytes further on it has grown by 4 or 5, so blocks in the wrong order would
	// show.
	for (int i = 0; i < size; ++i)
		bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + i / 251);
	return bytes;
}

std::vector<std::uint8_t> contentsOf(const CWriteSeqBuffer& buffer)
{
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(buffer.getSize()));
	buffer.copyTo(bytes.data());
	return bytes;
}

} // namespace

TEST(CWriteSeqBuffer, BlockSizesGrow)
{
	CWriteSeqBuffer buffer;
	const std::uint8_t byte = 1;
	for (int i = 0; i < 1024; ++i)
		ASSERT_EQ(buffer.write(&byte, 1), nullptr);
	EXPECT_EQ(buffer.blockCount(), 1);
	ASSERT_EQ(buffer.write(&byte, 1), nullptr);
	EXPECT_EQ(buffer.blockCount(), 2);
	EXPECT_EQ(buffer.currentBlockSize(), 2048);

	// The first block and five of 2048 bytes, then 32768-byte blocks.
	for (int i = 1025; i < 11264; ++i)
		ASSERT_EQ(buffer.write(&byte, 1), nullptr);
	// 1024 + 5 * 2048 = 11264 bytes fill six blocks to the last byte; a new block comes with the
	// byte that no longer fits.
	EXPECT_EQ(buffer.blockCount(), 6);
	ASSERT_EQ(buffer.write(&byte, 1), nullptr);
	EXPECT_EQ(buffer.blockCount(), 7);
	EXPECT_EQ(buffer.currentBlockSize(), 32768);
	EXPECT_EQ(buffer.getSize(), 11265);
}

TEST(CWriteSeqBuffer, LargeWriteTakesOneBlock)
{
	const std::vector<std::uint8_t> bytes = pattern(100000);
	CWriteSeqBuffer buffer;
	// 1024 bytes fill the first block and the other 98976 get one block of just that size, above
	// the usual 32768.
	ASSERT_EQ(buffer.write(bytes.data(), 100000), nullptr);
	EXPECT_EQ(buffer.blockCount(), 2);
	EXPECT_EQ(buffer.currentBlockSize(), 100000 - 1024);
	EXPECT_EQ(contentsOf(buffer), bytes);
}

TEST(CWriteSeqBuffer, TakeDataMovesEverythingAndEmpties)
{
	const std::vector<std::uint8_t> bytes = pattern(50000);
	CWriteSeqBuffer buffer;
	// 333 divides none of the block sizes, so writes fall across block ends; the last piece is 50
	// bytes.
	for (std::size_t done = 0; done < bytes.size(); done += 333)
		ASSERT_EQ(buffer.write(bytes.data() + done, static_cast<std::int32_t>(std::min<std::size_t>(333, bytes.size() - done))), nullptr);
	CBuffer<std::uint8_t> taken;
	buffer.takeData(taken);
	ASSERT_EQ(taken.size(), 50000);
	EXPECT_EQ(std::vector<std::uint8_t>(taken.data(), taken.data() + taken.size()), bytes);
	EXPECT_EQ(buffer.getSize(), 0);
	EXPECT_EQ(buffer.blockCount(), 1);

	ASSERT_EQ(buffer.write("again", 5), nullptr);
	buffer.takeData(taken);
	EXPECT_EQ(taken.size(), 5);
	EXPECT_EQ(taken[4], 'n');
}

TEST(CWriteSeqBuffer, WriteToPassesEachBlock)
{
	CWriteSeqBuffer empty;
	CRecordingOutput none;
	ASSERT_EQ(empty.writeTo(none), nullptr);
	EXPECT_EQ(none.calls, (std::vector<std::int32_t>{0}));

	const std::vector<std::uint8_t> bytes = pattern(3000);
	CWriteSeqBuffer buffer;
	ASSERT_EQ(buffer.write(bytes.data(), 3000), nullptr);
	CRecordingOutput output;
	ASSERT_EQ(buffer.writeTo(output), nullptr);
	EXPECT_EQ(output.calls, (std::vector<std::int32_t>{1024, 1976}));
	EXPECT_EQ(output.data, bytes);
	EXPECT_EQ(buffer.getSize(), 3000);

	CRecordingOutput failing;
	failing.failFromCall = 0;
	const CString error = takeChainText(buffer.writeTo(failing));
	EXPECT_GE(error.find("Core/CWriteSeqBuffer( "), 0) << error.c_str();
	// The first failure ends the output: the second block is not passed on.
	EXPECT_EQ(failing.calls.size(), 1u);
}

TEST(CWriteSeqBuffer, TextLeavesRoomForWholeCharacters)
{
	// 1023 ASCII bytes leave 1 byte: the next character starts a block and the byte stays unused.
	CWriteSeqBuffer buffer;
	ASSERT_EQ(buffer.writeText(std::string(1023, 'a').c_str(), false), nullptr);
	EXPECT_EQ(buffer.blockCount(), 1);
	// Byte text is read one character per byte: 0xE9 becomes the two bytes C3 A9, and true adds
	// the closing zero. The size counts written bytes, 1026 here, without the unused one.
	ASSERT_EQ(buffer.writeText("\xE9", true), nullptr);
	EXPECT_EQ(buffer.blockCount(), 2);
	std::vector<std::uint8_t> expected(1023, 'a');
	expected.insert(expected.end(), {0xC3, 0xA9, 0x00});
	EXPECT_EQ(contentsOf(buffer), expected);

	CWriteSeqBuffer wide;
	std::u32string text(1021, U'b');
	// 1021 + 4 bytes is one too many for the first block, so the four-byte character goes whole
	// into the second. The lone surrogate 0xD800 is no character and writes nothing.
	text += U"\U0001F600\xD800";
	ASSERT_EQ(wide.writeTextWide(text.c_str(), false), nullptr);
	std::vector<std::uint8_t> wideExpected(1021, 'b');
	wideExpected.insert(wideExpected.end(), {0xF0, 0x9F, 0x98, 0x80});
	EXPECT_EQ(contentsOf(wide), wideExpected);
	EXPECT_EQ(wide.blockCount(), 2);

	// Whatever the block boundaries, a long mixed text comes out as plain UTF-8.
	CWriteSeqBuffer mixed;
	std::u32string many;
	std::vector<std::uint8_t> manyExpected;
	for (int i = 0; i < 20000; ++i)
	{
		many += U"x\u00E9\u20AC";
		manyExpected.insert(manyExpected.end(), {'x', 0xC3, 0xA9, 0xE2, 0x82, 0xAC});
	}
	ASSERT_EQ(mixed.writeTextWide(many.c_str(), false), nullptr);
	EXPECT_EQ(contentsOf(mixed), manyExpected);
}

} // namespace
} // namespace ZEM_UNITY_ID
