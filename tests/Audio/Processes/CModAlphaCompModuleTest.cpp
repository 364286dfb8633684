#include "Audio/CDenormalModeGuard.h"
#include "Audio/Processes/CModAlphaCompModule.h"

#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CModAlphaCompModule;

namespace {

using CCompHarness = zem_test::CModuleHarness<CModAlphaCompModule>;

struct CCurveSettings
{
	double threshold;
	double ratio;
	double knee;
	bool inverse = false;
	bool downward = false;
};

void configure(CCompHarness& h, const CCurveSettings& c)
{
	h.set(CModAlphaCompModule::kKeyThreshold, c.threshold);
	h.set(CModAlphaCompModule::kKeyRatio, c.ratio);
	h.set(CModAlphaCompModule::kKeyKnee, c.knee);
	h.set(CModAlphaCompModule::kKeyInverse, c.inverse ? 1.0 : 0.0);
	h.set(CModAlphaCompModule::kKeyDownward, c.downward ? 1.0 : 0.0);
	h.update(true);
}

double fromDecibels(double db)
{
	return std::pow(10.0, db / 20.0);
}

double toDecibels(double v)
{
	return 20.0 * std::log10(v);
}

} // namespace

TEST(CModAlphaCompModule, SoftKneeCurveMatchesTheWorkedTable)
{
	CCompHarness h(48000.0);
	configure(h, {-12.0, 0.5, 6.0});
	const CModAlphaCompModule& m = h.module;
	EXPECT_EQ(m.s, -0.5);
	EXPECT_EQ(m.b, -3.0);
	EXPECT_NEAR(m.g, -12.708203932499364, 1e-13);
	EXPECT_NEAR(m.e, 2.6832815729997472, 1e-13);

	const std::vector<double> levels = {-30, -15, -12, -9, -6, 0};
	const std::vector<double> expected = {1.0, 1.0, 0.959491, 0.841395, 0.707946, 0.501187};
	std::vector<double> input;
	for (double db : levels)
		input.push_back(fromDecibels(db));
	const std::vector<double> gains = h.run(input);
	for (std::size_t i = 0; i < levels.size(); ++i)
		EXPECT_NEAR(gains[i], expected[i], 1e-6) << levels[i] << " dB";
}

// The slope for a ratio r = 1/R: never 0 at 1:1, -1 from 500:1 on (NaN limits too).
TEST(CModAlphaCompModule, SlopeFromRatio)
{
	struct Case
	{
		double ratio;
		double slope;
	};
	for (const Case& c : {Case{1.0, -9.999999999998899e-05}, Case{0.99995, -9.999999999998899e-05},
			 Case{0.9999, 0.9999 - 1.0}, Case{0.5, -0.5}, Case{0.05, 0.05 - 1.0}, Case{0.0021, 0.0021 - 1.0},
			 Case{0.002, -1.0}, Case{0.0, -1.0}, Case{std::numeric_limits<double>::quiet_NaN(), -1.0}})
	{
		CCompHarness h(48000.0);
		configure(h, {-12.0, c.ratio, 6.0});
		EXPECT_EQ(h.module.s, c.slope) << c.ratio;
	}
}

TEST(CModAlphaCompModule, UnboundKeysUseTheModuleDefaults)
{
	CCompHarness h(44100.0);
	h.update(true);
	EXPECT_EQ(h.module.T, 0.0);
	EXPECT_EQ(h.module.s, CModAlphaCompModule::kGentlestSlope);
	EXPECT_EQ(h.module.b, -3.0);
	EXPECT_FALSE(h.module.inverse);
	EXPECT_FALSE(h.module.downward);
	// Threshold-shift adds to the threshold.
	h.set(CModAlphaCompModule::kKeyThreshold, -20.0);
	h.set(CModAlphaCompModule::kKeyThresholdShift, 5.0);
	h.update();
	EXPECT_EQ(h.module.T, -15.0);
}

// Silence is no level: a gain of 1 when compressing above the threshold, 0 when expanding below.
TEST(CModAlphaCompModule, ZeroInputByDirection)
{
	CCompHarness up(48000.0);
	configure(up, {-12.0, 0.5, 6.0});
	EXPECT_EQ(up.run({0.0})[0], 1.0);
	CCompHarness down(48000.0);
	configure(down, {-12.0, 0.5, 6.0, false, true});
	EXPECT_EQ(down.run({0.0})[0], 0.0);
	// Expansion mirrors the curve: 12 dB below the threshold loses 6 dB at 2:1.
	EXPECT_NEAR(down.run({fromDecibels(-24.0)})[0], 0.501187, 1e-6);
}

TEST(CModAlphaCompModule, HardKneeIsExactOnBothSides)
{
	CCompHarness h(48000.0);
	configure(h, {0.0, 0.25, 0.0});
	const std::vector<double> below = {1e-6, 0.01, 0.5, 0.999999, 1.0};
	for (double g : h.run(below))
		EXPECT_EQ(g, 1.0);
	const std::vector<double> above = {1.000001, 1.5, 4.0, 100.0};
	const std::vector<double> gains = h.run(above);
	// The block kernels' logarithm and exponential stay within a few ulp of the standard ones.
	for (std::size_t i = 0; i < above.size(); ++i)
	{
		const double o = std::log(above[i]) * CModAlphaCompModule::kNepersToDecibels;
		const double expected = std::exp(o * -0.75 * CModAlphaCompModule::kDecibelsToNepers);
		EXPECT_NEAR(gains[i], expected, 8 * std::numeric_limits<double>::epsilon() * expected) << above[i];
	}
}

// From 500:1 the output level stays at the threshold once past the knee.
TEST(CModAlphaCompModule, LimiterHoldsTheThreshold)
{
	for (double ratio : {0.002, 0.001})
	{
		CCompHarness h(48000.0);
		configure(h, {-18.0, ratio, 6.0});
		const std::vector<double> levels = {-14.0, -10.0, -3.0, 0.0, 12.0};
		std::vector<double> input;
		for (double db : levels)
			input.push_back(fromDecibels(db));
		const std::vector<double> gains = h.run(input);
		for (std::size_t i = 0; i < levels.size(); ++i)
			EXPECT_NEAR(toDecibels(input[i] * gains[i]), -18.0, 1e-12) << levels[i];
	}
}

TEST(CModAlphaCompModule, InverseIsTheReciprocal)
{
	for (bool downward : {false, true})
	{
		CCompHarness normal(48000.0);
		configure(normal, {-20.0, 0.25, 12.0, false, downward});
		CCompHarness inverse(48000.0);
		configure(inverse, {-20.0, 0.25, 12.0, true, downward});
		std::vector<double> input;
		for (double db = -60.0; db <= 12.0; db += 0.37)
			input.push_back(fromDecibels(db));
		const std::vector<double> a = normal.run(input);
		const std::vector<double> b = inverse.run(input);
		for (std::size_t i = 0; i < input.size(); ++i)
			EXPECT_NEAR(a[i] * b[i], 1.0, 4 * std::numeric_limits<double>::epsilon()) << input[i];
	}
}

// The arc starts and ends on the two lines with their slopes.
TEST(CModAlphaCompModule, WideKneeArcTouchesBothLines)
{
	CCompHarness h(48000.0);
	configure(h, {-30.0, 0.05, 40.0});
	const CModAlphaCompModule& m = h.module;
	EXPECT_EQ(m.b, -20.0);
	EXPECT_NEAR(m.e, 14.4999887, 1e-7);
	EXPECT_NEAR(m.e, 20.0 * std::cos(std::atan(0.95)), 1e-12);
	const double d = 1e-6;
	EXPECT_EQ(m.curve(m.b), 0.0);
	EXPECT_NEAR(m.curve(m.b + d) / d, 0.0, 1e-4);
	EXPECT_NEAR(m.curve(m.e - d), (m.e - d) * m.s, 1e-9);
	EXPECT_NEAR((m.curve(m.e) - m.curve(m.e - d)) / d, m.s, 1e-4);
	EXPECT_EQ(m.curve(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

// The block kernel against the curve with the standard functions, sample by sample: fine steps
// across the knee's start and end, levels a hair either side of the start, and silence, NaN and
// infinity mixed into groups, in blocks whose lengths leave every kind of short end.
TEST(CModAlphaCompModule, BlocksFollowTheCurveAcrossTheKnee)
{
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const CCurveSettings settings[] = {{-15.0, 1.0 / 1.75, 6.0}, {-15.0, 1.0 / 1.75, 6.0, true, false},
		{-30.0, 0.1, 12.0, false, true}, {-30.0, 0.1, 12.0, true, true}, {-6.0, 0.25, 0.0}, {-6.0, 0.25, 0.0, false, true}};
	for (const CCurveSettings& c : settings)
	{
		CCompHarness h(48000.0);
		configure(h, c);
		const CModAlphaCompModule& m = h.module;
		const double start = c.downward ? c.threshold - m.b : c.threshold + m.b;
		const double end = c.downward ? c.threshold - m.e : c.threshold + m.e;
		std::vector<double> input;
		for (double db = -60.0; db <= 12.0; db += 0.0731)
			input.push_back(fromDecibels(db));
		for (double edge : {start, end})
			for (double step = -1e-6; step <= 1e-6; step += 1e-8)
				input.push_back(fromDecibels(edge + step));
		double near = fromDecibels(start);
		for (int i = 0; i < 40; ++i)
			near = std::nextafter(near, 0.0);
		for (int i = 0; i < 80; ++i)
			input.push_back(near = std::nextafter(near, inf));
		for (std::size_t i = 17; i < input.size(); i += 97)
			input[i] = i % 3 == 0 ? 0.0 : i % 3 == 1 ? nan : inf;
		for (std::int32_t block : {512, 61, 7})
		{
			const std::vector<double> gains = h.run(input, block);
			for (std::size_t i = 0; i < input.size(); ++i)
			{
				const double level = std::log(input[i]) * CModAlphaCompModule::kNepersToDecibels;
				const double curve = m.curve(c.downward ? c.threshold - level : level - c.threshold);
				const double expected = std::exp((c.inverse ? -curve : curve) * CModAlphaCompModule::kDecibelsToNepers);
				if (curve == 0.0 || !std::isfinite(expected) || expected == 0.0)
					EXPECT_EQ(gains[i], expected) << input[i] << " block " << block;
				else
					EXPECT_NEAR(gains[i], expected, 1e-13 * expected) << input[i] << " block " << block;
			}
		}
	}
}

// The two lane forms give the same bits (NaN as NaN) for every flag pair and knee kind: levels
// across the whole range and the knee, with edge values (zeros, denormals, huge, infinite, NaN,
// negative) alone and in runs, in blocks that leave every kind of group and short end, with
// denormals flushed as on the audio thread and without.
TEST(CModAlphaCompModule, LaneFormsGiveTheSameBits)
{
	if (CModAlphaCompModule::widestForm() < CModAlphaCompModule::kFormAvx512)
		GTEST_SKIP() << "this processor has no AVX-512 form to compare";
	const double inf = std::numeric_limits<double>::infinity();
	const double edges[] = {0.0, -0.0, 4.9e-324, 2.2e-308, 1e-300, 1e300, 1.7e308, inf, -inf, -0.5,
		std::numeric_limits<double>::quiet_NaN()};
	std::vector<double> input;
	for (double db = -80.0; db <= 24.0; db += 0.0173)
		input.push_back(fromDecibels(db));
	for (std::size_t e = 0; e < std::size(edges); ++e)
	{
		const std::size_t at = 50 + 523 * e;
		input[at] = edges[e];
		for (std::size_t r = 0; r < 40; ++r)
			input[at + 100 + r] = edges[e];
	}
	const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; };
	const CCurveSettings settings[] = {{-15.0, 1.0 / 1.75, 6.0}, {-30.0, 0.1, 40.0}, {-6.0, 0.25, 0.0}, {-12.0, 0.999, 6.0}};
	for (const bool flush : {true, false})
		for (const CCurveSettings& base : settings)
			for (int flags = 0; flags < 4; ++flags)
			{
				CCurveSettings c = base;
				c.inverse = (flags & 1) != 0;
				c.downward = (flags & 2) != 0;
				CCompHarness h(48000.0);
				configure(h, c);
				std::vector<double> outputs[2] = {std::vector<double>(input.size()), std::vector<double>(input.size())};
				const CModAlphaCompModule::Form forms[2] = {CModAlphaCompModule::kFormAvx2, CModAlphaCompModule::kFormAvx512};
				std::optional<zem::CDenormalModeGuard> guard;
				if (flush)
					guard.emplace();
				for (int f = 0; f < 2; ++f)
				{
					const CModAlphaCompModule::Kernel kernel = h.module.kernelIn(forms[f]);
					for (std::size_t from = 0, block = 1; from < input.size(); from += block, block = block % 90 + 1)
					{
						const std::size_t n = std::min(block, input.size() - from);
						kernel(h.module, input.data() + from, outputs[f].data() + from, std::int32_t(n));
					}
				}
				std::size_t differing = 0;
				for (std::size_t i = 0; i < input.size(); ++i)
					differing += same(outputs[0][i], outputs[1][i]) ? 0 : 1;
				EXPECT_EQ(differing, 0u) << "flush " << flush << " threshold " << c.threshold << " flags " << flags;
			}
}

} // namespace
} // namespace ZEM_UNITY_ID
