/*
 * Compresses bytes in memory through COutputZipStream and checks the result, either with zlib's
 * own uncompress or by feeding the packed bytes back through CInputZipStream. Packed output
 * gathers in a CWriteSeqBuffer, and a CByteSourceStream replays it to the reader, with a read size
 * the test can limit. Stream calls return a CErrorChain pointer that is null on success, and
 * firstLine turns a failure into comparable text. The working order is open, transfer, then close,
 * and several tests step outside it to pin down the error each call gives.
 */
#include "Core/CInputZipStream.h"
#include "Core/COutputZipStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ByteSourceStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBuffer;
using zem::CErrorChain;
using zem::CInputZipStream;
using zem::COutputZipStream;
using zem::CString;
using zem::CWriteSeqBuffer;
using zem::test::CByteSourceStream;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes takeBytes(CWriteSeqBuffer& buffer)
{
	CBuffer<std::uint8_t> data;
	buffer.takeData(data);
	return Bytes(data.data(), data.data() + data.size());
}

// Expects a failure: a null chain, which means success elsewhere in these tests, is itself
// recorded as a test failure.
std::string firstLine(CErrorChain* chain)
{
	EXPECT_NE(chain, nullptr);
	CString text;
	CErrorChain::takeText(chain, text, false);
	CString narrow = text.toNarrow();
	std::string line(narrow.c_str(), static_cast<std::size_t>(narrow.length()));
	// Trailing newlines are dropped so that the expected messages can be written without them.
	while (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

// The sink is read only after close, because deflate may hold back data until the stream is
// finished. Empty input still goes through a write of zero bytes.
Bytes deflated(const Bytes& data, int level)
{
	CWriteSeqBuffer sink;
	COutputZipStream zip;
	EXPECT_EQ(zip.open(&sink, level), nullptr);
	EXPECT_EQ(zip.write(data.data(), static_cast<std::int32_t>(data.size())), nullptr);
	EXPECT_EQ(zip.close(), nullptr);
	return takeBytes(sink);
}

// The fixed seed makes the bytes the same on every run. Values stay within 0 to 6.
Bytes noise(std::size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	Bytes bytes(size);
	for (std::uint8_t& byte : bytes)
		byte = static_cast<std::uint8_t>(random() % 7); // compressible, but not trivially
	return bytes;
}

// Counts writes, so the size of every piece that reaches the target can be checked.
class CCountingSink : public CWriteSeqBuffer
{
public:
	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override
	{
		pieces.push_back(count);
		return CWriteSeqBuffer::write(source, count);
	}
	std::vector<std::int32_t> pieces;
};

} // namespace

TEST(COutputZipStream, EmptyInputGivesTheEightByteStream)
{
	// With no data the zlib format still needs a two-byte header, an empty final block and a
	// four-byte Adler-32 value, which is 1 for no input: 2 + 2 + 4 = 8.
	EXPECT_EQ(deflated({}, 5), (Bytes{0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(COutputZipStream, WritesWholeBuffersAndRoundTrips)
{
	const Bytes data = noise(300000, 1);
	CCountingSink sink;
	{
		COutputZipStream zip;
		ASSERT_EQ(zip.open(&sink, 5), nullptr);
		// 300000 bytes give 42 writes of 7000 and a last one of 6000, so the write size never
		// lines up with the 32768-byte pieces checked below.
		for (std::size_t at = 0; at < data.size(); at += 7000)
			ASSERT_EQ(zip.write(data.data() + at, static_cast<std::int32_t>(std::min<std::size_t>(7000, data.size() - at))), nullptr);
		ASSERT_EQ(zip.close(), nullptr);
		EXPECT_EQ(zip.close(), nullptr); // a second close does nothing
	}
	// With fewer than two pieces the loop below would check nothing. The last piece is left out of
	// it because it holds whatever remains at close.
	ASSERT_GE(sink.pieces.size(), 2u);
	for (std::size_t i = 0; i + 1 < sink.pieces.size(); ++i)
		EXPECT_EQ(sink.pieces[i], 32768);
	const Bytes packed = takeBytes(sink);
	Bytes back(data.size());
	// uncompress reads this as the room available and overwrites it with the length produced.
	uLongf backSize = back.size();
	ASSERT_EQ(uncompress(back.data(), &backSize, packed.data(), packed.size()), Z_OK);
	EXPECT_EQ(backSize, data.size());
	EXPECT_EQ(back, data);
}

TEST(COutputZipStream, DestructorFinishesAnOpenStream)
{
	// Declared outside the inner scope, so it outlives the zip object, whose destructor still has
	// to write the stream's end into it.
	CWriteSeqBuffer sink;
	{
		COutputZipStream zip;
		ASSERT_EQ(zip.open(&sink, 5), nullptr);
		ASSERT_EQ(zip.write("abc", 3), nullptr);
	}
	const Bytes packed = takeBytes(sink);
	std::uint8_t back[8];
	uLongf backSize = sizeof back;
	ASSERT_EQ(uncompress(back, &backSize, packed.data(), packed.size()), Z_OK);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(back), backSize), "abc");
}

TEST(COutputZipStream, FailuresOfOpenAndWriteAfterClose)
{
	CWriteSeqBuffer sink;
	COutputZipStream zip;
	EXPECT_EQ(firstLine(zip.write("x", 1)), "Output stream not specified.");
	// zlib accepts levels up to 9, so 12 is refused with -2. The failed open must leave the object
	// closed and usable, as the next open with level 9 shows.
	EXPECT_EQ(firstLine(zip.open(&sink, 12)), "zlib deflateInit error -2 ().");
	EXPECT_FALSE(zip.isOpen());
	ASSERT_EQ(zip.open(&sink, 9), nullptr);
	ASSERT_EQ(zip.close(), nullptr);
	EXPECT_EQ(firstLine(zip.write("x", 1)), "Output stream not specified.");
}

TEST(CInputZipStream, ReadsInPiecesFromAShortReadingSource)
{
	const Bytes data = noise(100000, 2);
	// A long run at the end: its matches span many of the small reads.
	Bytes withRun = data;
	withRun.insert(withRun.end(), 70000, 'a');
	for (std::int32_t piece : {1, 100, 1 << 20})
	{
		CByteSourceStream source(deflated(withRun, 9), piece);
		CInputZipStream zip;
		ASSERT_EQ(zip.open(&source), nullptr);
		Bytes back(withRun.size());
		std::size_t at = 0;
		// The read size runs 1, 4, 13, 40, 121 and so on. The remainder keeps it between 1 and
		// 5003, so each pass makes progress.
		for (std::int32_t step = 1; at < back.size(); step = step * 3 % 5003 + 1)
		{
			const auto count = static_cast<std::int32_t>(std::min<std::size_t>(step, back.size() - at));
			ASSERT_EQ(zip.read(back.data() + at, count), nullptr) << "piece " << piece << " at " << at;
			at += static_cast<std::size_t>(count);
		}
		EXPECT_EQ(back, withRun);
		// All expected bytes are already read, so this checks that the stream ends exactly here.
		EXPECT_EQ(zip.readEnd(), nullptr);
		EXPECT_EQ(zip.close(), nullptr);
	}
}

TEST(CInputZipStream, ReadOfZeroDoesNotTouchTheSource)
{
	CByteSourceStream source(deflated({1, 2, 3}, 5));
	CInputZipStream zip;
	ASSERT_EQ(zip.open(&source), nullptr);
	// Counted after open, so reads made by open itself do not matter.
	const int callsAfterOpen = source.readCalls();
	EXPECT_EQ(zip.read(nullptr, 0), nullptr);
	EXPECT_EQ(source.readCalls(), callsAfterOpen);
}

// Reading past the end of the zlib stream must fail, whether or not the source has bytes left
// after it: once inflate reports the end it produces nothing more.
TEST(CInputZipStream, ReadingPastTheEndFails)
{
	Bytes packed = deflated({1, 2, 3}, 5);
	for (bool trailing : {false, true})
	{
		Bytes input = packed;
		if (trailing)
			input.insert(input.end(), {9, 9, 9, 9});
		CByteSourceStream source(input);
		CInputZipStream zip;
		ASSERT_EQ(zip.open(&source), nullptr);
		std::uint8_t back[4];
		EXPECT_EQ(firstLine(zip.read(back, 4)), "Premature end of file.");
	}
	// A stream cut short fails the same way.
	CByteSourceStream cut(Bytes(packed.begin(), packed.end() - 3));
	CInputZipStream zip;
	ASSERT_EQ(zip.open(&cut), nullptr);
	std::uint8_t back[3];
	// Cutting three bytes removes only part of the four-byte check value. The data is still
	// complete, so this read succeeds and readEnd meets the gap.
	EXPECT_EQ(zip.read(back, 3), nullptr);
	EXPECT_EQ(firstLine(zip.readEnd()), "Premature end of file.");
}

TEST(CInputZipStream, DamagedDataAndMisuse)
{
	CInputZipStream zip;
	std::uint8_t byte = 0;
	EXPECT_EQ(firstLine(zip.read(&byte, 1)), "Input stream not specified.");

	Bytes packed = deflated(noise(1000, 3), 5);
	// The first two bytes, read as one big-endian number, must divide by 31. 0x785E is 31 * 994,
	// while 0x775E is not a multiple.
	packed[0] = 0x77; // header check fails
	CByteSourceStream source(packed);
	// Opening succeeds despite the bad header, because the error only shows at the first read.
	ASSERT_EQ(zip.open(&source), nullptr);
	EXPECT_EQ(firstLine(zip.read(&byte, 1)), "zlib inflate error -3 (incorrect header check).");
	ASSERT_EQ(zip.close(), nullptr);
	EXPECT_EQ(zip.close(), nullptr);
	EXPECT_EQ(firstLine(zip.read(&byte, 1)), "Input stream not specified.");

	// The data's own check value: a changed trailer is caught with the last bytes or at the end.
	Bytes badTrailer = deflated({5, 6, 7}, 5);
	badTrailer.back() ^= 1;
	CByteSourceStream second(badTrailer);
	ASSERT_EQ(zip.open(&second), nullptr);
	std::uint8_t three[3];
	CErrorChain* error = zip.read(three, 3);
	if (error == nullptr)
		error = zip.readEnd();
	EXPECT_EQ(firstLine(error), "zlib inflate error -3 (incorrect data check).");

	// More data than the reader expects.
	CByteSourceStream third(deflated({5, 6, 7}, 5));
	// No close comes before this open; the object must accept a new source while the second is
	// still attached.
	ASSERT_EQ(zip.open(&third), nullptr);
	ASSERT_EQ(zip.read(three, 2), nullptr);
	EXPECT_EQ(firstLine(zip.readEnd()), "The compressed data holds more bytes than expected.");
}

} // namespace
} // namespace ZEM_UNITY_ID
