#include "Core/CInputStream.h"

#include "Core/CMemoryReader.h"
#include "Core/CZemMemAllocator.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem::test::CSequentialInput;
using zem::test::contains;
using zem::test::countBytes;
using zem::test::positionOf;
using zem::test::takeChainText;

namespace {

std::vector<std::uint8_t> stringRecord(std::uint32_t count, std::size_t bytes, std::uint8_t fill = 'a')
{
	std::vector<std::uint8_t> record = countBytes(count);
	record.insert(record.end(), bytes, fill);
	return record;
}

CMemoryReader readerOver(const std::vector<std::uint8_t>& bytes)
{
	return CMemoryReader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

} // namespace

TEST(CInputStream, StringRecordLengthLimit)
{
	// 61440 bytes is the longest accepted record.
	std::vector<std::uint8_t> longest = stringRecord(61440, 61440);
	CMemoryReader reader = readerOver(longest);
	CString text(U"wide before");
	ASSERT_EQ(reader.readString(text), nullptr);
	EXPECT_EQ(text.length(), 61440);
	EXPECT_FALSE(text.isWide());
	EXPECT_EQ(positionOf(reader), 61444);

	// One more fails with the count in the message and leaves the text unread.
	std::vector<std::uint8_t> tooLong = stringRecord(61441, 61441);
	CMemoryReader reader2 = readerOver(tooLong);
	const CString error = takeChainText(reader2.readString(text));
	EXPECT_TRUE(contains(error, "String length 61441 too long in readString().")) << error.c_str();
	EXPECT_TRUE(contains(error, "Core/CInputStream( ")) << error.c_str();
	EXPECT_TRUE(text.isEmpty());
	EXPECT_EQ(positionOf(reader2), 4);
}

TEST(CInputStream, StringRecordCountsThatReadNothing)
{
	// An empty record is the only count that reads as an empty string; a count with the top
	// bit set is corrupt data and fails instead of passing as an empty string.
	std::vector<std::uint8_t> empty = stringRecord(0, 3);
	CMemoryReader reader = readerOver(empty);
	CString text("old");
	ASSERT_EQ(reader.readString(text), nullptr);
	EXPECT_TRUE(text.isEmpty());
	EXPECT_EQ(positionOf(reader), 4);

	for (std::uint32_t count : {0x80000000u, 0xFFFFFFFFu})
	{
		std::vector<std::uint8_t> negative = stringRecord(count, 8);
		CMemoryReader corrupt = readerOver(negative);
		text = "old";
		const CString error = takeChainText(corrupt.readString(text));
		EXPECT_TRUE(contains(error, "is negative in readString()")) << error.c_str();
		EXPECT_TRUE(text.isEmpty());
		EXPECT_EQ(positionOf(corrupt), 4);
	}
}

TEST(CInputStream, StringRecordDecodesUTF8)
{
	struct Case
	{
		std::vector<std::uint8_t> bytes;
		std::u32string expected;
	};
	const Case cases[] = {
		{{'A', 0xC3, 0xA9}, U"A\u00E9"},
		{{0xF0, 0x9F, 0x98, 0x80}, U"\U0001F600"},
		{{0xC3}, U""}, // a cut sequence is dropped
	};
	for (const Case& c : cases)
	{
		std::vector<std::uint8_t> record = countBytes(static_cast<std::uint32_t>(c.bytes.size()));
		record.insert(record.end(), c.bytes.begin(), c.bytes.end());
		CMemoryReader reader = readerOver(record);
		CString text;
		ASSERT_EQ(reader.readString(text), nullptr);
		ASSERT_EQ(text.length(), static_cast<int>(c.expected.size()));
		for (int i = 0; i < text.length(); ++i)
			EXPECT_EQ(text.charAt(i), c.expected[static_cast<std::size_t>(i)]);
	}
}

TEST(CInputStream, TruncatedRecordsFail)
{
	// A record whose bytes run out, over a stream that knows its size and over one that does not.
	const std::vector<std::uint8_t> shortString = stringRecord(10, 4);
	const std::vector<std::uint8_t> longString = stringRecord(60000, 100);
	const std::vector<std::uint8_t> shortBuffer = stringRecord(10, 4);
	const std::vector<std::uint8_t> cutCount = {1, 0};
	for (const std::vector<std::uint8_t>* bytes : {&shortString, &longString, &cutCount})
	{
		CMemoryReader reader = readerOver(*bytes);
		CString text("old");
		EXPECT_FALSE(takeChainText(reader.readString(text)).isEmpty());
		EXPECT_TRUE(text.isEmpty());
		CSequentialInput sequential(*bytes);
		EXPECT_FALSE(takeChainText(sequential.readString(text)).isEmpty());
	}
	for (const std::vector<std::uint8_t>* bytes : {&shortBuffer, &cutCount})
	{
		CMemoryReader reader = readerOver(*bytes);
		CBuffer<std::uint8_t> buffer;
		EXPECT_FALSE(takeChainText(reader.readBuffer(buffer)).isEmpty());
		CSequentialInput sequential(*bytes);
		EXPECT_FALSE(takeChainText(sequential.readBuffer(buffer)).isEmpty());
	}
}

TEST(CInputStream, BufferRecords)
{
	std::vector<std::uint8_t> record = stringRecord(100, 100, 7);
	record.push_back(9);
	CMemoryReader reader = readerOver(record);
	CBuffer<std::uint8_t> buffer;
	ASSERT_EQ(reader.readBuffer(buffer), nullptr);
	ASSERT_EQ(buffer.size(), 100);
	EXPECT_EQ(buffer[0], 7);
	EXPECT_EQ(buffer[99], 7);
	EXPECT_EQ(positionOf(reader), 104);

	std::vector<std::uint8_t> empty = countBytes(0);
	CMemoryReader emptyReader = readerOver(empty);
	ASSERT_EQ(emptyReader.readBuffer(buffer), nullptr);
	EXPECT_EQ(buffer.size(), 0);

	// A large record from a stream that cannot tell its size arrives in bounded steps.
	std::vector<std::uint8_t> large = stringRecord(300000, 300000, 3);
	CSequentialInput sequential(large);
	ASSERT_EQ(sequential.readBuffer(buffer), nullptr);
	ASSERT_EQ(buffer.size(), 300000);
	EXPECT_EQ(buffer[299999], 3);
	for (std::int32_t count : sequential.reads)
		EXPECT_LE(count, 300000 / 2 + CInputStream::kRecordStepBytes);
}

TEST(CInputStream, CorruptBufferCountsFailWithoutLargeAllocation)
{
	struct Case
	{
		std::uint32_t count;
		const char* message;
	};
	const Case cases[] = {
		{0x80000000u, "Buffer length -2147483648 is negative in readBuffer()."},
		{0xFFFFFFFFu, "Buffer length -1 is negative in readBuffer()."},
		{0x7FFFFFFFu, "Buffer length 2147483647 exceeds the 100 bytes left in the stream."},
		{70000u, "Buffer length 70000 exceeds the 100 bytes left in the stream."},
	};
	for (const Case& c : cases)
	{
		const std::vector<std::uint8_t> bytes = stringRecord(c.count, 100);
		CMemoryReader reader = readerOver(bytes);
		CBuffer<std::uint8_t> buffer;
		const CString error = takeChainText(reader.readBuffer(buffer));
		EXPECT_TRUE(contains(error, c.message)) << error.c_str();
		EXPECT_TRUE(contains(error, "Core/CInputStream( ")) << error.c_str();
		EXPECT_FALSE(buffer.isHeap());

		// Without a size to check against, the buffer grows only by one step ahead of the bytes
		// that came: each read's count is what the buffer grew by.
		CSequentialInput sequential(bytes);
		EXPECT_FALSE(takeChainText(sequential.readBuffer(buffer)).isEmpty());
		for (std::int32_t count : sequential.reads)
			EXPECT_LE(count, CInputStream::kRecordStepBytes);
		EXPECT_EQ(buffer.size(), 0);
	}
}

TEST(CInputStream, FixedString)
{
	const std::vector<std::uint8_t> bytes = {0x61, 0x62, 0x00, 0x63, 0x64, 0x65, 0x66, 0x67, 0xE9};
	CMemoryReader reader = readerOver(bytes);
	CString text(U"wide");
	ASSERT_EQ(reader.readFixedString(8, text), nullptr);
	EXPECT_TRUE(text.equals("ab"));
	EXPECT_FALSE(text.isWide());
	EXPECT_EQ(positionOf(reader), 8);
	// Bytes are 8-bit characters, not UTF-8.
	ASSERT_EQ(reader.readFixedString(1, text), nullptr);
	ASSERT_EQ(text.length(), 1);
	EXPECT_EQ(text.charAt(0), U'\u00E9');
	EXPECT_FALSE(takeChainText(reader.readFixedString(1, text)).isEmpty());
}

TEST(CInputStream, DefaultSkipAndReadAvailable)
{
	std::vector<std::uint8_t> bytes(70000, 1);
	CSequentialInput stream(bytes);
	ASSERT_EQ(stream.skip(0), nullptr);
	ASSERT_EQ(stream.skip(-5), nullptr);
	EXPECT_TRUE(stream.reads.empty());

	ASSERT_EQ(stream.skip(69000), nullptr);
	EXPECT_EQ(stream.reads, (std::vector<std::int32_t>{32768, 32768, 3464}));

	// The default readAvailable asks for the full count and fails on a short stream.
	std::uint8_t target[2000];
	std::int32_t count = 2000;
	const CString error = takeChainText(stream.readAvailable(target, &count));
	EXPECT_TRUE(contains(error, "Premature end of memory resource while reading (pos 69000, count 2000, size 70000).")) << error.c_str();
	EXPECT_TRUE(contains(error, "Core/CInputStream( ")) << error.c_str();
	EXPECT_EQ(count, 2000);
	count = 1000;
	ASSERT_EQ(stream.readAvailable(target, &count), nullptr);
	EXPECT_EQ(count, 1000);
	EXPECT_FALSE(takeChainText(stream.skip(1)).isEmpty());
}

// Seeded, deterministic: arbitrary bytes through every reader operation, over a stream that
// knows its size and over one that does not. Under the sanitizers this catches any read
// outside the block; the checks catch results that break the streams' promises.
TEST(CInputStream, ReadersSurviveArbitraryInput)
{
	std::mt19937 random(0x5EED1140u);
	for (int round = 0; round < 4000; ++round)
	{
		std::vector<std::uint8_t> bytes(random() % 96);
		for (std::uint8_t& byte : bytes)
			byte = static_cast<std::uint8_t>(random());
		// Plant counts that matter: huge, negative, at the limit, just past the data.
		if (bytes.size() >= 4 && random() % 2 == 0)
		{
			const std::uint32_t planted[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 61440u, 61441u,
				static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(bytes.size() - 3), 70000u};
			const std::vector<std::uint8_t> count = countBytes(planted[random() % 8]);
			std::copy(count.begin(), count.end(), bytes.begin());
		}
		auto* exact = static_cast<std::uint8_t*>(CZemMemAllocator::allocateLarge(bytes.size() + 1));
		std::copy(bytes.begin(), bytes.end(), exact);
		CMemoryReader reader(exact, static_cast<std::int32_t>(bytes.size()));
		CSequentialInput sequential(bytes);
		for (int step = 0; step < 6; ++step)
		{
			const unsigned operation = random() % 6;
			for (CInputStream* stream : {static_cast<CInputStream*>(&reader), static_cast<CInputStream*>(&sequential)})
			{
				CString text;
				CBuffer<std::uint8_t> buffer;
				std::uint8_t scratch[160];
				std::int32_t count = static_cast<std::int32_t>(random() % 140) - 10;
				CErrorChain* error = nullptr;
				switch (operation)
				{
				case 0: error = stream->readString(text); break;
				case 1: error = stream->readBuffer(buffer); break;
				case 2: error = stream->readFixedString(count, text); break;
				case 3: error = stream->skip(count); break;
				case 4: error = stream->readAvailable(scratch, &count); break;
				default: error = stream->read(scratch, count < 0 ? 0 : (count > 128 ? 128 : count)); break;
				}
				if (error != nullptr)
				{
					EXPECT_GT(error->lineCount(), 1);
				}
				CErrorChain::release(error);
				EXPECT_LE(text.length(), 61440);
				EXPECT_LE(buffer.size(), static_cast<int>(bytes.size()));
			}
			EXPECT_LE(positionOf(reader), static_cast<std::int64_t>(bytes.size()));
		}
		for (std::int32_t count : sequential.reads)
			EXPECT_LE(count, CInputStream::kRecordStepBytes);
		CZemMemAllocator::free(exact);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
