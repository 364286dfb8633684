#include "Audio/Processes/CModAlphaEnvModule.h"

#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using zem::CAlphaEnvelope;
using zem::CModAlphaEnvModule;

namespace {

using CEnvHarness = zem_test::CModuleHarness<CModAlphaEnvModule>;

struct CEnvSettings
{
	double attack = 0.02;
	double release = 0.15;
	int attackMode = CAlphaEnvelope::kModeNormal;
	int releaseMode = CAlphaEnvelope::kModeNormal;
	bool inverse = true;
	double minRate = 0.2;
	double punch = 1.0;
	bool feedback = false;
};

void configure(CEnvHarness& h, const CEnvSettings& c)
{
	h.set(CModAlphaEnvModule::kKeyAttack, c.attack);
	h.set(CModAlphaEnvModule::kKeyRelease, c.release);
	h.set(CModAlphaEnvModule::kKeyAttackMode, c.attackMode);
	h.set(CModAlphaEnvModule::kKeyReleaseMode, c.releaseMode);
	h.set(CModAlphaEnvModule::kKeyInverse, c.inverse ? 1.0 : 0.0);
	h.set(CModAlphaEnvModule::kKeyMinRate, c.minRate);
	h.set(CModAlphaEnvModule::kKeyPunch, c.punch);
	h.set(CModAlphaEnvModule::kKeyFeedback, c.feedback ? 1.0 : 0.0);
	h.update(true);
}

// Milliseconds until the output has covered `fraction` of the way from `from` to `to`.
double timeToReach(const std::vector<double>& out, double from, double to, double fraction, double rate)
{
	const double mark = from + fraction * (to - from);
	for (std::size_t i = 0; i < out.size(); ++i)
		if ((to < from && out[i] <= mark) || (to > from && out[i] >= mark))
			return 1000.0 * double(i + 1) / rate;
	return -1.0;
}

} // namespace

// The compressor's own settings: the step times come from the recurrences.
TEST(CModAlphaEnvModule, StepTimesOfTheCompressorSettings)
{
	CEnvHarness h(48000.0);
	configure(h, {});
	const std::vector<double> fall = h.run(std::vector<double>(48000, 0.5));
	EXPECT_NEAR(timeToReach(fall, 1.0, 0.5, 0.63, 48000.0), 8.31, 8.31 * 0.02);
	EXPECT_NEAR(timeToReach(fall, 1.0, 0.5, 0.90, 48000.0), 13.48, 13.48 * 0.02);
	ASSERT_NEAR(fall.back(), 0.5, 1e-9);
	const std::vector<double> rise = h.run(std::vector<double>(48000, 1.0));
	EXPECT_NEAR(timeToReach(rise, 0.5, 1.0, 0.63, 48000.0), 60.4, 60.4 * 0.02);
	EXPECT_NEAR(timeToReach(rise, 0.5, 1.0, 0.90, 48000.0), 96.5, 96.5 * 0.02);
}

TEST(CModAlphaEnvModule, UnityGainStaysExact)
{
	for (int mode : {0, 1, 2})
	{
		CEnvHarness h(44100.0);
		configure(h, {0.001, 0.05, mode, mode});
		for (double v : h.run(std::vector<double>(5000, 1.0)))
			ASSERT_EQ(v, 1.0) << mode;
	}
}

TEST(CModAlphaEnvModule, CoefficientsOfTheFourStages)
{
	// Attack angles beyond pi stop at pi: cos = -1 gives 2√2 - 2 for every stage.
	CEnvHarness fast(48000.0);
	configure(fast, {1e-6, 0.15});
	const CAlphaEnvelope& e = fast.module.envelope;
	for (double a : {e.a1, e.a2, e.a3, e.a4})
		EXPECT_NEAR(a, 0.828427125, 1e-9);
	// Release angles are not limited.
	EXPECT_GT(e.r1, 0.0);
	EXPECT_LT(e.r1, 0.828427125);

	// Corners at 8, 4, 2 and 1 times 1/attack; "Slow" doubles them, feedback halves them.
	struct Case
	{
		int mode;
		bool feedback;
		double corner;
	};
	for (const Case& c : {Case{0, false, 100.0}, Case{1, false, 100.0}, Case{2, false, 200.0}, Case{1, true, 50.0},
			 Case{2, true, 100.0}})
	{
		CEnvHarness h(48000.0);
		configure(h, {0.01, 0.01, c.mode, c.mode, true, 0.2, 1.0, c.feedback});
		const CAlphaEnvelope& env = h.module.envelope;
		const double factors[4] = {8, 4, 2, 1};
		const double attacks[4] = {env.a1, env.a2, env.a3, env.a4};
		const double releases[4] = {env.r1, env.r2, env.r3, env.r4};
		for (int n = 0; n < 4; ++n)
		{
			const double cosine = std::cos(2.0 * std::numbers::pi * c.corner * factors[n] / 48000.0);
			const double expected = cosine - 1.0 + std::sqrt((2.0 - cosine) * (2.0 - cosine) - 1.0);
			EXPECT_NEAR(attacks[n], expected, 1e-12) << c.mode << c.feedback << n;
			EXPECT_NEAR(releases[n], expected, 1e-12) << c.mode << c.feedback << n;
		}
	}
}

TEST(CModAlphaEnvModule, PunchWeights)
{
	struct Case
	{
		double punch;
		double J, F, E;
	};
	const double mid = 0.5 - 0.5 * std::cos(std::numbers::pi * 0.5);
	for (const Case& c : {Case{0.0, 1, 0, 0}, Case{1.0 / 12.0, 1, 0, 0}, Case{1.0 / 6.0, 1, mid, 0}, Case{0.25, 1, 1, 0},
			 Case{1.0 / 3.0, 1, 1, mid}, Case{0.5, 0.5, 1, 1}, Case{0.75, 0, 0, 1}, Case{0.9, 0, 0, 0.5 + 0.5 * std::cos(std::numbers::pi * 0.9)},
			 Case{1.0, 0, 0, 0}, Case{-0.3, 1, 0, 0}})
	{
		CEnvHarness h(48000.0);
		configure(h, {.punch = c.punch});
		const CAlphaEnvelope& e = h.module.envelope;
		EXPECT_NEAR(e.J, c.J, 1e-15) << c.punch;
		EXPECT_NEAR(e.F, c.F, 1e-15) << c.punch;
		EXPECT_NEAR(e.E, c.E, 1e-15) << c.punch;
		EXPECT_NEAR(e.norm, 1.0 / (c.E + 1.0 + (c.F + c.J)), 1e-15) << c.punch;
	}
	CEnvHarness half(48000.0);
	configure(half, {.punch = 0.5});
	EXPECT_NEAR(half.module.envelope.norm, 1.0 / 3.5, 1e-15);
	// Punch 0 mixes the fastest and slowest stage half and half.
	CEnvHarness none(48000.0);
	configure(none, {.punch = 0.0});
	const double out = none.run({0.5})[0];
	const CAlphaEnvelope& e = none.module.envelope;
	EXPECT_EQ(out, (e.s1 + e.s4) * 0.5);
}

// "Slow" moves large changes fast and small ones slowly; min-rate 1 makes every rate 1.
TEST(CModAlphaEnvModule, RatesOfTheModes)
{
	// First sample after a step 1 → x: stage 1 moves by R (x - 1) a1 with q = x.
	struct Case
	{
		int mode;
		double minRate;
		double x;
		double rate;
	};
	for (const Case& c : {Case{0, 0.2, 0.5, 1.0}, Case{1, 0.2, 0.5, 0.5}, Case{1, 0.2, 0.1, 0.2}, Case{2, 0.2, 0.1, 0.9},
			 Case{2, 0.2, 0.9, 0.2}, Case{2, 1.0, 0.9, 1.0}, Case{1, 1.0, 0.5, 1.0}})
	{
		CEnvHarness h(48000.0);
		configure(h, {0.01, 0.1, c.mode, c.mode, true, c.minRate});
		const double a1 = h.module.envelope.a1;
		h.run({c.x});
		EXPECT_NEAR(h.module.envelope.s1, 1.0 + c.rate * (c.x - 1.0) * a1, 1e-15)
			<< c.mode << " " << c.minRate << " " << c.x;
	}
}

TEST(CModAlphaEnvModule, StatesCarryOnAcrossChangesAndResetRestarts)
{
	CEnvHarness h(48000.0);
	configure(h, {});
	h.run(std::vector<double>(300, 0.3));
	const CAlphaEnvelope before = h.module.envelope;
	h.set(CModAlphaEnvModule::kKeyAttack, 0.001);
	h.update();
	const CAlphaEnvelope& after = h.module.envelope;
	EXPECT_EQ(after.s1, before.s1);
	EXPECT_EQ(after.s4, before.s4);
	EXPECT_EQ(after.p, before.p);
	EXPECT_NE(after.a1, before.a1);
	h.module.reset();
	EXPECT_EQ(h.module.envelope.s2, 1.0);
	EXPECT_EQ(h.module.envelope.p, 1.0);
	// Inverse off rests at 0; a first update starts over as well.
	h.set(CModAlphaEnvModule::kKeyInverse, 0.0);
	h.update(true);
	EXPECT_EQ(h.module.envelope.s3, 0.0);
	EXPECT_EQ(h.module.envelope.p, 0.0);
}

TEST(CModAlphaEnvModule, FeedbackFollowsTheInput)
{
	// Inverse off starts from p = 0, so the first output is 0.
	CEnvHarness normal(48000.0);
	configure(normal, {0.005, 0.05, 1, 1, false, 0.2, 1.0, true});
	const std::vector<double> up = normal.run(std::vector<double>(48000, 0.5));
	EXPECT_EQ(up[0], 0.0);
	// The cascade settles where m = x / m: the output tends to the input, the stages to its root.
	CEnvHarness inverse(48000.0);
	configure(inverse, {0.005, 0.05, 1, 1, true, 0.2, 1.0, true});
	const std::vector<double> down = inverse.run(std::vector<double>(48000, 0.25));
	EXPECT_NEAR(down.back(), 0.25, 1e-6);
	EXPECT_NEAR(inverse.module.envelope.s4, 0.5, 1e-6);
}

// The side input holds stage 1's release while it lies below the stage.
TEST(CModAlphaEnvModule, SideInputHoldsTheRelease)
{
	CEnvHarness h(48000.0);
	zem::CAudioChannelSource side;
	h.module.sideInput = &side;
	configure(h, {0.001, 0.01});
	h.run(std::vector<double>(2000, 0.5));
	const double held = h.module.envelope.s1;
	std::vector<double> low(500, 0.1);
	side.buffer = low.data();
	h.run(std::vector<double>(500, 1.0));
	EXPECT_EQ(h.module.envelope.s1, held);
	// A side input at or above the stage lets it release.
	std::vector<double> high(500, 0.9);
	side.buffer = high.data();
	h.run(std::vector<double>(500, 1.0));
	EXPECT_GT(h.module.envelope.s1, held);
	// Attack ignores the side input.
	side.buffer = low.data();
	const double before = h.module.envelope.s1;
	h.run(std::vector<double>(500, 0.2));
	EXPECT_LT(h.module.envelope.s1, before);
	side.buffer = nullptr;
}
