#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

// What the whole-chain compressor benchmarks share, so that their figures compare: the host's
// format (stereo at 48 kHz in blocks of 512), the programme and the clock.
namespace zem_bench {

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;
// The programme's length in blocks (about a second); the benchmarks cycle through it.
constexpr std::size_t kProgrammeBlocks = 93;

inline double threadNanoseconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// What one reading of the thread's CPU clock adds to an interval between two readings (on
// virtual machines it is a system call of a microsecond or more): the median of the intervals
// between back-to-back readings.
inline double clockReadingCost()
{
	std::array<double, 65> gaps{};
	for (double& gap : gaps)
	{
		const double start = threadNanoseconds();
		gap = threadNanoseconds() - start;
	}
	std::nth_element(gaps.begin(), gaps.begin() + 32, gaps.end());
	return gaps[32];
}

// Each channel a programme of -20 dBFS RMS, times `scale`: a low tone with a higher one over it,
// the channels at different levels, made before any clock runs.
inline std::vector<std::vector<double>> makeProgramme(double scale = 1.0)
{
	std::vector<std::vector<double>> input(2, std::vector<double>(kProgrammeBlocks * kBlock));
	for (std::size_t c = 0; c < 2; ++c)
	{
		double sum = 0.0;
		for (std::size_t i = 0; i < input[c].size(); ++i)
		{
			input[c][i] = (c == 0 ? 0.5 : 0.4) * std::sin(0.0131 * double(i)) + 0.1 * std::sin(0.31 * double(i));
			sum += input[c][i] * input[c][i];
		}
		const double gain = scale * 0.1 / std::sqrt(sum / double(input[c].size()));
		for (double& x : input[c])
			x *= gain;
	}
	return input;
}

} // namespace zem_bench
