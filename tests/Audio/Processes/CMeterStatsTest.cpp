#include "Audio/Processes/CMeterStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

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
