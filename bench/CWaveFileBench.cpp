/*
 * Times writing and reading the same amount of audio through two WAV implementations. The writers
 * send one shared block of noise over and over, planar for CWaveFile and interleaved for
 * libsndfile. Both read benchmarks first create their input with the libsndfile writer, outside
 * the timed loop, so the two readers decode identically made files. Each benchmark uses its own
 * file name and removes the file at the end.
 */
#include "Other/CWaveFile.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

// Ten minutes of stereo 24-bit audio at 48 kHz, written and read whole, by CWaveFile and by
// libsndfile; bytes processed are the file's sample bytes.
namespace {

constexpr std::int64_t kFrames = 48000LL * 600;
constexpr int kChannels = 2;
constexpr int kBlock = 4096;
// 28,800,000 frames × 2 channels × 3 bytes = 172,800,000 bytes for each pass; the header is not
// counted.
constexpr std::int64_t kSampleBytes = kFrames * kChannels * 3;

std::string benchPath(const char* name)
{
	// An unset and an empty TMPDIR both fall back to /tmp.
	const char* base = std::getenv("TMPDIR");
	return std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/" + name;
}

// Planar and interleaved copies of one block of noise, reused for the whole file.
struct CSource
{
	CSource() : left(kBlock), right(kBlock), interleaved(2 * kBlock)
	{
		std::mt19937 random(7);
		std::uniform_real_distribution<double> value(-0.9, 0.9);
		for (int i = 0; i < kBlock; ++i)
		{
			// Each value goes to both layouts, so the two writers get the same signal: frame 3
			// lands in left[3] and right[3] and in interleaved[6] and [7]. The range of ±0.9 stays
			// below full scale.
			interleaved[2 * i] = left[i] = value(random);
			interleaved[2 * i + 1] = right[i] = value(random);
		}
	}

	std::vector<double> left, right, interleaved;
};

const CSource& source()
{
	// Built at the first call and shared from then on, so the noise is generated once per process.
	static const CSource s;
	return s;
}

bool writeOurs(const std::string& path)
{
	zem::CWaveFile file;
	file.isFloat = false;
	file.channelCount = kChannels;
	file.physicalBitDepth = file.realBitDepth = 24;
	file.blockAlign = kChannels * 3;
	file.sampleRate = 48000.0;
	zem::CErrorChain* error = file.create(zem::CString(path.c_str()));
	const double* channels[] = {source().left.data(), source().right.data()};
	// A null error means success, so the loop stops at the first failure. The frame count is no
	// multiple of the block: after 7031 full blocks the last one has 28,800,000 - 28,798,976 =
	// 1024 frames.
	for (std::int64_t done = 0; error == nullptr && done < kFrames; done += kBlock)
		error = file.writeSamples(channels, static_cast<int>(std::min<std::int64_t>(kBlock, kFrames - done)));
	if (error == nullptr)
		error = file.finishFile();
	// The result is taken before the chain is released; on success release gets a null pointer.
	const bool ok = error == nullptr;
	zem::CErrorChain::release(error);
	return ok;
}

bool writeSndfile(const std::string& path)
{
	SF_INFO info{};
	info.samplerate = 48000;
	info.channels = kChannels;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
	SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
	if (file == nullptr)
		return false;
	bool ok = true;
	for (std::int64_t done = 0; ok && done < kFrames; done += kBlock)
	{
		const sf_count_t n = std::min<std::int64_t>(kBlock, kFrames - done);
		// The writef call counts frames, not single samples, so a short write shows as a result
		// other than n.
		ok = sf_writef_double(file, source().interleaved.data(), n) == n;
	}
	// The close comes first in the expression so that the file is closed even after a failed
	// write; a failing close also makes the result false.
	return sf_close(file) == 0 && ok;
}

void BM_CWaveFileWrite(benchmark::State& state)
{
	const std::string path = benchPath("zem-bench-ours.wav");
	for (auto _ : state)
		if (!writeOurs(path))
			state.SkipWithError("writing failed");
	state.SetBytesProcessed(state.iterations() * kSampleBytes);
	std::filesystem::remove(path);
}

void BM_SndfileWrite(benchmark::State& state)
{
	const std::string path = benchPath("zem-bench-sndfile.wav");
	for (auto _ : state)
		if (!writeSndfile(path))
			state.SkipWithError("writing failed");
	state.SetBytesProcessed(state.iterations() * kSampleBytes);
	std::filesystem::remove(path);
}

void BM_CWaveFileRead(benchmark::State& state)
{
	const std::string path = benchPath("zem-bench-read.wav");
	if (!writeSndfile(path))
	{
		state.SkipWithError("no file to read");
		return;
	}
	std::vector<double> left(kBlock), right(kBlock);
	double* channels[] = {left.data(), right.data()};
	for (auto _ : state)
	{
		zem::CWaveFile file;
		zem::CErrorChain* error = file.open(zem::CString(path.c_str()));
		std::int64_t frames = 0;
		int delivered = 0;
		// The assignment inside the condition keeps the error for the check below. The loop ends
		// on an error or when a call delivers no frames, and the sum must then equal kFrames, so a
		// file that ends early counts as a failure.
		while (error == nullptr && (error = file.readSamples(channels, kBlock, delivered)) == nullptr && delivered > 0)
			frames += delivered;
		if (error != nullptr || frames != kFrames)
			state.SkipWithError("reading failed");
		zem::CErrorChain::release(error);
		benchmark::DoNotOptimize(left.data());
	}
	state.SetBytesProcessed(state.iterations() * kSampleBytes);
	std::filesystem::remove(path);
}

void BM_SndfileRead(benchmark::State& state)
{
	const std::string path = benchPath("zem-bench-read-sf.wav");
	if (!writeSndfile(path))
	{
		state.SkipWithError("no file to read");
		return;
	}
	std::vector<double> interleaved(2 * kBlock);
	for (auto _ : state)
	{
		// libsndfile expects the format field to be zero when a file is opened for reading, hence
		// the cleared struct in each iteration.
		SF_INFO info{};
		SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
		if (file == nullptr)
		{
			state.SkipWithError("reading failed");
			break;
		}
		// With normalisation on, the 24-bit integers come back as doubles scaled to the range -1
		// to 1.
		sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
		std::int64_t frames = 0;
		sf_count_t n = 0;
		while ((n = sf_readf_double(file, interleaved.data(), kBlock)) > 0)
			frames += n;
		sf_close(file);
		if (frames != kFrames)
			state.SkipWithError("reading failed");
		benchmark::DoNotOptimize(interleaved.data());
	}
	state.SetBytesProcessed(state.iterations() * kSampleBytes);
	std::filesystem::remove(path);
}

} // namespace

// The count is fixed because each pass handles the whole file: two iterations come to 345.6 MB.
BENCHMARK(BM_CWaveFileWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SndfileWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CWaveFileRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SndfileRead)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace ZEM_UNITY_ID
