/*
 * Writes WAV files through CWaveFile into a temporary folder and checks the result from several
 * sides: the raw bytes, libsndfile, sox when it is installed, and CWaveFile's own reader. A test
 * sets the format and metadata fields first, because create checks them. Samples then go through
 * writeSamples, and finishFile ends the file. Tests that compare exact sample values turn dither
 * off, since the helper that predicts those values knows nothing of noise. Errors come back as
 * text, where an empty string means success.
 */
#include "Other/CWaveFile.h"

#include "support/TempFolder.h"
#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::test;
using zem_test::loadFile;

namespace {

// Needs at + 3 to be inside the vector. The top byte is made unsigned before the shift, because a
// byte of 0x80 or more shifted by 24 would not fit in the int it is promoted to.
std::uint32_t le32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
	return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The explicit length of 4 is needed, as file bytes have no terminator and may themselves be zero.
std::string tagAt(const std::vector<std::uint8_t>& b, std::size_t at)
{
	return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// Compares at every byte offset instead of walking from chunk to chunk, so the first match counts
// even if no chunk starts there. The search begins at 12, just past the RIFF tag, the size and the
// WAVE tag. The result is the offset of the tag itself, so the chunk size is at +4 and the payload
// at +8.
std::size_t findTag(const std::vector<std::uint8_t>& b, const char* tag, std::size_t from = 12)
{
	// Adding to i instead of subtracting from size() keeps the unsigned comparison right for a
	// vector shorter than four bytes.
	for (std::size_t i = from; i + 4 <= b.size(); ++i)
		if (std::memcmp(b.data() + i, tag, 4) == 0)
			return i;
	return std::string::npos;
}

// Fills the fields that create checks against each other. The bit depths are separate: physical is
// the container width and real the number of significant bits in it.
void setFormat(CWaveFile& file, bool isFloat, int physical, int real, int channels, double rate = 48000.0)
{
	file.isFloat = isFloat;
	file.physicalBitDepth = physical;
	file.realBitDepth = real;
	file.channelCount = channels;
	// Derived from the container, not the significant bits: 2 channels of 20 bits in 24 give 2 *
	// 24 / 8 = 6 bytes per frame.
	file.blockAlign = channels * physical / 8;
	file.sampleRate = rate;
}

// Planar samples, channel c of frame i at [c][i].
using CPlanar = std::vector<std::vector<double>>;

// The fixed seed makes repeated runs use the same samples. A range above 1.0 deliberately yields
// values beyond full scale, which integer formats have to clip.
CPlanar randomSamples(int channels, int frames, std::uint32_t seed, double range)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<double> value(-range, range);
	CPlanar samples(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames)));
	// Channels are filled one after the other from a single generator, so they hold different
	// values.
	for (auto& channel : samples)
		for (double& s : channel)
			s = value(random);
	return samples;
}

// Writes the samples in uneven blocks; the format and metadata are already set.
std::string writeAll(CWaveFile& file, const std::string& path, const CPlanar& samples, int block = 777, bool finish = true)
{
	std::string error = takeErrorText(file.create(CString(path.c_str())));
	if (!error.empty())
		return error;
	// With no channels or no frames the loop below is skipped, and the file is created and
	// finished without a writeSamples call.
	const int frames = samples.empty() ? 0 : static_cast<int>(samples[0].size());
	std::vector<const double*> pointers(samples.size());
	for (int done = 0; done < frames;)
	{
		// The last block is shorter when the length is not a multiple: 20000 frames in blocks of
		// 777 make 25 full blocks and one of 575. Uneven blocks also make the writer join calls
		// that do not line up with its own buffer.
		const int n = std::min(block, frames - done);
		for (std::size_t c = 0; c < samples.size(); ++c)
			pointers[c] = samples[c].data() + done;
		error = takeErrorText(file.writeSamples(pointers.data(), n));
		if (!error.empty())
			return error;
		done += n;
	}
	// Without finish the file object stays open, and its destructor has to complete the file.
	return finish ? takeErrorText(file.finishFile()) : std::string();
}

// What a reader should see without dither: round half away from zero at the significant bits,
// clipped, on the scale of those bits.
double expectedSample(double x, bool isFloat, int physical, int real)
{
	// Floats are neither scaled nor clipped. A 32-bit container only loses the precision that the
	// conversion to float takes away.
	if (isFloat)
		return physical == 32 ? static_cast<double>(static_cast<float>(x)) : x;
	// This must come before the clamp, because comparisons with NaN are false and std::clamp would
	// hand it through.
	if (std::isnan(x))
		return 0.0;
	const double scale = std::ldexp(1.0, real - 1);
	// The range is not symmetric. At 16 bits the scale is 32768, so 1.0 is clipped to 32767 while
	// -1.0 keeps its exact value of -32768.
	const double rounded = std::clamp(std::round(x * scale), -scale, scale - 1.0);
	return rounded / scale;
}

// Reads a whole file with CWaveFile and returns it interleaved by frame, the order libsndfile
// uses, so both results can be compared index by index. If the file does not open, the result is
// empty and channels keeps the caller's value.
std::vector<double> readOurs(const std::string& path, int& channels)
{
	CWaveFile file;
	std::vector<double> interleaved;
	if (!takeErrorText(file.open(CString(path.c_str()))).empty())
		return interleaved;
	channels = file.channelCount;
	CPlanar block(static_cast<std::size_t>(channels), std::vector<double>(4096));
	// The pointers are collected once the block has its final size, so they stay valid for the
	// whole read loop.
	std::vector<double*> pointers;
	for (auto& b : block)
		pointers.push_back(b.data());
	for (;;)
	{
		int delivered = 0;
		// A negative count is what ends the loop; a count of zero just reads again. An error also
		// stops it and is not reported, so callers notice it only through a result that is too
		// short.
		if (!takeErrorText(file.readSamples(pointers.data(), 4096, delivered)).empty() || delivered < 0)
			break;
		for (int i = 0; i < delivered; ++i)
			for (int c = 0; c < channels; ++c)
				interleaved.push_back(block[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
	}
	return interleaved;
}

// Makes a std::string so that EXPECT_EQ compares and prints contents. The temporary from toNarrow
// lives until the end of the full expression, long enough for the copy.
std::string narrow(const CString& text)
{
	return std::string(text.toNarrow().c_str());
}

} // namespace

// Writes one file per format, checks the format fields in its header, then compares each sample as
// read by libsndfile and by CWaveFile with the value from expectedSample.
TEST(CWaveFile, WritesWhatLibsndfileReads)
{
	struct Case
	{
		const char* name;
		bool isFloat;
		int physical;
		int real;
		int channels;
		// The WAVE format tag expected in the file: 1 is integer PCM, 3 is IEEE float and 0xFFFE
		// is the extensible form. In the cases below the extensible form goes with more than two
		// channels, integers wider than 16 bits, and containers with unused bits.
		int formatTag;
	};
	const Case cases[] = {
		{"8-bit mono", false, 8, 8, 1, 1},
		{"16-bit stereo", false, 16, 16, 2, 1},
		{"16-bit 8 channels", false, 16, 16, 8, 0xFFFE},
		{"24-bit mono", false, 24, 24, 1, 0xFFFE},
		{"32-bit stereo", false, 32, 32, 2, 0xFFFE},
		{"24 in 32", false, 32, 24, 2, 0xFFFE},
		{"20 in 24", false, 24, 20, 2, 0xFFFE},
		{"12 in 16", false, 16, 12, 1, 0xFFFE},
		{"float 32 stereo", true, 32, 32, 2, 3},
		{"float 32 6 channels", true, 32, 32, 6, 0xFFFE},
		{"float 64 mono", true, 64, 64, 1, 3},
	};
	CTempDir dir;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string path = dir.path("out.wav");
		const int frames = 20000;
		// With a range of 1.2 about one sixth of the values lie beyond full scale, so clipping is
		// tested throughout the file.
		CPlanar samples = randomSamples(c.channels, frames, 1234, 1.2);
		// Half of one quantisation step, the exact tie for rounding. At 16 bits it is 0.5 * 2^-15
		// = 0.5 / 32768, which scales to 0.5 and must become 1; its negative becomes -1, and three
		// halves become 2.
		const double halfStep = std::ldexp(0.5, 1 - c.real);
		const double edges[] = {1.0, -1.0, halfStep, -halfStep, 3 * halfStep, 0.0, -1e9, 1e9,
			std::numeric_limits<double>::quiet_NaN()};
		// The edge values replace the first frames of channel 0 only. NaN is left out for floats,
		// as it compares unequal even to itself and would count as a mismatch.
		for (std::size_t i = 0; i < std::size(edges); ++i)
			if (!(c.isFloat && std::isnan(edges[i])))
				samples[0][i] = edges[i];
		CWaveFile file;
		setFormat(file, c.isFloat, c.physical, c.real, c.channels);
		// Dither would add noise to the integer formats and make exact comparison impossible.
		file.setDither(false);
		ASSERT_EQ(writeAll(file, path, samples), "");

		const std::vector<std::uint8_t> bytes = loadFile(path);
		const std::size_t fmt = findTag(bytes, "fmt ");
		ASSERT_NE(fmt, std::string::npos);
		// The payload starts 8 bytes after the tag and opens with the format tag; the bits field
		// lies 14 bytes into the payload, hence the 22 below.
		EXPECT_EQ(bytes[fmt + 8] | bytes[fmt + 9] << 8, c.formatTag);
		// The bits field is the container width.
		EXPECT_EQ(bytes[fmt + 22] | bytes[fmt + 23] << 8, c.physical);
		// The fact chunk is expected for everything except plain PCM.
		EXPECT_EQ(findTag(bytes, "fact") != std::string::npos, c.formatTag != 1);

		const CSndfileContents read = readWithSndfile(path);
		ASSERT_TRUE(read.ok) << sf_strerror(nullptr);
		EXPECT_EQ(read.channels, c.channels);
		EXPECT_EQ(read.sampleRate, 48000);
		ASSERT_EQ(read.frames, frames);
		int ourChannels = 0;
		const std::vector<double> ours = readOurs(path, ourChannels);
		// An assertion, not an expectation, because the loop below indexes both vectors with the
		// same position.
		ASSERT_EQ(ours.size(), read.interleaved.size());
		std::size_t mismatches = 0;
		for (int i = 0; i < frames; ++i)
			for (int ch = 0; ch < c.channels; ++ch)
			{
				const std::size_t at = static_cast<std::size_t>(i) * c.channels + ch;
				const double expected = expectedSample(samples[ch][i], c.isFloat, c.physical, c.real);
				// Exact comparison is valid here: integer samples are divided by a power of two,
				// which a double holds without error up to 32 bits. All mismatches are counted,
				// but only the first three are printed, so a broken format does not flood the
				// output.
				if (read.interleaved[at] != expected || ours[at] != expected)
					if (mismatches++ < 3)
						ADD_FAILURE() << "frame " << i << " channel " << ch << ": " << samples[ch][i] << " -> " << read.interleaved[at]
									  << " / " << ours[at] << ", expected " << expected;
			}
		EXPECT_EQ(mismatches, 0u);
	}
}

// Fills the text, marker, sampler and broadcast fields, writes them, and reads them back first
// through libsndfile and then through CWaveFile.
TEST(CWaveFile, MetadataReadsBackInLibsndfile)
{
	CTempDir dir;
	const std::string path = dir.path("meta.wav");
	CWaveFile file;
	setFormat(file, false, 16, 16, 2, 44100.0);
	file.infoName = "Title";
	file.infoEngineer = "Engineer";
	file.infoCopyright = "(C) Us";
	file.infoComment = "Comment";
	file.infoSoftware = "Kesp";
	file.infoExtra[CString("IART")] = CString("Artist");
	// A character outside ASCII, to show which encoding reaches the file. In UTF-8 it takes the
	// three bytes E4 B8 AD that are compared further down.
	file.infoExtra[CString("IGNR")] = CString(U"\u4e2d");
	CWaveMarker* first = file.markers.addNew();
	first->id = 1;
	first->position = 1000;
	first->label = "One";
	CWaveMarker* region = file.markers.addNew();
	region->id = 2;
	region->position = 2000;
	// The length is what makes this marker a region. The first marker leaves it unset and reads
	// back as 0.
	region->length = 500;
	region->label = "Region";
	file.sampler = zemNew<CWaveSamplerData>();
	file.sampler->midiUnityNote = 60;
	file.sampler->loops.setCount(1);
	// The loop's cue id 7 matches neither marker id, so reading 7 back shows that it is stored as
	// given. Its end, 2999, is the last of the 3000 frames written, as the end is inclusive.
	file.sampler->loops[0] = CWaveLoop{7, 0, 100, 2999, 0, 0};
	file.broadcast = zemNew<CWaveBroadcastData>();
	file.broadcast->description = "Description";
	file.broadcast->originator = "Originator";
	file.broadcast->originationDate = "2024-05-06";
	file.broadcast->originationTime = "12:34:56";
	file.broadcast->timeReference = 44100;
	file.broadcast->version = 2;
	// The first byte belongs to the loudness values and the one at index 100 to the reserved part.
	// Both are set so that the read-back can tell which of them survives.
	file.broadcast->loudnessAndReserved[0] = 0x9C;
	file.broadcast->loudnessAndReserved[100] = 0x55;
	file.setDither(false);
	ASSERT_EQ(writeAll(file, path, randomSamples(2, 3000, 5, 0.5)), "");

	const std::vector<std::uint8_t> bytes = loadFile(path);
	const std::size_t labl = findTag(bytes, "labl");
	const std::size_t ltxt = findTag(bytes, "ltxt");
	ASSERT_NE(labl, std::string::npos);
	ASSERT_NE(ltxt, std::string::npos);
	// The label of a cue point has to come before the region text.
	EXPECT_LT(labl, ltxt);
	// One region, so one ltxt.
	EXPECT_EQ(findTag(bytes, "ltxt", ltxt + 4), std::string::npos);

	SF_INFO info{};
	SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
	ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
	EXPECT_EQ(info.frames, 3000);
	EXPECT_STREQ(sf_get_string(sf, SF_STR_TITLE), "Title");
	EXPECT_STREQ(sf_get_string(sf, SF_STR_COPYRIGHT), "(C) Us");
	EXPECT_STREQ(sf_get_string(sf, SF_STR_COMMENT), "Comment");
	EXPECT_STREQ(sf_get_string(sf, SF_STR_SOFTWARE), "Kesp");
	EXPECT_STREQ(sf_get_string(sf, SF_STR_ARTIST), "Artist");
	std::uint32_t cueCount = 0;
	EXPECT_EQ(sf_command(sf, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount), SF_TRUE);
	EXPECT_EQ(cueCount, 2u);
	SF_CUES cues{};
	EXPECT_EQ(sf_command(sf, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
	EXPECT_EQ(cues.cue_points[0].position, 1000u);
	// Only the position was set on the marker; the writer fills the sample offset with the same
	// value.
	EXPECT_EQ(cues.cue_points[0].sample_offset, 1000u);
	EXPECT_EQ(cues.cue_points[1].position, 2000u);
	SF_INSTRUMENT instrument{};
	EXPECT_EQ(sf_command(sf, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
	EXPECT_EQ(instrument.basenote, 60);
	ASSERT_EQ(instrument.loop_count, 1);
	EXPECT_EQ(instrument.loops[0].start, 100u);
	// libsndfile reports loop ends one past the stored end.
	EXPECT_EQ(instrument.loops[0].end, 3000u);
	SF_BROADCAST_INFO bext{};
	EXPECT_EQ(sf_command(sf, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
	EXPECT_STREQ(bext.description, "Description");
	EXPECT_STREQ(bext.originator, "Originator");
	// The date field is exactly 10 characters with no terminator, so the length has to be given.
	EXPECT_EQ(std::string(bext.origination_date, 10), "2024-05-06");
	EXPECT_EQ(bext.time_reference_low, 44100u);
	EXPECT_EQ(bext.version, 2);
	EXPECT_EQ(static_cast<std::uint16_t>(bext.loudness_value), 0x9C);
	// The test sets no coding history, so this line comes from the writer: the rate gives F, the
	// 16 bits give W and the two channels give M=stereo. T matches the software text set above.
	EXPECT_EQ(std::string(bext.coding_history, bext.coding_history_size), "A=PCM,F=44100,W=16,M=stereo,T=Kesp\r\n");
	sf_close(sf);

	CWaveFile back;
	ASSERT_EQ(takeErrorText(back.open(CString(path.c_str()))), "");
	ASSERT_EQ(back.markers.count(), 2);
	EXPECT_EQ(narrow(back.markers[0]->label), "One");
	EXPECT_EQ(back.markers[0]->length, 0);
	EXPECT_EQ(narrow(back.markers[1]->label), "Region");
	EXPECT_EQ(back.markers[1]->length, 500);
	EXPECT_EQ(back.markers[1]->sampleOffset, 2000);
	EXPECT_EQ(narrow(back.infoEngineer), "Engineer");
	// Wide texts are stored as UTF-8.
	EXPECT_EQ(narrow(*back.infoExtra.findValue(CString("IGNR"))), "\xE4\xB8\xAD");
	ASSERT_NE(back.sampler, nullptr);
	EXPECT_EQ(back.sampler->loops[0].cuePointId, 7);
	EXPECT_EQ(back.sampler->loops[0].end, 2999);
	ASSERT_NE(back.broadcast, nullptr);
	EXPECT_EQ(back.broadcast->loudnessAndReserved[0], 0x9C);
	// Only the loudness values are kept; the reserved bytes are written as zeros.
	EXPECT_EQ(back.broadcast->loudnessAndReserved[100], 0);
}

// Checks the files with a third reader, run as a separate process: first the frame count, then the
// decoded samples. It is skipped where sox cannot be found.
TEST(CWaveFile, SoxReadsWrittenSamples)
{
	const std::string sox = findSox();
	if (sox.empty())
		GTEST_SKIP() << "sox is not installed";
	struct Case
	{
		const char* name;
		bool isFloat;
		int bits;
		int channels;
		double tolerance;
	};
	// sox holds samples as 32-bit integers: exact for integers, close for floats.
	const Case cases[] = {{"16-bit stereo", false, 16, 2, 0.0}, {"24-bit mono", false, 24, 1, 0.0},
		{"32-bit float stereo", true, 32, 2, 1e-7}};
	CTempDir dir;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string path = dir.path("sox.wav");
		// The values stay below full scale, since sox's integer samples could not hold float
		// values beyond it.
		const CPlanar samples = randomSamples(c.channels, 5000, 99, 0.99);
		CWaveFile file;
		setFormat(file, c.isFloat, c.bits, c.bits, c.channels, 44100.0);
		file.setDither(false);
		ASSERT_EQ(writeAll(file, path, samples), "");
		// The single quotes keep paths with spaces in one piece. The count sox prints is per
		// channel, so 5000 is right for stereo as well.
		const std::string command = "'" + sox + "' --i -s '" + path + "' 2>/dev/null";
		FILE* pipe = popen(command.c_str(), "r");
		ASSERT_NE(pipe, nullptr);
		// Starts at -1 so that a failed scan cannot look like a valid count.
		long frames = -1;
		EXPECT_EQ(std::fscanf(pipe, "%ld", &frames), 1);
		pclose(pipe);
		EXPECT_EQ(frames, 5000);
		const std::string decode = "'" + sox + "' '" + path + "' -t f64 - 2>/dev/null";
		pipe = popen(decode.c_str(), "r");
		ASSERT_NE(pipe, nullptr);
		// One slot more than expected, so that surplus output is noticed: for stereo there is room
		// for 10001 values and exactly 10000 must arrive.
		std::vector<double> decoded(5000 * static_cast<std::size_t>(c.channels) + 1);
		const std::size_t got = std::fread(decoded.data(), sizeof(double), decoded.size(), pipe);
		pclose(pipe);
		ASSERT_EQ(got, decoded.size() - 1);
		double worst = 0.0;
		for (int i = 0; i < 5000; ++i)
			for (int ch = 0; ch < c.channels; ++ch)
				worst = std::max(worst, std::fabs(decoded[static_cast<std::size_t>(i) * c.channels + ch]
												  - expectedSample(samples[ch][i], c.isFloat, c.bits, c.bits)));
		EXPECT_LE(worst, c.tolerance);
	}
}

// Lowers the size limit so that a small file crosses it, then compares the RF64 result with the
// plain RIFF file of the same samples.
TEST(CWaveFile, PromotesToRF64)
{
	CTempDir dir;
	const CPlanar samples = randomSamples(2, 1000, 3, 0.9);
	// A threshold of 0 leaves the writer's own limit in place.
	const auto write = [&](const std::string& path, std::int64_t threshold) {
		CWaveFile file;
		setFormat(file, false, 16, 16, 2);
		file.setDither(false);
		file.infoName = "x";
		if (threshold > 0)
			file.setRF64Threshold(threshold);
		return writeAll(file, path, samples);
	};
	const std::string plain = dir.path("plain.wav");
	ASSERT_EQ(write(plain, 0), "");
	const std::vector<std::uint8_t> plainBytes = loadFile(plain);
	// The RIFF size does not count the 8 bytes of its own tag and size field. The threshold is
	// compared with this value, not with the file size.
	const std::int64_t riffSize = static_cast<std::int64_t>(plainBytes.size()) - 8;
	EXPECT_EQ(le32At(plainBytes, 4), riffSize);
	// The junk chunk keeps the place that ds64 takes in an RF64 file. That is why both files have
	// the same length and the data does not move.
	EXPECT_EQ(tagAt(plainBytes, 12), "junk");

	// Exactly at the limit the file stays RIFF; one byte more makes it RF64.
	const std::string atLimit = dir.path("limit.wav");
	ASSERT_EQ(write(atLimit, riffSize), "");
	EXPECT_EQ(loadFile(atLimit), plainBytes);

	const std::string rf64 = dir.path("rf64.wav");
	ASSERT_EQ(write(rf64, riffSize - 1), "");
	const std::vector<std::uint8_t> bytes = loadFile(rf64);
	ASSERT_EQ(bytes.size(), plainBytes.size());
	EXPECT_EQ(tagAt(bytes, 0), "RF64");
	// This value in a 32-bit size field means that the real size is in the ds64 chunk; the data
	// chunk uses it in the same way.
	EXPECT_EQ(le32At(bytes, 4), 0xFFFFFFFFu);
	EXPECT_EQ(tagAt(bytes, 12), "ds64");
	// The payload is three 64-bit numbers and a 32-bit table length: 8 + 8 + 8 + 4 = 28.
	EXPECT_EQ(le32At(bytes, 16), 28u);
	// The RIFF size is at 20 with its upper half at 24, the data size at 28 (1000 frames of 4
	// bytes), and the frame count at 36.
	EXPECT_EQ(le32At(bytes, 20), riffSize);
	EXPECT_EQ(le32At(bytes, 24), 0u);
	EXPECT_EQ(le32At(bytes, 28), 4000u);
	EXPECT_EQ(le32At(bytes, 36), 1000u);
	const std::size_t data = findTag(bytes, "data");
	EXPECT_EQ(le32At(bytes, data + 4), 0xFFFFFFFFu);
	const CSndfileContents read = readWithSndfile(rf64);
	ASSERT_TRUE(read.ok);
	ASSERT_EQ(read.frames, 1000);
	EXPECT_EQ(read.interleaved, readWithSndfile(plain).interleaved);
	int channels = 0;
	EXPECT_EQ(readOurs(rf64, channels), read.interleaved);
}

// Pins the exact bytes of a small file, so a change to the order, size or content of its chunks
// shows up here.
TEST(CWaveFile, ThreeFrameFileLayout)
{
	CTempDir dir;
	const std::string path = dir.path("three.wav");
	CWaveFile file;
	setFormat(file, false, 16, 16, 2, 44100.0);
	file.setDither(false);
	// At 16 bits these become 16384, -32768 and a clipped 32767 on the left, and 0, -8192 (0xE000)
	// and 1 on the right. The last one is 0.00002 * 32768 = 0.655, which rounds up.
	const CPlanar samples = {{0.5, -1.0, 1.0}, {0.0, -0.25, 0.00002}};
	ASSERT_EQ(writeAll(file, path, samples), "");
	CByteBuilder expected;
	// The 84 is what follows the size field: 4 for WAVE, 36 for junk, 24 for fmt and 20 for data.
	expected.tag("RIFF").le32(84).tag("WAVE").tag("junk").le32(28).zeros(28);
	expected.tag("fmt ").le32(16).le16(1).le16(2).le32(44100).le32(176400).le16(4).le16(16);
	// Samples are interleaved, left before right for each frame.
	expected.tag("data").le32(12).le16(16384).le16(0).le16(0x8000).le16(0xE000).le16(32767).le16(1);
	EXPECT_EQ(loadFile(path), expected.data());

	// 24-bit mono, one frame: a pad byte follows the odd data; the size stays 3.
	CWaveFile odd;
	setFormat(odd, false, 24, 24, 1);
	odd.setDither(false);
	ASSERT_EQ(writeAll(odd, path, {{-1.0}}), "");
	const std::vector<std::uint8_t> bytes = loadFile(path);
	const std::size_t data = findTag(bytes, "data");
	EXPECT_EQ(le32At(bytes, data + 4), 3u);
	// The 4 is three data bytes plus the pad. As -1.0 ends in the byte 0x80, the zero at the end
	// of the file can only be the pad.
	EXPECT_EQ(bytes.size(), data + 8 + 4);
	EXPECT_EQ(bytes.back(), 0);
}

TEST(CWaveFile, DitherAndClipping)
{
	CTempDir dir;
	const std::string path = dir.path("d.wav");
	// Writes the samples and returns just the payload of the data chunk. The channel count follows
	// from the samples, and a seed of 0 means that no seed is set.
	const auto dataOf = [&](const CPlanar& samples, bool dither, int physical, int real, std::uint64_t seed = 0) {
		CWaveFile file;
		setFormat(file, false, physical, real, static_cast<int>(samples.size()));
		file.setDither(dither);
		if (seed != 0)
			file.setDitherSeed(seed);
		// This cannot be an ASSERT, since those return without a value and the lambda returns a
		// vector.
		EXPECT_EQ(writeAll(file, path, samples), "");
		std::vector<std::uint8_t> bytes = loadFile(path);
		const std::size_t data = findTag(bytes, "data");
		// The stored size sets the end, so a pad byte is not returned: three 8-bit samples give
		// three bytes.
		return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(data + 8),
			bytes.begin() + static_cast<std::ptrdiff_t>(data + 8 + le32At(bytes, data + 4)));
	};
	// The index counts samples, not bytes. The cast restores the sign, so the bytes 00 80 give
	// -32768.
	const auto le16 = [](const std::vector<std::uint8_t>& b, std::size_t i) {
		return static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
	};
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// Full scale and far beyond it, NaN, and both half-step ties, which round away from zero.
	const std::vector<std::uint8_t> clipped = dataOf({{1.0, -1.0, 100000.0, -100000.0, nan, 0.5 / 32768, -0.5 / 32768}}, false, 16, 16);
	const std::int16_t expected[] = {32767, -32768, 32767, -32768, 0, 1, -1};
	for (std::size_t i = 0; i < std::size(expected); ++i)
		EXPECT_EQ(le16(clipped, i), expected[i]) << i;

	// Full scale at 20 significant bits keeps the four low bits of the container clear.
	const std::vector<std::uint8_t> twenty = dataOf({{1.0, -1.0}}, false, 24, 20);
	EXPECT_EQ(std::vector<std::uint8_t>(twenty.begin(), twenty.begin() + 6),
		(std::vector<std::uint8_t>{0xF0, 0xFF, 0x7F, 0x00, 0x00, 0x80}));
	// 8-bit samples are stored unsigned with 128 as zero, so 127, -128 and 0 become 255, 0 and
	// 128.
	EXPECT_EQ(dataOf({{1.0, -1.0, 0.0}}, false, 8, 8), (std::vector<std::uint8_t>{255, 0, 128}));

	// Dither is on by default: silence becomes -1, 0 or 1, not all the same.
	const CPlanar silence(2, std::vector<double>(4000, 0.0));
	const std::vector<std::uint8_t> dithered = dataOf(silence, true, 16, 16);
	int nonZero = 0;
	for (std::size_t i = 0; i < 8000; ++i)
	{
		ASSERT_LE(std::abs(le16(dithered, i)), 1);
		nonZero += le16(dithered, i) != 0;
	}
	// Wide limits out of 8000 samples: some noise must be there, but not on nearly every sample.
	EXPECT_GT(nonZero, 1000);
	EXPECT_LT(nonZero, 7000);
	// A fixed seed gives the same noise every time; channels differ.
	const std::vector<std::uint8_t> seeded = dataOf(silence, true, 16, 16, 42);
	EXPECT_EQ(dataOf(silence, true, 16, 16, 42), seeded);
	EXPECT_NE(dataOf(silence, true, 16, 16, 43), seeded);
	// Left and right are neighbours in the interleaved data. Equal values are common among -1, 0
	// and 1, so the check only asks that they are well short of the 4000 that identical noise
	// would give.
	int sameAcrossChannels = 0;
	for (std::size_t i = 0; i < 4000; ++i)
		sameAcrossChannels += le16(seeded, 2 * i) == le16(seeded, 2 * i + 1);
	EXPECT_LT(sameAcrossChannels, 3000);
}

// Each case breaks one rule. create has to name the problem and leave no file behind, and
// finishFile has to fail afterwards.
TEST(CWaveFile, CreateRefusesBadFormats)
{
	CTempDir dir;
	const std::string path = dir.path("bad.wav");
	struct Case
	{
		const char* name;
		// A plain function pointer is enough because the lambdas capture nothing.
		void (*setup)(CWaveFile&);
		// Searched for within the error text, so a case can leave out the part that may vary, such
		// as how NaN is printed.
		std::string message;
	};
	const Case cases[] = {
		{"no channels", [](CWaveFile& f) { setFormat(f, false, 16, 16, 0); }, "Unsupported channel count '0'."},
		{"257 channels", [](CWaveFile& f) { setFormat(f, false, 16, 16, 257); }, "Unsupported channel count '257'."},
		{"rate 0", [](CWaveFile& f) { setFormat(f, false, 16, 16, 2, 0.0); }, "Unsupported sample rate '0'."},
		{"rate NaN", [](CWaveFile& f) { setFormat(f, false, 16, 16, 2, std::nan("")); }, "Unsupported sample rate"},
		{"rate 2^32", [](CWaveFile& f) { setFormat(f, false, 16, 16, 2, 4294967296.0); }, "Unsupported sample rate '4294967296'."},
		{"float 24", [](CWaveFile& f) { setFormat(f, true, 24, 24, 2); }, "Unsupported IEEE floating point bit depth '24'."},
		{"12-bit container", [](CWaveFile& f) { setFormat(f, false, 12, 12, 2); }, "Unsupported physical bit depth '12'."},
		{"20 in 16", [](CWaveFile& f) { setFormat(f, false, 16, 20, 2); }, "Unsupported real bit depth '20' (physical '16')."},
		{"block align", [](CWaveFile& f) {
			 setFormat(f, false, 16, 16, 2);
			 // setFormat has just computed 4 for two 16-bit channels; 6 contradicts it.
			 f.blockAlign = 6;
		 },
			"Block align '6' does not hold 2 channels of 16 bits."},
		{"short INFO key", [](CWaveFile& f) {
			 setFormat(f, false, 16, 16, 2);
			 // INFO keys are chunk ids and need four characters.
			 f.infoExtra[CString("AB")] = CString("text");
		 },
			"Invalid INFO key 'AB'."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CWaveFile file;
		c.setup(file);
		const std::string error = takeErrorText(file.create(CString(path.c_str())));
		EXPECT_NE(error.find(c.message), std::string::npos) << error;
		EXPECT_FALSE(std::filesystem::exists(path));
		EXPECT_NE(takeErrorText(file.finishFile()), "");
	}
}

// Destroys a writer without calling finishFile and expects a complete file all the same.
TEST(CWaveFile, UnfinishedWriterLeavesReadableFile)
{
	CTempDir dir;
	const std::string path = dir.path("unfinished.wav");
	const CPlanar samples = randomSamples(2, 20000, 8, 0.9);
	{
		CWaveFile file;
		setFormat(file, false, 24, 24, 2);
		file.setDither(false);
		CWaveMarker* marker = file.markers.addNew();
		marker->id = 1;
		marker->position = 5;
		// Two writes of 10000 frames, with finishFile left out.
		ASSERT_EQ(writeAll(file, path, samples, 10000, false), "");
		// Buffered in blocks of 16384 frames: the rest still waits.
		const std::uintmax_t header = 12 + 36 + 48 + 12 + 8;
		EXPECT_EQ(std::filesystem::file_size(path), header + 16384u * 6);
	}
	// The scope above has ended, so the destructor has written the 3616 waiting frames and the
	// final sizes.
	const CSndfileContents read = readWithSndfile(path);
	ASSERT_TRUE(read.ok);
	EXPECT_EQ(read.frames, 20000);
	// The right channel of the very last frame, which was still in the buffer when the file size
	// was checked.
	EXPECT_EQ(read.interleaved[2 * 19999 + 1], expectedSample(samples[1][19999], false, 24, 24));
}

// Positions outside the audio are moved to the nearest written frame when the file is finished.
TEST(CWaveFile, MarkerPositionsLimitedToWrittenFrames)
{
	CTempDir dir;
	const std::string path = dir.path("m.wav");
	// Returns the marker positions in file order, followed by the start and end of the loop.
	// Without sampler data the result is shorter, so the comparison fails.
	const auto positions = [&](int frames) {
		CWaveFile file;
		setFormat(file, false, 16, 16, 1);
		const std::int64_t at[] = {5000, -3, 10};
		for (std::int64_t p : at)
			file.markers.addNew()->position = p;
		file.sampler = zemNew<CWaveSamplerData>();
		file.sampler->loops.setCount(1);
		file.sampler->loops[0].start = -1;
		file.sampler->loops[0].end = 4000;
		EXPECT_EQ(writeAll(file, path, {std::vector<double>(static_cast<std::size_t>(frames), 0.1)}), "");
		CWaveFile back;
		std::vector<std::int64_t> result;
		EXPECT_EQ(takeErrorText(back.open(CString(path.c_str()))), "");
		for (const CWaveMarker* m : back.markers)
			result.push_back(m->position);
		if (back.sampler != nullptr)
		{
			result.push_back(back.sampler->loops[0].start);
			result.push_back(back.sampler->loops[0].end);
		}
		return result;
	};
	// The last valid frame is 3999: 5000 and the loop end of 4000 move down to it, and the
	// negative values move up to 0.
	EXPECT_EQ(positions(4000), (std::vector<std::int64_t>{3999, 0, 10, 0, 3999}));
	// Without frames there is no last index, and everything falls back to 0 instead of -1.
	EXPECT_EQ(positions(0), (std::vector<std::int64_t>{0, 0, 0, 0, 0}));
}

// Copies metadata between files of different rates and expects times, not frame numbers, to be
// kept.
TEST(CWaveFile, CopyMetadataBetweenRates)
{
	CWaveFile source;
	source.sampleRate = 44100.0;
	const std::int64_t at[] = {44100, 88200, 1, -3};
	for (std::int64_t p : at)
	{
		CWaveMarker* m = source.markers.addNew();
		m->position = m->sampleOffset = p;
		m->length = p == 1 ? 22050 : 0;
		m->label = "L";
	}
	source.sampler = zemNew<CWaveSamplerData>();
	source.sampler->loops.setCount(1);
	source.sampler->loops[0] = CWaveLoop{1, 0, 44100, 88199, 0, 0};
	source.broadcast = zemNew<CWaveBroadcastData>();
	source.broadcast->timeReference = 44100ull * 3600;
	source.broadcast->description = "desc";
	source.infoName = "Name";
	source.infoExtra[CString("IART")] = CString("A");

	CWaveFile target;
	// The order matters: copyFormat brings the source's rate, the new rate replaces it, and
	// copyMetadata then scales by the ratio of the two rates.
	target.copyFormat(source);
	target.sampleRate = 48000.0;
	// An entry that copyInfo must drop. The count of 1 at the end shows that the map is replaced,
	// not merged.
	target.infoExtra[CString("IKEY")] = CString("old");
	target.copyInfo(source);
	target.copyMetadata(source);
	ASSERT_EQ(target.markers.count(), 4);
	EXPECT_EQ(target.markers[0]->position, 48000);
	EXPECT_EQ(target.markers[1]->position, 96000);
	EXPECT_EQ(target.markers[1]->sampleOffset, 96000);
	EXPECT_EQ(target.markers[2]->position, 1);
	EXPECT_EQ(target.markers[2]->length, 24000);
	// About -3.27 after scaling, rounded to -3. Copying does not limit positions; only writing
	// does.
	EXPECT_EQ(target.markers[3]->position, -3);
	EXPECT_EQ(narrow(target.markers[0]->label), "L");
	ASSERT_NE(target.sampler, nullptr);
	EXPECT_EQ(target.sampler->loops[0].start, 48000);
	// 88199 * 48000 / 44100 is about 95998.9, which rounds to 95999, so the loop still ends one
	// frame before the two-second mark.
	EXPECT_EQ(target.sampler->loops[0].end, 95999);
	ASSERT_NE(target.broadcast, nullptr);
	EXPECT_EQ(target.broadcast->timeReference, 48000ull * 3600);
	EXPECT_EQ(narrow(target.broadcast->description), "desc");
	EXPECT_EQ(narrow(target.infoName), "Name");
	EXPECT_EQ(target.infoExtra.count(), 1);

	// Halves round away from zero: -5 at half the rate is -2.5, giving -3; 1 becomes 0.5, giving 1.
	CWaveFile halfRate;
	halfRate.sampleRate = 22050.0;
	// Kept to check later that the very same object is still there.
	CWaveSamplerData* own = halfRate.sampler = zemNew<CWaveSamplerData>();
	CWaveFile small;
	small.sampleRate = 44100.0;
	small.markers.addNew()->position = -5;
	small.markers.addNew()->position = 1;
	halfRate.copyMetadata(small);
	EXPECT_EQ(halfRate.markers[0]->position, -3);
	EXPECT_EQ(halfRate.markers[1]->position, 1);
	// A source without sampler data leaves ours; markers are always replaced.
	EXPECT_EQ(halfRate.sampler, own);
	halfRate.copyMetadata(CWaveFile());
	EXPECT_EQ(halfRate.markers.count(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
