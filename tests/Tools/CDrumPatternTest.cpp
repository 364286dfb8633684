#include "tools/kesp-render/CDrumPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;

TEST(CDrumPattern, FixedSeedGivesTheSameEightSecondsPeakingAtMinus3dB)
{
	const auto first = CDrumPattern::render();
	const auto second = CDrumPattern::render();
	ASSERT_EQ(first.size(), 2u);
	EXPECT_EQ(first[0].size(), 384000u);
	EXPECT_EQ(first, second);
	double peak = 0.0;
	for (const auto& channel : first)
		for (double x : channel)
			peak = std::max(peak, std::fabs(x));
	EXPECT_NEAR(20.0 * std::log10(peak), -3.0, 1e-9);
	EXPECT_NE(CDrumPattern::render(48000.0, 8.0, 99)[1], first[1]);
}

TEST(CDrumPattern, HitsAreLoudAndTheGapsBetweenThemQuiet)
{
	const auto samples = CDrumPattern::render();
	// 10 ms windows: hits stand far above what lies between them, so a compressor has work.
	std::vector<double> levels;
	for (std::size_t start = 0; start + 480 <= samples[0].size(); start += 480)
	{
		double squares = 0.0;
		for (std::size_t i = start; i < start + 480; ++i)
			squares += samples[0][i] * samples[0][i];
		levels.push_back(10.0 * std::log10(squares / 480.0 + 1e-30));
	}
	std::sort(levels.begin(), levels.end());
	const double loud = levels[levels.size() * 95 / 100];
	const double quiet = levels[levels.size() * 10 / 100];
	EXPECT_GT(loud, -15.0);
	EXPECT_GT(loud - quiet, 20.0);
	// The kick's body: its pitch settles near 55 Hz (zero crossings from 100 ms to 240 ms, before
	// the second hat).
	int crossings = 0;
	for (std::size_t i = 4800; i < 11520; ++i)
		crossings += (samples[0][i - 1] < 0.0) != (samples[0][i] < 0.0);
	EXPECT_NEAR(crossings / 2.0 / 0.14, 55.0, 8.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
