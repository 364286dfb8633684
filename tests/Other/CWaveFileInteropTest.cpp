/*
 * Checks CWaveFile against libsndfile as a second reader of the same audio. Files written by
 * libsndfile, by sox or by hand go into a temporary folder, are opened with CWaveFile, and their
 * format, frame count and samples are compared. expectSameAsSndfile is the usual path: it opens a
 * file by name and again from memory, and expectSameSamples then reads to the end through
 * readInterleaved and closes it. Other tests cover refused files, seeking, a data chunk cut short,
 * and sparse files of over 4 GB, whose expected values come from the ramp helpers instead.
 */
#include "Other/CWaveFile.h"

#include "Core/CMemoryReader.h"

#include "support/TempFolder.h"
#include "support/WaveFileBuilders.h"
#include "support/WaveTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::test;
using zem_test::loadFile;

namespace {

// Replaces the whole file. TruncatedLibsndfileFile saves fewer bytes to the same path and relies
// on no old tail staying behind. The stream closes on return, so the next reader finds everything
// written.
void saveFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Replaces the first occurrence of a four-character code in a file.
bool patchCode(const std::string& path, const char* from, const char* to)
{
	std::vector<std::uint8_t> bytes = loadFile(path);
	// Adding 4 to i, instead of subtracting it from the unsigned size, keeps the bound right for
	// files shorter than four bytes. Codes need not be aligned, so each byte offset is tried.
	for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
		if (std::memcmp(bytes.data() + i, from, 4) == 0)
		{
			std::memcpy(bytes.data() + i, to, 4);
			saveFile(path, bytes);
			return true;
		}
	return false;
}

// Every frame of the file, in calls of `step` frames, interleaved like libsndfile's output.
std::vector<double> readInterleaved(CWaveFile& file, int step, std::string& error)
{
	// The file must be open, since the channel count sizes the buffer. Channel c owns the samples
	// from c * step on: with two channels and a step of 1000, the second starts at index 1000. The
	// vector is not resized later, so the pointers stay valid for each call.
	const int channels = file.channelCount;
	std::vector<double> planar(static_cast<std::size_t>(channels) * step);
	std::vector<double*> pointers;
	for (int c = 0; c < channels; ++c)
		pointers.push_back(planar.data() + static_cast<std::ptrdiff_t>(c) * step);
	std::vector<double> interleaved;
	for (;;)
	{
		int delivered = 0;
		error = takeErrorText(file.readSamples(pointers.data(), step, delivered));
		// A negative count is the reader's end mark. After an error the frames gathered so far are
		// still returned, so callers look at the error text before they compare samples.
		if (!error.empty() || delivered < 0)
			break;
		// A call may deliver fewer frames than the step, so only the delivered ones are copied;
		// the rest of the buffer still holds values from the call before.
		for (int i = 0; i < delivered; ++i)
			for (int c = 0; c < channels; ++c)
				interleaved.push_back(pointers[c][i]);
	}
	return interleaved;
}

// Checks format and every sample, bit for bit, against libsndfile's decoding.
void expectSameSamples(CWaveFile& file, const CSndfileContents& expected, std::int64_t expectedFrames)
{
	EXPECT_EQ(file.channelCount, expected.channels);
	EXPECT_EQ(file.sampleRate, static_cast<double>(expected.sampleRate));
	// A failed ASSERT leaves only this helper, and the calling test goes on with its next step.
	ASSERT_EQ(file.sampleCount, expected.frames);
	if (expectedFrames >= 0)
	{
		// Callers that know the true length pass it, so a count that both readers get wrong alike
		// would still show. The default of -1 turns the check off.
		EXPECT_EQ(file.sampleCount, expectedFrames);
	}
	std::string error;
	const std::vector<double> samples = readInterleaved(file, 1000, error);
	ASSERT_EQ(error, "");
	// The loop below indexes both vectors with one counter, so equal sizes are a precondition for
	// it.
	ASSERT_EQ(samples.size(), expected.interleaved.size());
	// Counts all differing samples but remembers only the first: the increment runs just on a
	// mismatch, and its old value is 0 only once. Comparing bytes instead of values also tells 0.0
	// from -0.0.
	std::size_t mismatches = 0;
	std::size_t first = 0;
	for (std::size_t i = 0; i < samples.size(); ++i)
		if (std::memcmp(&samples[i], &expected.interleaved[i], sizeof(double)) != 0 && mismatches++ == 0)
			first = i;
	// The message is evaluated only when the check fails, and then there is at least one sample,
	// so indexing with first stays in range.
	EXPECT_EQ(mismatches, 0u) << "first at " << first << ": " << samples[first] << " vs " << expected.interleaved[first];
	EXPECT_EQ(takeErrorText(file.close()), "");
}

// Opens the file by path and from its bytes in memory, and checks both against libsndfile's
// decoding of `reference` (the same file unless given).
void expectSameAsSndfile(const std::string& name, const std::string& path, const std::string& reference = std::string(),
	std::int64_t expectedFrames = -1)
{
	SCOPED_TRACE(name);
	const CSndfileContents expected = readWithSndfile(reference.empty() ? path : reference);
	ASSERT_TRUE(expected.ok) << sf_strerror(nullptr);
	{
		// The inner block ends this trace and destroys the first reader before the memory pass
		// starts, so a failure is reported under just one of the two labels.
		SCOPED_TRACE("by path");
		CWaveFile file;
		ASSERT_EQ(takeErrorText(file.open(CString(path.c_str()))), "");
		expectSameSamples(file, expected, expectedFrames);
	}
	SCOPED_TRACE("from memory");
	const std::vector<std::uint8_t> bytes = loadFile(path);
	// The declaration order matters: locals are destroyed in reverse, so the CWaveFile goes first,
	// then the reader it was opened on, then the bytes beneath both.
	CMemoryReader memory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.openFile(&memory)), "");
	expectSameSamples(file, expected, expectedFrames);
}

// Returns an empty string when the file opens, so callers looking for a message fail if a bad file
// is accepted.
std::string openError(const std::string& path)
{
	CWaveFile file;
	return takeErrorText(file.open(CString(path.c_str())));
}

} // namespace

// Writes one file per container and sample format and compares each with libsndfile's decoding.
// The odd frame counts give data sizes that need padding in Wave64, which aligns chunks to 8
// bytes: 1001 mono 24-bit frames are 3003 bytes, 3 past a multiple of 8.
TEST(CWaveFile, MatchesLibsndfile)
{
	struct Case
	{
		const char* name;
		int format;
		int channels;
		int rate;
		std::int64_t frames;
	};
	const Case cases[] = {
		{"wav-u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 3000},
		{"wav-16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 3000},
		{"wav-24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 3001},
		{"wav-32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 96000, 3000},
		{"wav-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 3000},
		{"wav-double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 44100, 3000},
		{"wavex-24-6ch.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 48000, 3000},
		{"wavex-float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 3, 48000, 3000},
		{"rf64-16.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100, 3000},
		{"w64-24-odd.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 1, 44100, 1001},
		{"w64-16-odd.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 3, 22050, 1001},
		{"aiff-8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 22050, 3000},
		{"aiff-16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 3001},
		{"aiff-24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000, 3000},
		{"aiff-32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 1, 192000, 3000},
		{"aifc-sowt.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 2, 44100, 3000},
		{"aifc-fl32.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 44100, 3000},
		{"aifc-fl64.aifc", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, 1, 44100, 3000},
	};
	CTempDir dir;
	// Each file gets its own seed, so the sample content differs between cases.
	std::uint32_t seed = 1;
	for (const Case& c : cases)
	{
		const std::string path = dir.path(c.name);
		ASSERT_TRUE(writeWithSndfile(path, c.format, c.channels, c.rate, c.frames, seed++)) << c.name;
		expectSameAsSndfile(c.name, path);
	}

	// libsndfile stores "FL32" and "FL64"; other writers use small letters. Checked against
	// libsndfile's decoding of the unchanged file.
	for (const char* type : {"fl32", "fl64"})
	{
		// These names must match the "aifc-fl32.aifc" and "aifc-fl64.aifc" entries of the table,
		// since the loop above has already written those files to the same folder.
		const std::string original = dir.path(std::string("aifc-") + type + ".aifc");
		const std::string lower = dir.path(std::string("lower-") + type + ".aifc");
		saveFile(lower, loadFile(original));
		ASSERT_TRUE(patchCode(lower, type[2] == '3' ? "FL32" : "FL64", type));
		expectSameAsSndfile(type, lower, original);
	}
}

TEST(CWaveFile, MatchesLibsndfileOnSoxFiles)
{
	const std::string sox = findSox();
	// Skipping returns from the test, so machines without sox still pass the rest of the suite.
	if (sox.empty())
		GTEST_SKIP() << "sox is not installed";
	struct Case
	{
		const char* name;
		const char* options;
	};
	const Case cases[] = {
		{"sox-16.wav", "-c 2 -b 16 -e signed-integer"},
		{"sox-u8.wav", "-c 1 -b 8 -e unsigned-integer"},
		{"sox-24-6ch.wav", "-c 6 -b 24 -e signed-integer"},
		{"sox-32.wav", "-c 2 -b 32 -e signed-integer"},
		{"sox-float.wav", "-c 2 -b 32 -e floating-point"},
		{"sox-double.wav", "-c 1 -b 64 -e floating-point"},
		// 3003 data bytes: sox leaves the final chunk without its pad.
		{"sox-24-odd.w64", "-c 1 -b 24 -e signed-integer"},
		{"sox-16.aiff", "-c 2 -b 16 -e signed-integer"},
		{"sox-8.aiff", "-c 1 -b 8 -e signed-integer"},
		{"sox-24.aifc", "-c 1 -b 24 -e signed-integer"},
		{"sox-float.aifc", "-c 2 -b 32 -e floating-point"},
	};
	CTempDir dir;
	for (const Case& c : cases)
	{
		const std::string path = dir.path(c.name);
		// The null input runs at 48 kHz: the same rate keeps sox from resampling the frame count.
		ASSERT_TRUE(runSox(sox, std::string("-n -r 48000 ") + c.options + " '" + path + "' synth 1001s whitenoise vol 0.9"))
			<< c.name;
		// The synth length 1001s counts samples, not seconds, so 1001 is the expected frame count
		// whatever the channel count. The empty reference makes libsndfile decode the same path.
		expectSameAsSndfile(c.name, path, std::string(), 1001);
	}
}

TEST(CWaveFile, RefusesWhatLibsndfileWrites)
{
	struct Case
	{
		const char* name;
		int format;
		const char* patchFrom;
		const char* patchTo;
		std::string message;
	};
	// The file type in the first message is the four bytes "RIFX" read as a little-endian number:
	// 0x58464952 is 1481001298. The format tags 6 and 7 are those of A-law and mu-law WAV.
	const Case cases[] = {
		{"rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, nullptr, nullptr, "Unrecognized file type '1481001298'."},
		{"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, nullptr, nullptr, "Unsupported format tag '6'."},
		{"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, nullptr, nullptr, "Unsupported format tag '7'."},
		{"no-fmt.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "fmt ", "junk", "File lacks recognized PCM sound data."},
		{"no-data.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", "junk", "File lacks recognized PCM sound data."},
	};
	CTempDir dir;
	for (const Case& c : cases)
	{
		const std::string path = dir.path(c.name);
		ASSERT_TRUE(writeWithSndfile(path, c.format, 1, 8000, 100, 7)) << c.name;
		if (c.patchFrom != nullptr)
		{
			// The new code is as long as the old one and the size field behind it is untouched, so
			// the renamed chunk can still be stepped over like an unknown one.
			ASSERT_TRUE(patchCode(path, c.patchFrom, c.patchTo)) << c.name;
		}
		const std::string error = openError(path);
		// Searches for the message inside the error text, which may hold more around it.
		EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
	}
	EXPECT_NE(openError(dir.path("missing.wav")).find("Unable to open file"), std::string::npos);
}

// Reads a 40000-frame file in four calls that use it up exactly, then tests the end: reading
// there, seeking to it, seeking one past it, and seeking back to the middle after the refusal.
TEST(CWaveFile, PositionsInALibsndfileFile)
{
	CTempDir dir;
	const std::string path = dir.path("long.wav");
	ASSERT_TRUE(writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 40000, 3));
	const CSndfileContents expected = readWithSndfile(path);
	ASSERT_TRUE(expected.ok);
	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.open(CString(path.c_str()))), "");
	std::vector<double> left(10000), right(10000);
	double* channels[] = {left.data(), right.data()};
	for (int call = 0; call < 4; ++call)
	{
		int delivered = 0;
		ASSERT_EQ(takeErrorText(file.readSamples(channels, 10000, delivered)), "");
		ASSERT_EQ(delivered, 10000);
		// Index of the last left sample of this call in libsndfile's interleaved output. For call
		// 1 it is (10000 + 9999) * 2 = 39998, with the right sample at 39999.
		const std::size_t last = (static_cast<std::size_t>(call) * 10000 + 9999) * 2;
		EXPECT_EQ(left[9999], expected.interleaved[last]);
		EXPECT_EQ(right[9999], expected.interleaved[last + 1]);
	}
	int delivered = 0;
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 10000, delivered)), "");
	EXPECT_EQ(delivered, -1);
	// The position equal to the frame count is allowed and means the end, so the next read
	// delivers -1. One frame further, 40001, is refused.
	ASSERT_EQ(takeErrorText(file.setSamplePos(file.sampleCount)), "");
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 10, delivered)), "");
	EXPECT_EQ(delivered, -1);
	EXPECT_NE(takeErrorText(file.setSamplePos(file.sampleCount + 1)).find("(40001) beyond available sample data (40000)"),
		std::string::npos);
	ASSERT_EQ(takeErrorText(file.setSamplePos(12345)), "");
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 1, delivered)), "");
	// The right sample of frame 12345 is at index 24691. Checking the second channel also shows a
	// seek that lands on a sample instead of a frame boundary.
	EXPECT_EQ(right[0], expected.interleaved[12345 * 2 + 1]);
}

TEST(CWaveFile, TruncatedLibsndfileFile)
{
	CTempDir dir;
	const std::string path = dir.path("cut.wav");
	ASSERT_TRUE(writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 1000, 5));
	const CSndfileContents whole = readWithSndfile(path);
	ASSERT_TRUE(whole.ok);
	std::vector<std::uint8_t> bytes = loadFile(path);
	// The data chunk of libsndfile's plain WAV starts at 44; keep 400 frames and a half.
	bytes.resize(44 + 400 * 6 + 3);
	// The header still announces 1000 frames, or 6000 data bytes, but 2403 remain. At 6 bytes per
	// frame that is 400 whole frames, and the 3 bytes left over must not count as another.
	saveFile(path, bytes);
	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.open(CString(path.c_str()))), "");
	ASSERT_EQ(file.sampleCount, 400);
	std::string error;
	// 128 does not divide 400, so the last delivery is a partial one: three full calls make 384
	// frames and 16 remain.
	const std::vector<double> samples = readInterleaved(file, 128, error);
	ASSERT_EQ(error, "");
	ASSERT_EQ(samples.size(), 800u);
	EXPECT_EQ(0, std::memcmp(samples.data(), whole.interleaved.data(), 800 * sizeof(double)));
}

namespace {

// Writes a sparse file of `size` bytes: the header at 0 and `tail` at the end.
bool writeSparse(const std::string& path, const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& tail,
	std::int64_t size)
{
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0)
		return false;
	// Setting the size first leaves a hole that reads as zeros and, on file systems with sparse
	// files, takes no disk space. Only the header and the tail are then written.
	bool ok = ::ftruncate(fd, size) == 0;
	ok = ok && ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
	ok = ok
		&& ::pwrite(fd, tail.data(), tail.size(), size - static_cast<std::int64_t>(tail.size()))
			== static_cast<ssize_t>(tail.size());
	// close comes first in the condition, so the descriptor is released even when an earlier step
	// failed.
	return ::close(fd) == 0 && ok;
}

// Expects 16-bit stereo whose last frames are `tail` and were made by rampSamples. Frame i of the
// tail must equal rampValue(i, channel), counted from the tail's start and not the file's.
void expectLargeFileReads(const std::string& path, std::int64_t frames, const std::vector<std::uint8_t>& tail)
{
	CWaveFile file;
	ASSERT_EQ(takeErrorText(file.open(CString(path.c_str()))), "");
	ASSERT_EQ(file.sampleCount, frames);
	// A 16-bit stereo frame takes 4 bytes, so a tail of 1200 bytes is 300 frames.
	const int tailFrames = static_cast<int>(tail.size() / 4);
	std::vector<double> left(tailFrames), right(tailFrames);
	double* channels[] = {left.data(), right.data()};
	int delivered = 0;
	// A skip of more than 4 GB of sample data, then the frames at the end.
	ASSERT_EQ(takeErrorText(file.skipSamples(static_cast<int>(frames - tailFrames), delivered)), "");
	ASSERT_EQ(delivered, frames - tailFrames);
	ASSERT_EQ(takeErrorText(file.readSamples(channels, tailFrames, delivered)), "");
	ASSERT_EQ(delivered, tailFrames);
	for (int i = 0; i < tailFrames; ++i)
	{
		EXPECT_EQ(left[i], rampValue(i, 0));
		EXPECT_EQ(right[i], rampValue(i, 1));
	}
	// Seeks straight to the last frame, a second way to a far offset besides skipping. The read
	// after it must report the end.
	ASSERT_EQ(takeErrorText(file.setSamplePos(frames - 1)), "");
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 1, delivered)), "");
	EXPECT_EQ(right[0], rampValue(tailFrames - 1, 1));
	ASSERT_EQ(takeErrorText(file.readSamples(channels, 1, delivered)), "");
	EXPECT_EQ(delivered, -1);
}

// 5 GB plus 1000 stereo frames. The byte count needs more than 32 bits, while the 1342178280
// frames still fit the int that skipSamples is given.
constexpr std::int64_t kLargeDataBytes = (std::int64_t(5) << 30) + 4 * 1000;

} // namespace

TEST(CWaveFile, ReadsRF64BeyondFourGigabytes)
{
	CTempDir dir;
	const std::string path = dir.path("large.rf64");
	const std::int64_t frames = kLargeDataBytes / 4;
	CByteBuilder header;
	header.tag("RF64").le32(0xFFFFFFFF).tag("WAVE");
	// The size fields of 0xFFFFFFFF send the reader to ds64 for the 64-bit values. The RIFF size
	// is the sum of "WAVE" (4), the ds64 chunk (8 + 28), the fmt chunk (8 + 16), the data header
	// (8) and the data.
	header.tag("ds64").le32(28).le64(4 + 36 + 24 + 8 + kLargeDataBytes).le64(kLargeDataBytes).le64(frames).le32(0);
	header.tag("fmt ").le32(16).bytes(fmtBody(1, 2, 44100, 4, 16)).tag("data").le32(0xFFFFFFFF);
	const std::vector<std::uint8_t> tail = rampSamples(300, 2);
	ASSERT_TRUE(writeSparse(path, header.data(), tail, static_cast<std::int64_t>(header.size()) + kLargeDataBytes));
	expectLargeFileReads(path, frames, tail);
}

TEST(CWaveFile, ReadsWave64BeyondFourGigabytes)
{
	CTempDir dir;
	const std::string path = dir.path("large.w64");
	const std::int64_t frames = kLargeDataBytes / 4;
	const std::uint8_t riffTail[8] = {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
	CByteBuilder header;
	// Wave64 sizes include the 24-byte chunk header of GUID and size, unlike RIFF sizes. The total
	// is 40 for the file header with its second GUID, 40 for fmt (24 + 16), 24 for the data
	// header, and the data.
	header.guid(0x66666972, 0x912E, 0x11CF, riffTail).le64(40 + 40 + 24 + kLargeDataBytes);
	header.guid(0x65766177, 0xACF3, 0x11D3, kWave64Tail);
	header.guid(0x20746D66, 0xACF3, 0x11D3, kWave64Tail).le64(24 + 16).bytes(fmtBody(1, 2, 44100, 4, 16));
	header.guid(0x61746164, 0xACF3, 0x11D3, kWave64Tail).le64(24 + kLargeDataBytes);
	const std::vector<std::uint8_t> tail = rampSamples(300, 2);
	ASSERT_TRUE(writeSparse(path, header.data(), tail, static_cast<std::int64_t>(header.size()) + kLargeDataBytes));
	expectLargeFileReads(path, frames, tail);
}

} // namespace
} // namespace ZEM_UNITY_ID
