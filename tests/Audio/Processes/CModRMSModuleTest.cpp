#include "Audio/Processes/CModRMSModule.h"

#include "Audio/CFastLogExp.h"

#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CModRMSModule;

namespace {

using CRMSHarness = zem_test::CModuleHarness<CModRMSModule>;

void configure(CRMSHarness& h, double freq, int type)
{
	h.set(CModRMSModule::kKeyFreq, freq);
	h.set(CModRMSModule::kKeyType, type);
	h.update(true);
}

// The peak of `levels` carried sample by sample, falling with the detector's time constant.
double recentPeakOf(const std::vector<double>& levels, double rate)
{
	const double fall = std::exp(-1.0 / (CModRMSModule::kPeakFallSeconds * rate));
	double peak = 0.0;
	for (double level : levels)
		peak = std::max(level, peak * fall);
	return peak;
}

} // namespace

TEST(CModRMSModule, CoefficientOfTheCorner)
{
	struct Case
	{
		double rate;
		double freq;
		double a;
	};
	for (const Case& c : {Case{44100.0, 8000.0, 0.643923245}, Case{48000.0, 8000.0, (std::sqrt(5.0) - 1.0) / 2.0}})
	{
		CRMSHarness h(c.rate);
		configure(h, c.freq, 1);
		EXPECT_NEAR(h.module.a, c.a, 1e-9) << c.rate;
	}
	// Unbound: one pole at 100 Hz.
	CRMSHarness h(48000.0);
	h.update(true);
	EXPECT_EQ(h.module.freq, 100.0);
	EXPECT_EQ(h.module.type, 0);
	EXPECT_EQ(h.module.a, CModRMSModule::coefficientFor(100.0, 48000.0));
}

// A unit step through n one-pole stages of factor a: 1 - b^n and 1 - b^n (1 + n a), b = 1 - a.
TEST(CModRMSModule, StepResponseOfOneAndTwoPoles)
{
	for (int type : {0, 1})
	{
		CRMSHarness h(48000.0);
		configure(h, 1000.0, type);
		const double a = h.module.a;
		const double b = 1.0 - a;
		const std::vector<double> out = h.run(std::vector<double>(300, 1.0));
		for (int n = 1; n <= 300; n += 37)
		{
			const double power = type == 0 ? 1.0 - std::pow(b, n) : 1.0 - std::pow(b, n) * (1.0 + n * a);
			EXPECT_NEAR(out[static_cast<std::size_t>(n - 1)], std::sqrt(power) + 1e-15, 1e-12) << type << " " << n;
		}
	}
}

TEST(CModRMSModule, LevelsOfSilenceSquareAndSine)
{
	CRMSHarness silent(48000.0);
	configure(silent, 8000.0, 1);
	for (double v : silent.run(std::vector<double>(1000, 0.0)))
		ASSERT_EQ(v, 1e-15);

	// A square of amplitude A has the constant square A².
	CRMSHarness square(44100.0);
	configure(square, 8000.0, 1);
	std::vector<double> input(2000);
	for (std::size_t i = 0; i < input.size(); ++i)
		input[i] = (i / 7) % 2 == 0 ? 0.3 : -0.3;
	const double last = square.run(input).back();
	EXPECT_NEAR(last, 0.3 + 1e-15, 0.3 * 1e-12);

	// A low corner leaves little ripple on a 1 kHz full-scale sine.
	CRMSHarness sine(48000.0);
	configure(sine, 10.0, 1);
	std::vector<double> wave(48000);
	for (std::size_t i = 0; i < wave.size(); ++i)
		wave[i] = std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 48000.0);
	const std::vector<double> level = sine.run(wave);
	for (std::size_t i = 24000; i < level.size(); i += 11)
		ASSERT_NEAR(level[i], std::numbers::sqrt2 / 2.0, 1e-4) << i;
}

// An update (a relink to another rate, say) keeps the level in force; reset restarts the
// detector from zero; the block size does not matter, to the recent peak (the level held over a
// new chain's latency), which is the levels' peak falling sample by sample.
TEST(CModRMSModule, UpdatesKeepTheLevelResetRestartsAndBlocksJoinSeamlessly)
{
	std::vector<double> input(1500);
	for (std::size_t i = 0; i < input.size(); ++i)
		input[i] = std::sin(0.01 * double(i)) + 0.25 * std::cos(0.37 * double(i));
	CRMSHarness whole(48000.0);
	configure(whole, 2000.0, 1);
	const std::vector<double> reference = whole.run(input, 512);
	const double peak = recentPeakOf(reference, 48000.0);
	EXPECT_NEAR(whole.module.recentPeak, peak, peak * 1e-12);
	for (int block : {1, 7, 64, 1500})
	{
		CRMSHarness h(48000.0);
		configure(h, 2000.0, 1);
		EXPECT_EQ(h.run(input, block), reference) << block;
		EXPECT_NEAR(h.module.recentPeak, peak, peak * 1e-12) << block;
	}
	const double p1 = whole.module.p1;
	const double p2 = whole.module.p2;
	EXPECT_GT(p2, 0.01);
	whole.module.sampleRate = 96000.0;
	whole.update(true);
	EXPECT_EQ(whole.module.p1, p1);
	EXPECT_EQ(whole.module.p2, p2);
	EXPECT_EQ(whole.module.a, CModRMSModule::coefficientFor(2000.0, 96000.0));
	whole.module.reset();
	EXPECT_EQ(whole.module.p1, 0.0);
	EXPECT_EQ(whole.module.p2, 0.0);
	whole.module.sampleRate = 48000.0;
	whole.update(true);
	EXPECT_EQ(whole.run(input, 512), reference);
}

// Two channels' modules of equal settings run together give each channel exactly what it gets
// alone, and the same recent peak; a module at another corner is not taken along.
TEST(CModRMSModule, TwoChannelsTogetherGiveWhatEachGivesAlone)
{
	std::vector<double> signals[2] = {std::vector<double>(1500), std::vector<double>(1500)};
	for (std::size_t i = 0; i < 1500; ++i)
	{
		signals[0][i] = std::sin(0.01 * double(i)) + 0.25 * std::cos(0.37 * double(i));
		signals[1][i] = 0.5 * std::sin(0.003 * double(i) + 1.0);
	}
	// Blocks of 150: runs of four and eight samples and some left over.
	constexpr int kBlock = 150;
	for (int type : {0, 1})
	{
		CRMSHarness alone[2] = {CRMSHarness(48000.0), CRMSHarness(48000.0)};
		CRMSHarness paired[2] = {CRMSHarness(48000.0), CRMSHarness(48000.0)};
		for (CRMSHarness* h : {&alone[0], &alone[1], &paired[0], &paired[1]})
			configure(*h, 8000.0, type);
		std::vector<double> expected[2] = {alone[0].run(signals[0], kBlock), alone[1].run(signals[1], kBlock)};
		std::vector<double> got[2];
		bool together = true;
		for (std::size_t start = 0; start < 1500; start += kBlock)
		{
			for (std::size_t c = 0; c < 2; ++c)
			{
				paired[c].input.buffer = signals[c].data() + start;
				paired[c].module.frames = kBlock;
			}
			together = together && paired[0].module.processWith(paired[1].module);
			for (std::size_t c = 0; c < 2; ++c)
			{
				double*& out = paired[c].module.outputs[0].buffer;
				if (out != nullptr)
					got[c].insert(got[c].end(), out, out + kBlock);
				zem::CAudioBufferCache::release(out);
				out = nullptr;
				paired[c].input.buffer = nullptr;
			}
		}
		if (!zem::CFastLogExp::isAvailable())
		{
			EXPECT_FALSE(together);
			continue;
		}
		EXPECT_TRUE(together);
		EXPECT_EQ(got[0], expected[0]) << type;
		EXPECT_EQ(got[1], expected[1]) << type;
		for (std::size_t c = 0; c < 2; ++c)
		{
			const double peak = recentPeakOf(expected[c], 48000.0);
			EXPECT_NEAR(paired[c].module.recentPeak, peak, peak * 1e-12) << type << " " << c;
			EXPECT_NEAR(alone[c].module.recentPeak, peak, peak * 1e-12) << type << " " << c;
		}
	}
	CRMSHarness first(48000.0);
	CRMSHarness other(48000.0);
	configure(first, 8000.0, 1);
	configure(other, 4000.0, 1);
	first.module.frames = other.module.frames = 16;
	EXPECT_FALSE(first.module.processWith(other.module));
}

} // namespace
} // namespace ZEM_UNITY_ID
