/*
 * These tests build small audio files byte by byte in memory, open them with CWaveFile and compare
 * the header fields, decoded samples or error text with known values. Bytes from the builder
 * helpers go through openBytes, which yields the stream, the file and the error text of the
 * opening; an empty text means success and is checked before the file is used. Samples then come
 * back through readSamples, often by way of readAll, and are checked against rampValue, the
 * counterpart of rampSamples. Position is state kept in the file object, so the calls within the
 * reading and skipping tests depend on their order.
 */
#include "Other/CWaveFile.h"

#include "Core/CMemoryReader.h"

#include "support/ByteMutation.h"
#include "support/WaveFileBuilders.h"
#include "support/WaveFileOpening.h"
#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::test;
using zem_test::COpened;
using zem_test::mutateAt;
using zem_test::openBytes;

namespace {

// Smallest PCM file the tests use: one fmt chunk, then one data chunk. The fourth fmtBody argument
// is the frame size in bytes, so two channels of 16 bits give 4.
std::vector<std::uint8_t> pcm16(int frames, int channels = 2)
{
	return riffFile({{"fmt ", fmtBody(1, channels, 44100, 2 * channels, 16)}, {"data", rampSamples(frames, channels)}});
}

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

// Reads everything from the current position in calls of `step` frames.
std::vector<std::vector<double>> readAll(CWaveFile& file, int step, std::string* error = nullptr)
{
	// The channel count sizes everything here, so the file must already be open. Each channel gets
	// its own block of `step` values, and `pointers` stays valid because the blocks are not
	// resized afterwards.
	std::vector<std::vector<double>> channels(static_cast<std::size_t>(file.channelCount));
	std::vector<std::vector<double>> block(channels.size(), std::vector<double>(static_cast<std::size_t>(step)));
	std::vector<double*> pointers;
	for (auto& b : block)
		pointers.push_back(b.data());
	for (;;)
	{
		int delivered = 0;
		const std::string text = takeErrorText(file.readSamples(pointers.data(), step, delivered));
		if (!text.empty())
		{
			// Samples gathered before the failure are still returned. A caller that passes no
			// `error` notices a failure only through a shorter result, which is why the tests
			// check the sizes first.
			if (error != nullptr)
				*error = text;
			break;
		}
		// A negative count marks the end of the data. It has to be tested before the insert below,
		// since begin() plus a negative count would not be a valid range.
		if (delivered < 0)
			break;
		for (std::size_t c = 0; c < channels.size(); ++c)
			channels[c].insert(channels[c].end(), block[c].begin(), block[c].begin() + delivered);
	}
	return channels;
}

} // namespace

// The data offset 44 is the 12-byte RIFF header, 24 bytes of fmt chunk and the 8-byte data header.
// Reading 100 frames in steps of 33 gives 33, 33, 33 and 1, so a short last block is covered too.
TEST(CWaveFile, CanonicalPcmFile)
{
	COpened o = openBytes(pcm16(100));
	ASSERT_EQ(o.error, "");
	EXPECT_EQ(o.file->dataOffset, 44);
	EXPECT_EQ(o.file->sampleCount, 100);
	EXPECT_EQ(o.file->channelCount, 2);
	EXPECT_EQ(o.file->sampleRate, 44100.0);
	EXPECT_EQ(o.file->realBitDepth, 16);
	const auto samples = readAll(*o.file, 33);
	ASSERT_EQ(samples[1].size(), 100u);
	for (int i = 0; i < 100; ++i)
	{
		EXPECT_EQ(samples[0][i], rampValue(i, 0));
		EXPECT_EQ(samples[1][i], rampValue(i, 1));
	}
}

// Each case breaks one property of an otherwise plausible file and names the message that must
// result, so a file refused for the wrong reason also fails the test.
TEST(CWaveFile, RefusedFiles)
{
	const auto data = CChunk{"data", rampSamples(4, 2)};
	const auto fmt = CChunk{"fmt ", fmtBody(1, 2, 44100, 4, 16)};
	// The bit depth is the last 2 bytes of the 16-byte format body. With 14 bytes kept, the reader
	// runs out just there, hence "left 0, required 2".
	const std::vector<std::uint8_t> shortFmt(fmt.body.begin(), fmt.body.begin() + 14);
	struct Case
	{
		const char* name;
		std::vector<std::uint8_t> bytes;
		std::string message;
	};
	// The numbers in the header messages are four-character tags read as little-endian integers:
	// "RIFX" is 0x58464952, or 1481001298. Physical depth comes from frame size and channels, so 3
	// bytes for 2 channels make 12 bits, and 8 bytes for one channel make 64. In the RIFF size
	// case, 4 + 24 + 8 + 8 covers the form type, the fmt chunk, the data header and only 8 of the
	// 16 sample bytes.
	const Case cases[] = {
		{"RIFX", riffFile({fmt, data}, -1, "RIFX"), "Unrecognized file type '1481001298'."},
		{"empty", {}, "Unable to read"},
		{"riff without Wave64 GUID", riffFile({fmt, data}, -1, "riff"), "File lacks recognized PCM sound data."},
		{"no data", riffFile({fmt}), "File lacks recognized PCM sound data."},
		{"no fmt", riffFile({data}), "File lacks recognized PCM sound data."},
		{"form type", riffFile({fmt, data}, -1, "RIFF", "WAVX"), "Invalid WAVE header ('1482047831')."},
		{"A-law", riffFile({{"fmt ", fmtBody(6, 1, 8000, 1, 8)}, data}), "Unsupported format tag '6'."},
		{"no channels", riffFile({{"fmt ", fmtBody(1, 0, 8000, 1, 8)}, data}), "Unsupported channel count '0'."},
		{"257 channels", riffFile({{"fmt ", fmtBody(1, 257, 8000, 514, 16)}, data}), "Unsupported channel count '257'."},
		{"short fmt", riffFile({{"fmt ", shortFmt}, data}),
			"Data composition error (left 0, required 2)."},
		{"12-bit container", riffFile({{"fmt ", fmtBody(1, 2, 44100, 3, 12)}, data}), "Unsupported physical bit depth '12'."},
		{"20 bits in 16", riffFile({{"fmt ", fmtBody(1, 2, 44100, 4, 20)}, data}),
			"Unsupported real bit depth '20' (physical '16')."},
		{"float 24", riffFile({{"fmt ", fmtBody(3, 1, 44100, 3, 24)}, data}),
			"Unsupported IEEE floating point bit depth '24'."},
		{"float in 64-bit frames", riffFile({{"fmt ", fmtBody(3, 1, 44100, 8, 32)}, data}),
			"Real bit depth '32' is not equal to physical bit depth '64'."},
		{"extension size 0", riffFile({{"fmt ", fmtExtensible(2, 44100, 4, 16, 16, 1, 0)}, data}),
			"Unsupported extensible WAVE format (block size '0')."},
		{"extensible A-law", riffFile({{"fmt ", fmtExtensible(2, 44100, 4, 16, 16, 6)}, data}),
			"Unsupported extensible WAVE format."},
		{"extensible 0 bits", riffFile({{"fmt ", fmtExtensible(2, 44100, 4, 0, 16, 1)}, data}),
			"Unsupported extensible WAVE format."},
		{"rate 0", riffFile({{"fmt ", fmtBody(1, 2, 0, 4, 16)}, data}), "Unsupported sample rate '0'."},
		{"chunk beyond RIFF size", riffFile({fmt, data}, 4 + 24 + 8 + 8), "Data composition error (left 8, required 16)."},
		{"RF64 data before ds64",
			riffFile({fmt, data, {"ds64", CByteBuilder().le64(100).le64(16).le64(4).le32(0).data()}}, 0xFFFFFFFF, "RF64"),
			"The required 'ds64' chunk not found when loading sample data."},
	};
	for (const Case& c : cases)
	{
		// Matching a part of the text leaves room for whatever else the error chain adds around
		// the message.
		COpened o = openBytes(c.bytes);
		EXPECT_TRUE(contains(o.error, c.message)) << c.name << ": " << o.error;
	}
}

// In an extensible format the container size and the number of valid bits are separate. 24 valid
// bits in 32-bit containers must be reported as real depth 24 and physical depth 32.
TEST(CWaveFile, ExtensibleFormats)
{
	const auto data = CChunk{"data", std::vector<std::uint8_t>(64, 0x11)};
	COpened valid = openBytes(riffFile({{"fmt ", fmtExtensible(2, 48000, 8, 32, 24, 1)}, data}));
	ASSERT_EQ(valid.error, "");
	EXPECT_EQ(valid.file->realBitDepth, 24);
	EXPECT_EQ(valid.file->physicalBitDepth, 32);
	// The expected mask has six bits set for a file with two channels, so the mask and the channel
	// count are not required to agree.
	EXPECT_EQ(valid.file->channelMask, 0x3Fu);
	EXPECT_FALSE(valid.file->isFloat);

	// Zero valid bits does not refuse the file: the real depth falls back to the container size,
	// here 24.
	COpened noValidBits = openBytes(riffFile({{"fmt ", fmtExtensible(2, 48000, 6, 24, 0, 1)}, data}));
	ASSERT_EQ(noValidBits.error, "");
	EXPECT_EQ(noValidBits.file->realBitDepth, 24);

	COpened floats = openBytes(riffFile({{"fmt ", fmtExtensible(1, 48000, 8, 64, 64, 3)}, data}));
	ASSERT_EQ(floats.error, "");
	EXPECT_TRUE(floats.file->isFloat);
	// 64 data bytes divided by one 8-byte channel give 8 frames.
	EXPECT_EQ(floats.file->sampleCount, 8);
}

TEST(CWaveFile, PadBytesAndTrailingBytes)
{
	const auto fmt = CChunk{"fmt ", fmtBody(1, 1, 8000, 2, 16)};
	const auto data = CChunk{"data", rampSamples(5, 1)};
	std::vector<CChunk> chunks = {fmt};
	// Each 3-byte body is followed by a pad byte, so the pads add up to 12 bytes, more than a
	// chunk header. A reader that skipped them wrongly, or lost count of them, would not find the
	// data chunk where it is.
	for (int i = 0; i < 12; ++i)
		chunks.push_back({"junk", std::vector<std::uint8_t>(3, 0xEE)});
	chunks.push_back(data);
	// Pads counted in the RIFF size, as most writers do: twelve odd chunks still open.
	COpened counted = openBytes(riffFile(chunks));
	ASSERT_EQ(counted.error, "");
	EXPECT_EQ(counted.file->sampleCount, 5);

	// The last pad left out of the RIFF size and out of the file.
	std::vector<std::uint8_t> bytes = riffFile({fmt, {"data", std::vector<std::uint8_t>(11, 0)}});
	bytes.pop_back();
	// Setting one byte is enough because the size is small: 12 + 24 + 8 + 11 is 55 bytes, so the
	// RIFF size becomes 47 and the upper three bytes stay zero. The 11 data bytes hold five 2-byte
	// frames and one spare byte.
	bytes[4] = static_cast<std::uint8_t>(bytes.size() - 8);
	COpened unpadded = openBytes(bytes);
	ASSERT_EQ(unpadded.error, "");
	EXPECT_EQ(unpadded.file->sampleCount, 5);

	// 1001 data bytes of 4-byte frames: a partial frame is dropped.
	COpened partial = openBytes(riffFile({{"fmt ", fmtBody(1, 2, 8000, 4, 16)}, {"data", std::vector<std::uint8_t>(1001, 0)}}));
	ASSERT_EQ(partial.error, "");
	EXPECT_EQ(partial.file->sampleCount, 250);

	// Exactly 8 bytes after the last chunk hold one empty chunk; fewer are ignored.
	std::vector<std::uint8_t> trailing = riffFile({fmt, data, {"junk", {}}});
	COpened emptyLast = openBytes(trailing);
	EXPECT_EQ(emptyLast.error, "");
	// This cuts into the header of the empty chunk, leaving 7 bytes where a header needs 8. The
	// RIFF size is lowered to match, so the file is not also truncated.
	trailing.resize(trailing.size() - 1);
	trailing[4] = static_cast<std::uint8_t>(trailing.size() - 8);
	COpened sevenLeft = openBytes(trailing);
	EXPECT_EQ(sevenLeft.error, "");
}

// Files whose last chunk ends without its pad open from memory as they do from a file: the
// reader must not position past the end of the bytes.
TEST(CWaveFile, AMissingLastPadOpensFromMemory)
{
	// Drops the last pad byte and, for RIFF and AIFF, takes it out of the outer size too.
	auto unpadded = [](std::vector<std::uint8_t> bytes, int cut, bool bigEndianOuter) {
		bytes.resize(bytes.size() - static_cast<std::size_t>(cut));
		// The outer size does not count the 8 bytes of tag and size that precede its content.
		const auto outer = static_cast<std::uint32_t>(bytes.size() - 8);
		// RIFF stores the lowest byte first and AIFF the highest first, so for i = 0 the shift is
		// 0 in one and 24 in the other.
		for (int i = 0; i < 4; ++i)
			bytes[4 + i] = static_cast<std::uint8_t>(outer >> (bigEndianOuter ? 24 - 8 * i : 8 * i));
		return bytes;
	};
	struct Case
	{
		const char* name;
		std::vector<std::uint8_t> bytes;
		std::int64_t frames;
	};
	std::vector<std::uint8_t> w64 =
		wave64File({wave64Chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)), wave64Chunk("data", {1, 2, 3}, false)});
	// Every last chunk has a body that calls for padding: 3 sample bytes, a LIST of 13 bytes, 3
	// bytes where Wave64 aligns to 8, and an SSND of 8 + 3 bytes.
	const Case cases[] = {
		{"47-byte 8-bit WAV", unpadded(riffFile({{"fmt ", fmtBody(1, 1, 8000, 1, 8)}, {"data", {0x80, 0x90, 0xA0}}}), 1, false), 3},
		{"odd LIST last", unpadded(riffFile({{"fmt ", fmtBody(1, 1, 8000, 1, 8)}, {"data", {0x80, 0x90}},
									   {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'}}}),
							1, false),
			2},
		{"Wave64 without the last alignment", w64, 3},
		{"AIFF with an odd last chunk", unpadded(aiffFile({{"COMM", commBody(1, 3, 8, 8000)}, {"SSND", ssndBody({1, 2, 3})}}), 1, true), 3},
	};
	// 12 + 24 + 8 + 3 bytes; this confirms that the pad is really gone before the cases are tried.
	EXPECT_EQ(cases[0].bytes.size(), 47u);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The reader is declared before the file, so the file is destroyed first and the reader it
		// was opened on outlives it.
		CMemoryReader memory(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
		CWaveFile file;
		ASSERT_EQ(takeErrorText(file.openFile(&memory)), "");
		EXPECT_EQ(file.sampleCount, c.frames);
		EXPECT_EQ(readAll(file, 2)[0].size(), static_cast<std::size_t>(c.frames));
	}
}

TEST(CWaveFile, StreamedAndTruncatedFiles)
{
	const auto fmt = CChunk{"fmt ", fmtBody(1, 2, 8000, 4, 16)};
	const std::vector<std::uint8_t> samples = rampSamples(50, 2);

	// Data size says 100 frames; the file holds 37.5.
	std::vector<std::uint8_t> cut = riffFile({fmt, {"data", rampSamples(100, 2)}});
	// 44 header bytes stay, followed by 150 of the 400 sample bytes. At 4 bytes a frame that is 37
	// whole frames and a half, and the half must not be counted or delivered.
	cut.resize(44 + 150);
	COpened truncated = openBytes(cut);
	ASSERT_EQ(truncated.error, "");
	EXPECT_EQ(truncated.file->sampleCount, 37);
	const auto values = readAll(*truncated.file, 10);
	ASSERT_EQ(values[1].size(), 37u);
	EXPECT_EQ(values[1][36], rampValue(36, 1));

	// Sizes left unset by a streaming writer: data 0xFFFFFFFF, or 0 with a RIFF size of 0 or
	// one that ends at the data header.
	struct Case
	{
		std::uint32_t riffSize;
		std::uint32_t dataSize;
	};
	// In each pair the sizes cannot be used as they stand, so the length has to come from the
	// stream: 200 bytes are 50 frames. A RIFF size of 36 covers 4 + 24 + 8 bytes and so ends at
	// the data header, while 100 ends inside the samples.
	for (const Case c : {Case{0xFFFFFFFF, 0xFFFFFFFF}, Case{0, 0}, Case{36, 0}, Case{0xFFFFFFFF, 0}, Case{100, 0xFFFFFFFF}})
	{
		CByteBuilder b;
		b.tag("RIFF").le32(c.riffSize).tag("WAVE").tag("fmt ").le32(16).bytes(fmt.body).tag("data").le32(c.dataSize);
		b.bytes(samples);
		COpened o = openBytes(b.data());
		ASSERT_EQ(o.error, "") << c.riffSize << " " << c.dataSize;
		EXPECT_EQ(o.file->sampleCount, 50) << c.riffSize << " " << c.dataSize;
	}

	// An empty data chunk followed by more chunks stays empty.
	COpened emptyData = openBytes(riffFile({fmt, {"data", {}}, {"junk", std::vector<std::uint8_t>(16, 1)}}));
	ASSERT_EQ(emptyData.error, "");
	EXPECT_EQ(emptyData.file->sampleCount, 0);

	// A chunk after the data that the file no longer holds.
	std::vector<std::uint8_t> lostTail = riffFile({fmt, {"data", samples}, {"LIST", std::vector<std::uint8_t>(40, 1)}});
	// The LIST chunk takes 8 + 40 bytes, so removing 44 leaves only 4 bytes of its header. The
	// format and the samples are already known by then, so opening still succeeds.
	lostTail.resize(lostTail.size() - 44);
	COpened afterData = openBytes(lostTail);
	ASSERT_EQ(afterData.error, "");
	EXPECT_EQ(afterData.file->sampleCount, 50);

	// Without a format the end of the file is still an error.
	std::vector<std::uint8_t> noFormat = riffFile({{"data", samples}, fmt});
	// The fmt chunk comes last and takes 24 bytes. Removing 10 leaves its header and 6 bytes of
	// the body, so the format cannot be read in full.
	noFormat.resize(noFormat.size() - 10);
	EXPECT_TRUE(contains(openBytes(noFormat).error, "Unable to read"));
}

TEST(CWaveFile, RF64)
{
	const auto fmt = CChunk{"fmt ", fmtBody(1, 2, 8000, 4, 16)};
	const std::vector<std::uint8_t> samples = rampSamples(20, 2);
	CByteBuilder ds64;
	// Three 64-bit values, the RIFF size, the data size and the frame count, are followed by an
	// empty table count, which makes the 28 bytes declared below. In the RIFF size, 36 is this
	// chunk with its 8-byte header.
	ds64.le64(4 + 36 + 24 + 8 + samples.size()).le64(samples.size()).le64(20).le32(0);
	CByteBuilder b;
	b.tag("RF64").le32(0xFFFFFFFF).tag("WAVE").tag("ds64").le32(28).bytes(ds64.data());
	b.tag("fmt ").le32(16).bytes(fmt.body).tag("data").le32(0xFFFFFFFF).bytes(samples);
	COpened o = openBytes(b.data());
	ASSERT_EQ(o.error, "");
	EXPECT_TRUE(o.file->isRF64);
	EXPECT_EQ(o.file->sampleCount, 20);
	EXPECT_EQ(o.file->dataOffset, 12 + 36 + 24 + 8);

	// An RF64 whose 32-bit size is set reads like RIFF.
	COpened plain = openBytes(riffFile({fmt, {"data", samples}}, -1, "RF64"));
	ASSERT_EQ(plain.error, "");
	EXPECT_EQ(plain.file->sampleCount, 20);

	// A ds64 data size beyond 2^63 is refused, not taken as negative.
	CByteBuilder huge;
	huge.tag("RF64").le32(0xFFFFFFFF).tag("WAVE").tag("ds64").le32(28).le64(1000).le64(0x8000000000000000ull).le64(0).le32(0);
	huge.tag("fmt ").le32(16).bytes(fmt.body).tag("data").le32(0xFFFFFFFF).bytes(samples);
	EXPECT_TRUE(contains(openBytes(huge.data()).error, "Data composition error"));
}

TEST(CWaveFile, Wave64)
{
	const std::vector<std::uint8_t> fmt = fmtBody(1, 1, 8000, 3, 24);
	const std::uint8_t junkTail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	CWave64Chunk junk{0x6B6E756A, 0x1111, 0x2222, junkTail, std::vector<std::uint8_t>(25, 0xAB)};
	std::vector<std::uint8_t> samples;
	for (int i = 0; i < 7; ++i)
	{
		samples.push_back(0);
		samples.push_back(0);
		// The samples are 24-bit little-endian, so only the top byte is set. Frame 6 has 96 there
		// and must decode to 96 / 128 = 0.75.
		samples.push_back(static_cast<std::uint8_t>(i * 16));
	}
	// Odd frame count, the final data chunk not padded (as common writers leave it).
	COpened o = openBytes(wave64File({wave64Chunk("fmt ", fmt), junk, wave64Chunk("data", samples, false)}));
	ASSERT_EQ(o.error, "");
	EXPECT_TRUE(o.file->isWave64);
	EXPECT_EQ(o.file->sampleCount, 7);
	// 40 bytes of file header, 24 + 16 of fmt, and 24 + 25 of junk rounded up to a multiple of 8,
	// which is 56; the last 24 are the data chunk's own header.
	EXPECT_EQ(o.file->dataOffset, 40 + 40 + 56 + 24);
	const auto values = readAll(*o.file, 4);
	ASSERT_EQ(values[0].size(), 7u);
	EXPECT_EQ(values[0][6], 96.0 / 128.0);

	// Bytes after the last chunk fewer than a header: ignored.
	COpened trailing = openBytes(wave64File({wave64Chunk("fmt ", fmt), wave64Chunk("data", samples)}, 16));
	EXPECT_EQ(trailing.error, "");

	// A chunk size below its own header is refused.
	std::vector<std::uint8_t> bad = wave64File({wave64Chunk("fmt ", fmt), junk, wave64Chunk("data", samples)});
	// This skips the file header, the fmt chunk and the 16-byte GUID of the junk chunk, landing on
	// its 64-bit size. Wave64 sizes include the 24-byte header, so 8 is impossible.
	const std::size_t junkSize = 40 + 40 + 16;
	bad[junkSize] = 8;
	for (std::size_t i = 1; i < 8; ++i)
		bad[junkSize + i] = 0;
	EXPECT_TRUE(contains(openBytes(bad).error, "Data composition error (left")) << openBytes(bad).error;

	std::vector<std::uint8_t> badForm = wave64File({wave64Chunk("fmt ", fmt), wave64Chunk("data", samples)});
	// Byte 24 is the first of the form GUID, after the outer GUID of 16 bytes and the size of 8.
	// One flipped bit must be enough to refuse the file.
	badForm[24] ^= 1;
	EXPECT_TRUE(contains(openBytes(badForm).error, "Invalid WAVE64 header."));
}

TEST(CWaveFile, AiffFormats)
{
	// As signed 16-bit values these are -1.0 and 0.5. The little-endian twin holds the same
	// samples for the "sowt" case, so a byte order mistake shows up as wrong values.
	const std::vector<std::uint8_t> be16 = CByteBuilder().be16(0x8000).be16(0x4000).data();
	const std::vector<std::uint8_t> le16 = CByteBuilder().le16(0x8000).le16(0x4000).data();
	struct Case
	{
		const char* name;
		std::vector<std::uint8_t> bytes;
		// An empty message means that the file must open and its samples are checked; otherwise
		// only the error text is.
		std::string message;
		// Expected value of the second sample. -2.0 is a marker instead: that file has a single
		// sample, the double 0x3FF8000000000000, which is 1.5.
		double second;
	};
	// The first case claims 99 frames but holds 2, so the count must be limited by the data. The
	// "SSND offset" case puts 3 bytes before the samples that have to be skipped. "short COMM" is
	// an AIFC file whose COMM chunk lacks the 4-byte compression type. The infinite rate has the
	// exponent 0x7FFF with a zero mantissa, and 8589934592 is 2^33.
	const Case cases[] = {
		{"AIFF", aiffFile({{"COMM", commBody(1, 99, 16, 44100)}, {"SSND", ssndBody(be16)}}), "", 0.5},
		{"NONE", aiffFile({{"COMM", commBody(1, 2, 16, 44100, "NONE")}, {"SSND", ssndBody(be16)}}, "AIFC"), "", 0.5},
		{"sowt", aiffFile({{"COMM", commBody(1, 2, 16, 44100, "sowt")}, {"SSND", ssndBody(le16)}}, "AIFC"), "", 0.5},
		{"FL64", aiffFile({{"COMM", commBody(1, 1, 64, 44100, "FL64")},
							  {"SSND", ssndBody(CByteBuilder().be32(0x3FF80000).be32(0).data())}},
					 "AIFC"),
			"", -2.0},
		{"SSND offset", aiffFile({{"COMM", commBody(1, 2, 16, 44100)}, {"SSND", ssndBody(be16, 3)}}), "", 0.5},
		{"form type", aiffFile({{"COMM", commBody(1, 2, 16, 44100)}}, "AIFX"), "Invalid AIFF header ('1481001281').", 0},
		{"0 channels", aiffFile({{"COMM", commBody(0, 2, 16, 44100)}, {"SSND", ssndBody(be16)}}),
			"Unsupported channel count '0'.", 0},
		{"257 channels", aiffFile({{"COMM", commBody(257, 2, 16, 44100)}, {"SSND", ssndBody(be16)}}),
			"Unsupported channel count '257'.", 0},
		{"12 bits", aiffFile({{"COMM", commBody(1, 2, 12, 44100)}, {"SSND", ssndBody(be16)}}),
			"Unsupported AIFF file format, bits 12.", 0},
		{"64-bit integers", aiffFile({{"COMM", commBody(1, 2, 64, 44100)}, {"SSND", ssndBody(be16)}}),
			"Unsupported physical bit depth '64'.", 0},
		{"ulaw", aiffFile({{"COMM", commBody(1, 2, 16, 44100, "ulaw")}, {"SSND", ssndBody(be16)}}, "AIFC"),
			"Unsupported AIFF file format.", 0},
		{"short COMM", aiffFile({{"COMM", commBody(1, 2, 16, 44100)}, {"SSND", ssndBody(be16)}}, "AIFC"),
			"Data composition error (left 0, required 4).", 0},
		{"infinite rate", aiffFile({{"COMM", CByteBuilder().be16(1).be32(2).be16(16).be16(0x7FFF).zeros(8).data()},
									   {"SSND", ssndBody(be16)}}),
			"Unsupported sample rate 'inf'.", 0},
		{"rate above 2^32", aiffFile({{"COMM", commBody(1, 2, 16, 8589934592.0)}, {"SSND", ssndBody(be16)}}),
			"Unsupported sample rate '8589934592'.", 0},
		{"negative rate", aiffFile({{"COMM", commBody(1, 2, 16, -44100)}, {"SSND", ssndBody(be16)}}),
			"Unsupported sample rate '-44100'.", 0},
		{"no SSND", aiffFile({{"COMM", commBody(1, 2, 16, 44100)}}), "File lacks recognized PCM sound data.", 0},
	};
	for (const Case& c : cases)
	{
		COpened o = openBytes(c.bytes);
		if (!c.message.empty())
		{
			EXPECT_TRUE(contains(o.error, c.message)) << c.name << ": " << o.error;
			continue;
		}
		ASSERT_EQ(o.error, "") << c.name;
		EXPECT_EQ(o.file->sampleRate, 44100.0) << c.name;
		const auto values = readAll(*o.file, 8);
		ASSERT_FALSE(values[0].empty()) << c.name;
		if (c.second == -2.0)
			EXPECT_EQ(values[0][0], 1.5) << c.name;
		else
		{
			ASSERT_EQ(values[0].size(), 2u) << c.name;
			EXPECT_EQ(values[0][0], -1.0) << c.name;
			EXPECT_EQ(values[0][1], c.second) << c.name;
		}
	}
}

// The text chunks lie on both sides of COMM and several have odd lengths, so finding the samples
// also depends on skipping the pads. A text ends at its first zero byte: "Take" must not carry the
// "xy" behind it.
TEST(CWaveFile, AiffTextsAndLayout)
{
	const std::vector<std::uint8_t> samples = CByteBuilder().u8(0x80).u8(0x7F).u8(0x00).data();
	COpened o = openBytes(aiffFile({{"NAME", {'T', 'a', 'k', 'e', 0, 'x', 'y'}},
		{"AUTH", {'M', 'e'}},
		{"COMM", commBody(1, 1000, 8, 22050)},
		{"MARK", std::vector<std::uint8_t>(9, 0)},
		{"ANNO", {'n', 'o', 't', 'e', '!'}},
		{"SSND", ssndBody(samples)}}));
	ASSERT_EQ(o.error, "");
	EXPECT_TRUE(o.file->infoName == "Take");
	EXPECT_TRUE(o.file->infoEngineer == "Me");
	EXPECT_TRUE(o.file->infoComment == "note!");
	EXPECT_EQ(o.file->sampleRate, 22050.0);
	// COMM says 1000 frames; SSND holds 3.
	EXPECT_EQ(o.file->sampleCount, 3);
	const auto values = readAll(*o.file, 8);
	ASSERT_EQ(values[0].size(), 3u);
	EXPECT_EQ(values[0][0], -1.0);
	// 8-bit AIFF samples are signed, so 0x80 is the minimum and 0x7F is 127 / 128.
	EXPECT_EQ(values[0][1], 127.0 / 128.0);

	COpened closing = openBytes(aiffFile({{"NAME", {'a'}}, {"COMM", commBody(1, 1, 8, 8000)}, {"SSND", ssndBody(samples)}}));
	ASSERT_EQ(closing.error, "");
	EXPECT_EQ(takeErrorText(closing.file->close()), "");
	// Closing must clear the texts, so that a reused object does not show those of the previous
	// file.
	EXPECT_TRUE(closing.file->infoName.isEmpty());
}

TEST(CWaveFile, ExtendedFloatRate)
{
	// An 80-bit extended float: the exponent 0x400E less the bias 16383 is 15, and the mantissa
	// starts with 0xAC44, which is 44100. Its leading bit stands for 2^15, so the value is exactly
	// 44100.
	CTestMemoryStream stream(CByteBuilder().u8(0x40).u8(0x0E).u8(0xAC).u8(0x44).zeros(6).data());
	double rate = 0.0;
	ASSERT_EQ(takeErrorText(readExtendedFloat(stream, rate)), "");
	EXPECT_EQ(rate, 44100.0);
	// A negative value with a fraction covers the sign and the lower mantissa bits. `rate` still
	// holds the first result, so it must be overwritten.
	CTestMemoryStream odd(CByteBuilder().extended(-96000.5).data());
	ASSERT_EQ(takeErrorText(readExtendedFloat(odd, rate)), "");
	EXPECT_EQ(rate, -96000.5);
}

// Checks that the file is loaded in blocks of 16384 frames, whatever size the caller asks for, by
// noting the stream read made during each call.
TEST(CWaveFile, ReadingInBlocks)
{
	COpened o = openBytes(pcm16(40000, 1));
	ASSERT_EQ(o.error, "");
	std::vector<double> block(10000);
	double* channels[] = {block.data()};
	std::vector<std::int64_t> reads;
	for (int call = 0; call < 4; ++call)
	{
		const int before = o.stream->readCalls();
		int delivered = 0;
		ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 10000, delivered)), "");
		EXPECT_EQ(delivered, 10000);
		EXPECT_EQ(block[9999], rampValue(call * 10000 + 9999, 0));
		// The third call adds no entry: the first two blocks hold 32768 frames and it ends at
		// 30000. The fourth loads the remaining 40000 - 32768 = 7232.
		if (o.stream->readCalls() != before)
			reads.push_back(o.stream->lastReadBytes());
	}
	int delivered = 0;
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 10000, delivered)), "");
	EXPECT_EQ(delivered, -1);
	EXPECT_EQ(reads, (std::vector<std::int64_t>{16384 * 2, 16384 * 2, 7232 * 2}));

	// The position just past the last frame is allowed and reads as the end of the data; one
	// further is an error.
	ASSERT_EQ(takeErrorText(o.file->setSamplePos(40000)), "");
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 1, delivered)), "");
	EXPECT_EQ(delivered, -1);
	const std::string beyond = takeErrorText(o.file->setSamplePos(40001));
	EXPECT_TRUE(contains(beyond, "Changing read position (40001) beyond available sample data (40000) is not allowed."))
		<< beyond;
	EXPECT_TRUE(contains(takeErrorText(o.file->setSamplePos(-1)), "Changing read position (-1)"));
}

TEST(CWaveFile, SkippingAndRepositioning)
{
	COpened o = openBytes(pcm16(40000, 2));
	ASSERT_EQ(o.error, "");
	std::vector<double> left(100), right(100);
	double* channels[] = {left.data(), right.data()};
	int count = 0;
	const int readsBefore = o.stream->readCalls();
	ASSERT_EQ(takeErrorText(o.file->skipSamples(20000, count)), "");
	EXPECT_EQ(count, 20000);
	// Nothing is buffered yet, so skipping must only move the position and not read the frames it
	// passes.
	EXPECT_EQ(o.stream->readCalls(), readsBefore);
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 10, count)), "");
	EXPECT_EQ(right[0], rampValue(20000, 1));
	// Inside the loaded buffer first.
	ASSERT_EQ(takeErrorText(o.file->skipSamples(100, count)), "");
	EXPECT_EQ(count, 100);
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 1, count)), "");
	// 20000 skipped, 10 read and 100 skipped put the next frame at 20110. Reading it moves the
	// position to 20111, which the next count relies on.
	EXPECT_EQ(left[0], rampValue(20110, 0));
	// Across the end of the buffer and of the data.
	ASSERT_EQ(takeErrorText(o.file->skipSamples(30000, count)), "");
	EXPECT_EQ(count, 40000 - 20111);
	ASSERT_EQ(takeErrorText(o.file->skipSamples(5, count)), "");
	// As with reading, a skip that runs into the end reports the shorter count, and only the next
	// one reports -1.
	EXPECT_EQ(count, -1);
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 5, count)), "");
	EXPECT_EQ(count, -1);

	ASSERT_EQ(takeErrorText(o.file->setSamplePos(39998)), "");
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 100, count)), "");
	EXPECT_EQ(count, 2);
	EXPECT_EQ(left[1], rampValue(39999, 0));
}

TEST(CWaveFile, FailedReadLeavesNoStaleSamples)
{
	COpened o = openBytes(pcm16(40000, 1));
	ASSERT_EQ(o.error, "");
	std::vector<double> block(20000, 7.0);
	double* channels[] = {block.data()};
	int delivered = 0;
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 16384, delivered)), "");
	// The limit is 44 header bytes plus 39000 frames of 2 bytes, which falls inside the third
	// block of 16384 frames, the one that starts at frame 32768.
	o.stream->setReadLimit(44 + 39000 * 2);
	EXPECT_NE(takeErrorText(o.file->readSamples(channels, 16384, delivered)), "");
	// The failure must repeat even for 10 frames; a half-loaded block must not be handed out as
	// samples.
	EXPECT_NE(takeErrorText(o.file->readSamples(channels, 10, delivered)), "");
	o.stream->setReadLimit(INT64_MAX);
	ASSERT_EQ(takeErrorText(o.file->readSamples(channels, 20000, delivered)), "");
	// After the limit is lifted, reading goes on at frame 32768. Of the 20000 frames asked for,
	// 7232 are left, and their values show that none was lost or repeated.
	ASSERT_EQ(delivered, 40000 - 2 * 16384);
	for (int i = 0; i < delivered; i += 997)
		ASSERT_EQ(block[i], rampValue(2 * 16384 + i, 0)) << i;
}

// The second file differs from the first in form, byte order, sample size and channel count, so a
// setting left over from the first opening shows up here.
TEST(CWaveFile, OpeningTwiceAndClosing)
{
	CTestMemoryStream first(pcm16(10, 2));
	CTestMemoryStream second(aiffFile({{"COMM", commBody(1, 1, 8, 8000)}, {"SSND", ssndBody({0x40})}}));
	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.openFile(&first)), "");
	ASSERT_EQ(takeErrorText(file.close()), "");
	ASSERT_EQ(takeErrorText(file.openFile(&second)), "");
	EXPECT_EQ(file.channelCount, 1);
	EXPECT_FALSE(file.isLittleEndian);
	EXPECT_FALSE(file.isUnsigned8Bit);
	double value = 0.0;
	// One pointer is enough only because the second file has one channel.
	double* channels[] = {&value};
	int delivered = 0;
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 1, delivered)), "");
	// 0x40 is 64 / 128 as a signed sample; taken as unsigned it would be -0.5.
	EXPECT_EQ(value, 0.5);
}

// Seeded mutations of small valid files of every form: opening and reading must fail cleanly
// or succeed, never touch memory outside the buffers (run under AddressSanitizer).
TEST(CWaveFile, FuzzOpenAndRead)
{
	const std::vector<std::uint8_t> fmt24 = fmtBody(1, 3, 8000, 9, 24);
	std::vector<std::vector<std::uint8_t>> seeds = {
		pcm16(40, 2),
		riffFile({{"fmt ", fmtExtensible(2, 44100, 8, 32, 24, 1)}, {"LIST", std::vector<std::uint8_t>(13, 'a')},
			{"data", std::vector<std::uint8_t>(80, 0x5A)}}),
		riffFile({{"ds64", CByteBuilder().le64(200).le64(64).le64(8).le32(0).data()}, {"fmt ", fmtBody(3, 2, 8000, 8, 32)},
					 {"data", std::vector<std::uint8_t>(64, 0x3F)}},
			0xFFFFFFFF, "RF64"),
		wave64File({wave64Chunk("fmt ", fmt24), wave64Chunk("data", std::vector<std::uint8_t>(45, 0x81), false)}),
		aiffFile({{"COMM", commBody(2, 10, 24, 44100)}, {"NAME", {'n'}}, {"SSND", ssndBody(std::vector<std::uint8_t>(60, 0x12))}}),
		aiffFile({{"COMM", commBody(1, 10, 64, 48000, "fl64")}, {"SSND", ssndBody(std::vector<std::uint8_t>(80, 0x3F))}}, "AIFC"),
	};
	// The fixed seed makes a failing iteration repeatable.
	std::mt19937 random(20261213);
	std::vector<double> storage(256 * 64);
	// 256 is the highest channel count that opening accepts, so each channel a mutated header may
	// claim has room for 64 frames.
	std::vector<double*> channels(256);
	for (int c = 0; c < 256; ++c)
		channels[c] = storage.data() + c * 64;
	int opened = 0;
	for (int iteration = 0; iteration < 3000; ++iteration)
	{
		std::vector<std::uint8_t> bytes = seeds[iteration % seeds.size()];
		const int mutations = 1 + static_cast<int>(random() % 6);
		// The check for an empty vector guards the modulo by its size below, in case a mutation
		// removes bytes.
		for (int m = 0; m < mutations && !bytes.empty(); ++m)
		{
			const std::size_t at = random() % bytes.size();
			mutateAt(bytes, at, random);
		}
		CTestMemoryStream stream(bytes);
		CWaveFile file;
		if (!takeErrorText(file.openFile(&stream)).empty())
			continue;
		++opened;
		// Checked before reading, because readSamples writes through one pointer per channel and
		// the array holds 256.
		ASSERT_GE(file.channelCount, 1);
		ASSERT_LE(file.channelCount, 256);
		for (int call = 0; call < 4; ++call)
		{
			int delivered = 0;
			CErrorChain* error = file.readSamples(channels.data(), 64, delivered);
			if (error != nullptr)
			{
				// The caller owns a returned error and has to release it.
				CErrorChain::release(error);
				break;
			}
			ASSERT_LE(delivered, 64);
			if (delivered < 0)
				break;
		}
		int skipped = 0;
		// These calls run even after a failed read, to exercise the object in that state. Either
		// outcome is accepted, so the results are released without being looked at.
		CErrorChain::release(file.skipSamples(3, skipped));
		CErrorChain::release(file.setSamplePos(file.sampleCount / 2));
		int delivered = 0;
		CErrorChain::release(file.readSamples(channels.data(), 64, delivered));
	}
	// Guards against a test that proves nothing because almost every mutated file is refused at
	// opening.
	EXPECT_GT(opened, 100);
}

} // namespace
} // namespace ZEM_UNITY_ID
