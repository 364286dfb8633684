/*
 * Checks reads, skips and moves over a fixed ten-byte block, above all at and past its end. A read
 * or skip that does not fit returns an error chain and moves nothing, while readAvailable shortens
 * its count and succeeds. CMemoryReaderStatic adds a direct pointer to the current position, which
 * the plain reader answers with null.
 */
#include "Core/CMemoryReader.h"

#include "Core/CMemoryReaderStatic.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem::test::contains;
using zem::test::positionOf;
using zem::test::takeChainText;

namespace {

// Each value equals its index, so a byte read tells which position it came from.
const std::uint8_t kBytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

} // namespace

TEST(CMemoryReader, ReadsToTheEndAndNoFurther)
{
	CMemoryReader reader(kBytes, 10);
	std::int64_t size = 0;
	ASSERT_EQ(reader.getSize(&size), nullptr);
	EXPECT_EQ(size, 10);
	EXPECT_EQ(reader.getDirectData(), nullptr);

	std::uint8_t target[16] = {};
	ASSERT_EQ(reader.skip(3), nullptr);
	ASSERT_EQ(reader.read(target, 7), nullptr);
	EXPECT_EQ(target[0], 3);
	EXPECT_EQ(target[6], 9);
	EXPECT_EQ(positionOf(reader), 10);

	// A marker that no source byte holds: it must survive the failed read.
	target[0] = 0xAA;
	const CString readError = takeChainText(reader.read(target, 1));
	EXPECT_TRUE(contains(readError, "Premature end of memory resource while reading (pos 10, count 1, size 10).")) << readError.c_str();
	EXPECT_TRUE(contains(readError, "Core/CMemoryReader( ")) << readError.c_str();
	EXPECT_EQ(target[0], 0xAA);
	EXPECT_EQ(positionOf(reader), 10);

	// Skipping nothing is still allowed at the end; one byte more is not.
	ASSERT_EQ(reader.skip(0), nullptr);
	const CString skipError = takeChainText(reader.skip(1));
	EXPECT_TRUE(contains(skipError, "Premature end of memory resource while skipping (pos 10, count 1, size 10).")) << skipError.c_str();

	std::int32_t count = 5;
	ASSERT_EQ(reader.readAvailable(target, &count), nullptr);
	EXPECT_EQ(count, 0);
}

TEST(CMemoryReader, ReadAvailableReturnsWhatIsLeft)
{
	CMemoryReader reader(kBytes, 10);
	std::uint8_t target[16] = {};
	ASSERT_EQ(reader.setPosition(6), nullptr);
	std::int32_t count = 16;
	ASSERT_EQ(reader.readAvailable(target, &count), nullptr);
	// Sixteen were asked for, but 10 - 6 leaves four, ending with the byte 9.
	EXPECT_EQ(count, 4);
	EXPECT_EQ(target[3], 9);
	EXPECT_EQ(positionOf(reader), 10);
}

TEST(CMemoryReader, PositionsInsideTheBlockOnly)
{
	CMemoryReaderStatic reader(kBytes, 10);
	EXPECT_EQ(reader.getDirectData(), kBytes);
	ASSERT_EQ(reader.setPosition(4), nullptr);
	EXPECT_EQ(reader.getDirectData(), kBytes + 4);
	ASSERT_EQ(reader.setPosition(10), nullptr);
	// At the end no byte is left to point at, so the answer is null although position 10 itself is
	// valid.
	EXPECT_EQ(reader.getDirectData(), nullptr);

	const CString error = takeChainText(reader.setPosition(11));
	EXPECT_TRUE(contains(error, "Positioning beyond memory resource end (newpos 11, size 10).")) << error.c_str();
	EXPECT_EQ(positionOf(reader), 10);

	// Through the position view the same functions answer.
	CPosStream& view = reader;
	ASSERT_EQ(view.setPosition(2), nullptr);
	EXPECT_EQ(reader.getDirectData(), kBytes + 2);
}

TEST(CMemoryReader, CountsThatWouldLeaveTheBlockFail)
{
	// Negative counts and positions, and counts whose end would overflow, never move outside.
	CMemoryReader reader(kBytes, 10);
	ASSERT_EQ(reader.setPosition(5), nullptr);
	std::uint8_t target[4];
	EXPECT_FALSE(takeChainText(reader.skip(-6)).isEmpty());
	// 5 + INT32_MAX does not fit in 32 bits, so a check that adds first could wrap to a negative
	// end and pass.
	EXPECT_FALSE(takeChainText(reader.skip(INT32_MAX)).isEmpty());
	EXPECT_FALSE(takeChainText(reader.read(target, -1)).isEmpty());
	EXPECT_FALSE(takeChainText(reader.read(target, INT32_MAX)).isEmpty());
	EXPECT_FALSE(takeChainText(reader.setPosition(-1)).isEmpty());
	EXPECT_FALSE(takeChainText(reader.setPosition(INT64_MAX)).isEmpty());
	std::int32_t count = -3;
	// A negative count becomes zero instead of failing, unlike in read().
	ASSERT_EQ(reader.readAvailable(target, &count), nullptr);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(positionOf(reader), 5);
}

} // namespace
} // namespace ZEM_UNITY_ID
