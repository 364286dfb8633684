#include "Audio/Processes/CMeterStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CMeterStats;

// The held extreme is the extreme of the last n sub-blocks: checked against a plain window over
// random sub-blocks, for the maximum (level) and the minimum (gain) kernels, with instant
// smoothing so that each sub-block's extreme is its own amplitude squared.
TEST(CMeterStats, TheHeldExtremeIsTheExtremeOfTheLastSubBlocks)
{
	constexpr int kSubBlock = 10;
	constexpr int kHistory = 5;
	for (bool isCompression : {false, true})
	{
		SCOPED_TRACE(isCompression ? "minimum" : "maximum");
		CMeterStats stats;
		stats.isCompression = isCompression;
		std::vector<double> history(kHistory);
		CMeterStats::CSetup setup;
		setup.sampleRate = 48000.0;
		setup.integrationTime = 0.0;
		setup.releaseTime = 0.0;
		setup.historyLength = kHistory;
		setup.subBlockLength = kSubBlock;
		setup.history = history.data();
		stats.setup(setup);

		std::mt19937 random(isCompression ? 7 : 8);
		std::uniform_real_distribution<double> amplitude(0.1, 1.0);
		std::deque<double> window(kHistory, stats.startValue);
		double previousLevel = stats.startValue;
		for (int block = 0; block < 200; ++block)
		{
			const double a = amplitude(random);
			const std::vector<double> samples(kSubBlock, a);
			stats.run(samples.data(), samples.data(), kSubBlock);
			// A sub-block's extreme starts from the level the previous one ended at.
			const double own = isCompression ? std::min(previousLevel, a * a) : std::max(previousLevel, a * a);
			previousLevel = a * a;
			window.pop_front();
			window.push_back(own);
			if (block < kHistory)
				continue;
			const double expected = isCompression ? *std::min_element(window.begin(), window.end())
												  : *std::max_element(window.begin(), window.end());
			// Smoothing by a factor of 1 still rounds: s + (x - s) is x within an ulp.
			ASSERT_NEAR(stats.heldPeak, expected, 1e-12) << block;
		}
	}
}

TEST(CMeterStats, CoefficientOfATimeConstant)
{
	// c = cos(2 pi / (fs 1.362 T)); a = c - 1 + sqrt((2 - c)^2 - 1).
	const double c = std::cos(2.0 * 3.141592653589793 / (48000.0 * 1.362 * 0.1));
	EXPECT_DOUBLE_EQ(CMeterStats::coefficient(0.1, 48000.0), c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0));
	EXPECT_GT(CMeterStats::coefficient(0.01, 48000.0), CMeterStats::coefficient(0.1, 48000.0));
}

// Every kernel against the textbook recurrences, s += (x - s) a one sample after the other, on a
// noisy signal whose level rises and falls: the kernels may reorder the arithmetic (fused
// multiply-adds, interleaved lanes) but must land on the same readings.
TEST(CMeterStats, KernelsFollowTheOnePoleRecurrences)
{
	struct CCase
	{
		const char* name;
		bool isDiff;
		bool isCompression;
		bool useBias;
	};
	const CCase cases[] = {
		{"level", false, false, false},
		{"compression", false, true, false},
		{"compression with bias", false, true, true},
		{"difference", true, false, false},
	};
	constexpr int kCount = 48000;
	std::mt19937 random(11);
	std::normal_distribution<double> noise(0.0, 1.0);
	std::vector<double> x(kCount);
	std::vector<double> y(kCount);
	for (int i = 0; i < kCount; ++i)
	{
		const double envelope = 0.55 + 0.45 * std::sin(0.0007 * i);
		x[i] = envelope * noise(random);
		y[i] = 0.5 * noise(random);
	}
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CMeterStats stats;
		stats.isDiff = c.isDiff;
		stats.isCompression = c.isCompression;
		std::vector<double> history(40);
		CMeterStats::CSetup setup;
		setup.sampleRate = 48000.0;
		setup.integrationTime = c.isDiff ? 0.3 : 0.002;
		setup.releaseTime = 0.75;
		setup.biasTime = 0.5;
		setup.useBias = c.useBias;
		setup.historyLength = 40;
		setup.subBlockLength = 1200;
		setup.history = history.data();
		stats.setup(setup);
		// Blocks of uneven length, so sub-blocks and the lanes' remainders fall anywhere.
		for (int start = 0, n = 1; start < kCount; start += n, n = n % 509 + 7)
			stats.run(x.data() + start, y.data() + start, std::min(n, kCount - start));

		double ms1 = stats.startValue;
		double ms2 = stats.startValue;
		double level = stats.startValue;
		double bias = stats.startValue;
		double lowest = stats.startValue;
		for (int i = 0; i < kCount; ++i)
		{
			const double v = c.useBias ? x[i] * x[i] / bias : x[i] * x[i];
			ms1 += (v - ms1) * stats.aRms;
			ms2 += (y[i] * y[i] - ms2) * stats.aRms;
			bias += (x[i] * x[i] - bias) * stats.aBias;
			const bool retreats = c.isCompression ? level <= ms1 : ms1 <= level;
			level = retreats ? level + (ms1 - level) * stats.aRelease : ms1;
			// The last sub-block's minimum starts from the level the one before ended at.
			if (i == kCount - 1201)
				lowest = level;
			if (i >= kCount - 1200)
				lowest = std::min(lowest, std::min(v, level));
		}
		EXPECT_NEAR(stats.meanSquare1, ms1, 1e-12 * ms1);
		if (c.isDiff)
		{
			EXPECT_NEAR(stats.meanSquare2, ms2, 1e-12 * ms2);
			continue;
		}
		EXPECT_NEAR(stats.level, level, 1e-12 * level);
		// The last sub-block ended with the input: its minimum went to the history.
		if (c.isCompression)
		{
			EXPECT_NEAR(history[(stats.writeIndex + 1) % 40], lowest, 1e-12 * lowest);
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
