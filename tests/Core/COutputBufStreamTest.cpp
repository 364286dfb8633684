/*
 * Checks how a buffering output stream splits, holds and passes on bytes. Each test opens the
 * stream on a recording target, writes raw bytes or text, and then compares the sizes of the
 * target's calls with its collected data. Bytes reach the target when the buffer overflows, on a
 * flush or in the destructor, so the tests look at the target both before and after those points.
 * A stream with pending bytes has to be flushed before it is opened on another target.
 */
#include "Core/COutputBufStream.h"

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

TEST(COutputBufStream, WritesInFullBuffers)
{
	const std::vector<std::uint8_t> bytes(110000, 5);
	struct Case
	{
		std::int32_t size;
		std::vector<std::int32_t> calls;
		std::int32_t buffered;
	};
	// Exactly 32768 bytes fill the buffer and still cause no call; one more byte is needed to push
	// it out. With 70000 the first 32768 go out as a full buffer, and the remaining 37232, more
	// than a buffer holds, go straight through in one call.
	const Case cases[] = {
		{100, {}, 100},
		{32768, {}, 32768},
		{40000, {32768}, 7232},
		{70000, {32768, 37232}, 0},
	};
	for (const Case& c : cases)
	{
		CRecordingOutput target;
		COutputBufStream stream;
		ASSERT_EQ(stream.open(&target), nullptr);
		ASSERT_EQ(stream.write(bytes.data(), c.size), nullptr);
		EXPECT_EQ(target.calls, c.calls) << c.size;
		EXPECT_EQ(stream.bufferedBytes(), c.buffered) << c.size;
		ASSERT_EQ(stream.flush(), nullptr);
		EXPECT_EQ(static_cast<std::int32_t>(target.data.size()), c.size);
	}
}

TEST(COutputBufStream, OpenNeedsAFlush)
{
	CRecordingOutput first;
	CRecordingOutput second;
	COutputBufStream stream;
	ASSERT_EQ(stream.open(&first), nullptr);
	ASSERT_EQ(stream.write("abc", 3), nullptr);
	// The refused open leaves the first target attached: the flush below still delivers "abc"
	// there.
	const CString error = takeChainText(stream.open(&second));
	EXPECT_TRUE(contains(error, "A previously opened stream was not flushed.")) << error.c_str();
	ASSERT_EQ(stream.flush(), nullptr);
	EXPECT_EQ(first.data, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
	ASSERT_EQ(stream.open(&second), nullptr);
	ASSERT_EQ(stream.write("d", 1), nullptr);
	ASSERT_EQ(stream.flush(), nullptr);
	EXPECT_EQ(second.data, (std::vector<std::uint8_t>{'d'}));
}

TEST(COutputBufStream, DestructorFlushes)
{
	CRecordingOutput target;
	{
		COutputBufStream stream;
		ASSERT_EQ(stream.open(&target), nullptr);
		ASSERT_EQ(stream.writeText("hello", true), nullptr);
		EXPECT_TRUE(target.calls.empty());
	}
	// The stream died at the end of the inner block, and the last 0 is the terminator requested by
	// the true argument.
	EXPECT_EQ(target.data, (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', 0}));
}

TEST(COutputBufStream, TextEncodesAcrossBufferBoundaries)
{
	CRecordingOutput target;
	COutputBufStream stream;
	ASSERT_EQ(stream.open(&target), nullptr);
	std::u32string text;
	std::vector<std::uint8_t> expected;
	for (int i = 0; i < 20000; ++i)
	{
		// One round adds 1 + 2 + 4 bytes; the lone surrogate DC00 adds none. The 7 bytes do not
		// divide 32768, so characters fall across buffer ends.
		text += U"q\u00E9\U0001F600\xDC00";
		expected.insert(expected.end(), {'q', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
	}
	ASSERT_EQ(stream.writeTextWide(text.c_str(), false), nullptr);
	std::string narrow(40000, 'n');
	// A narrow char counts as one code point, so FF becomes the two bytes C3 BF.
	narrow[39999] = static_cast<char>(0xFF);
	ASSERT_EQ(stream.writeText(narrow.c_str(), true), nullptr);
	expected.insert(expected.end(), 39999, 'n');
	expected.insert(expected.end(), {0xC3, 0xBF, 0});
	ASSERT_EQ(stream.flush(), nullptr);
	EXPECT_EQ(target.data, expected);
	for (std::int32_t count : target.calls)
		EXPECT_LE(count, COutputBufStream::kBufferBytes);
}

TEST(COutputBufStream, FailuresAndUnopenedUse)
{
	CRecordingOutput target;
	target.failFromCall = 0;
	COutputBufStream stream;
	ASSERT_EQ(stream.open(&target), nullptr);
	const std::vector<std::uint8_t> bytes(40000, 1);
	const CString error = takeChainText(stream.write(bytes.data(), 40000));
	EXPECT_TRUE(contains(error, "Core/COutputBufStream( ")) << error.c_str();
	// The buffered bytes go with the failed write.
	EXPECT_EQ(stream.bufferedBytes(), 0);
	// The failed write emptied the buffer, so this text has to exceed 32768 bytes again to reach
	// the refusing target.
	EXPECT_FALSE(takeChainText(stream.writeText(std::string(40000, 'x').c_str(), false)).isEmpty());

	COutputBufStream unopened;
	EXPECT_FALSE(takeChainText(unopened.write("x", 1)).isEmpty());
	EXPECT_FALSE(takeChainText(unopened.writeText("x", false)).isEmpty());
	// Flushing without a target succeeds because nothing is pending, whereas a write of even one
	// byte fails.
	EXPECT_EQ(unopened.flush(), nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
