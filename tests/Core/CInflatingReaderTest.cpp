#include "Core/CErrorChain.h"
#include "Core/CInflatingReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ByteSourceStream.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem::test::CByteSourceStream;
using zem_test::takeFirstLine;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kId = 'z' | 't' << 8 | 's' << 16 | std::uint32_t('t') << 24;
constexpr std::int32_t kDataBytes = 300001;

Bytes patterned(std::size_t size)
{
	std::mt19937 random(5);
	Bytes bytes(size);
	for (std::size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<std::uint8_t>(random() % 5 == 0 ? random() : i / 7);
	return bytes;
}

Bytes zlibBlock(const Bytes& data)
{
	CBuffer<std::uint8_t> buffer;
	buffer.reset(static_cast<std::int32_t>(data.size()));
	std::copy(data.begin(), data.end(), buffer.data());
	CWriteSeqBuffer sink;
	EXPECT_EQ(sink.writeCompressedData(buffer, kId), nullptr);
	CBuffer<std::uint8_t> out;
	sink.takeData(out);
	return Bytes(out.data(), out.data() + out.size());
}

// A reader that stops early has inflated little more than it read; what it read stays for a
// second reading, and finish still checks the whole block. Sizes are those of the inflated data.
TEST(CInflatingReader, InflatesOnlyAsFarAsItsReaderGoes)
{
	const Bytes data = patterned(kDataBytes);
	const Bytes block = zlibBlock(data);
	for (std::int32_t stop : {0, 1, 100, 70000, kDataBytes})
	{
		SCOPED_TRACE(stop);
		CByteSourceStream source(block, 4096);
		CInflatingReader reader;
		ASSERT_EQ(takeFirstLine(reader.open(source, kId, kDataBytes)), "");
		Bytes read(static_cast<std::size_t>(stop));
		for (std::int32_t at = 0; at < stop; at += 5000)
			ASSERT_EQ(takeFirstLine(reader.read(read.data() + at, std::min(5000, stop - at))), "");
		EXPECT_EQ(read, Bytes(data.begin(), data.begin() + stop));
		EXPECT_LE(reader.inflatedBytes(), std::max(2 * stop, CInputStream::kRecordStepBytes));
		std::int64_t left = 0;
		ASSERT_TRUE(reader.bytesLeft(&left));
		EXPECT_EQ(left, kDataBytes - stop);
		EXPECT_EQ(takeFirstLine(reader.finish()), "");
		EXPECT_EQ(Bytes(reader.data(), reader.data() + stop), read);
	}
}

// A damage beyond what was read shows at finish; reads and positions stay within the size the
// header claims, and a size beyond the reader's limit is refused before anything is inflated.
TEST(CInflatingReader, RefusesWhatTheBlockDoesNotHold)
{
	const Bytes block = zlibBlock(patterned(kDataBytes));
	Bytes badCheck = block;
	badCheck.back() ^= 1;
	const Bytes cut(block.begin(), block.end() - 20);
	const Bytes small = zlibBlock({1, 2, 3});
	// The three bytes' block with a header that claims two.
	Bytes tooLong = small;
	tooLong[4] = 2;
	const auto check = static_cast<std::uint32_t>(adler32(1, tooLong.data() + 4, 4));
	for (int i = 0; i < 4; ++i)
		tooLong[8 + i] = static_cast<std::uint8_t>(check >> (8 * i));

	CByteSourceStream sourceBad(badCheck, 4096);
	CInflatingReader bad;
	ASSERT_EQ(takeFirstLine(bad.open(sourceBad, kId, kDataBytes)), "");
	std::uint8_t first[16] = {};
	EXPECT_EQ(takeFirstLine(bad.read(first, sizeof(first))), "");
	EXPECT_EQ(takeFirstLine(bad.finish()), "zlib inflate error -3 (incorrect data check).");

	CByteSourceStream sourceCut(cut, 4096);
	CInflatingReader shortened;
	ASSERT_EQ(takeFirstLine(shortened.open(sourceCut, kId, kDataBytes)), "");
	EXPECT_EQ(takeFirstLine(shortened.finish()), "Premature end of file.");

	CByteSourceStream sourceLong(tooLong);
	CInflatingReader longer;
	ASSERT_EQ(takeFirstLine(longer.open(sourceLong, kId, 100)), "");
	std::uint8_t two[3] = {};
	EXPECT_EQ(takeFirstLine(longer.read(two, 3)),
		"Premature end of the inflated data while reading (pos 0, count 3, size 2).");
	EXPECT_EQ(takeFirstLine(longer.setPosition(3)), "Positioning beyond the inflated data's end (newpos 3, size 2).");
	EXPECT_EQ(longer.inflatedBytes(), 0);
	EXPECT_EQ(takeFirstLine(longer.read(two, 2)), "");
	EXPECT_EQ(takeFirstLine(longer.finish()), "The compressed data holds more bytes than expected.");

	CByteSourceStream sourceLarge(block);
	CInflatingReader limited;
	EXPECT_EQ(takeFirstLine(limited.open(sourceLarge, kId, kDataBytes - 1)),
		"Invalid size 300001 encountered when reading compressed data (at most 300000 bytes).");
	EXPECT_EQ(sourceLarge.position(), 12);
}

} // namespace
} // namespace ZEM_UNITY_ID
