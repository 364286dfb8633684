#include "Audio/Processes/CModAlphaEnvModule.h"

#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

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

TEST(CModAlphaEnvModule, StatesCarryOnAcrossChangesAndRelinksAndResetRestarts)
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
	// A relink to another rate (its first update) keeps the gains and sets up the new rate's
	// coefficients.
	h.run(std::vector<double>(300, 0.3));
	const CAlphaEnvelope running = h.module.envelope;
	h.module.sampleRate = 192000.0;
	h.update(true);
	EXPECT_EQ(h.module.envelope.s1, running.s1);
	EXPECT_EQ(h.module.envelope.s3, running.s3);
	EXPECT_EQ(h.module.envelope.p, running.p);
	EXPECT_GT(h.module.envelope.a1, 0.0);
	EXPECT_LT(h.module.envelope.a1, running.a1);
	h.module.reset();
	EXPECT_EQ(h.module.envelope.s2, 1.0);
	EXPECT_EQ(h.module.envelope.p, 1.0);
	// Inverse off rests at 0: a new module starts there.
	CEnvHarness fresh(48000.0);
	CEnvSettings normal;
	normal.inverse = false;
	configure(fresh, normal);
	EXPECT_EQ(fresh.module.envelope.s3, 0.0);
	EXPECT_EQ(fresh.module.envelope.p, 0.0);
}

// A relink to a new oversampling chain with latency (its filters start empty, so the detector
// gets silence that long): the output holds the gain in force for the latency and the detector's
// settling, then follows its input again; without a change of rate or latency nothing holds.
TEST(CModAlphaEnvModule, ARelinkToAChainWithLatencyHoldsTheGainOverItsSilence)
{
	CEnvHarness h(48000.0);
	configure(h, {});
	const std::vector<double> reduced = h.run(std::vector<double>(9600, 0.1));
	const double inForce = reduced.back();
	ASSERT_LT(inForce, 0.2);
	h.module.sampleRate = 192000.0;
	h.module.latency = 852;
	h.update(true);
	const std::int32_t hold = 852 + std::int32_t(std::lround(192000.0 * CModAlphaEnvModule::kHoldSettlingSeconds));
	const std::vector<double> after = h.run(std::vector<double>(2048, 1.0));
	for (std::int32_t i = 0; i < hold; ++i)
		ASSERT_EQ(after[std::size_t(i)], inForce) << i;
	EXPECT_GT(after.back(), inForce);
	// The same rate and latency again (another layout, say): it follows at once.
	h.run(std::vector<double>(9600, 0.1));
	const double before = h.module.envelope.p;
	h.update(true);
	EXPECT_GT(h.run(std::vector<double>(480, 1.0)).back(), before);
	// After a reset the stage is at rest: it follows at once at any rate.
	h.module.reset();
	h.module.sampleRate = 96000.0;
	h.module.latency = 394;
	h.update(true);
	EXPECT_LT(h.run(std::vector<double>(256, 0.1)).back(), 1.0);
}

// A chain without latency still fades its input in and fills its filters: after a relink to
// another rate the gain releases no further than the gain in force for the fade-in and the
// detector's settling, while attack goes on (a lower threshold at the same sample is answered at
// once); a feedback switch at the same update carries the stages over and holds as well.
TEST(CModAlphaEnvModule, ARelinkWithoutLatencyHoldsReleaseButNotAttack)
{
	for (const bool feedback : {false, true})
	{
		CEnvHarness h(48000.0);
		CEnvSettings fastRelease;
		fastRelease.attack = 0.3;
		fastRelease.release = 0.001;
		configure(h, fastRelease);
		const double inForce = h.run(std::vector<double>(96000, 0.1)).back();
		ASSERT_LT(inForce, 0.2);
		h.module.sampleRate = 192000.0;
		h.set(CModAlphaEnvModule::kKeyFeedback, feedback ? 1.0 : 0.0);
		h.update(true);
		const std::int32_t hold = h.module.holdAfterNewChain();
		EXPECT_EQ(hold, std::int32_t(std::lround(192000.0 * (CModAlphaEnvModule::kHoldFadeInSeconds + CModAlphaEnvModule::kHoldSettlingSeconds))));
		// Silence, then a rising level: the gain stays where it was.
		std::vector<double> dip(std::size_t(hold), 1.0);
		const std::vector<double> held = h.run(dip);
		for (std::size_t i = 0; i < held.size(); ++i)
			ASSERT_LE(held[i], inForce * (1.0 + 1e-9)) << (feedback ? "feedback, " : "") << i;
		EXPECT_GT(h.run(std::vector<double>(960, 1.0)).back(), inForce * 2.0);
		// Attack inside the hold, at the fastest attack.
		h.run(std::vector<double>(96000, 0.1));
		h.set(CModAlphaEnvModule::kKeyAttack, 0.00001);
		h.module.sampleRate = 48000.0;
		h.update(true);
		EXPECT_LT(h.run(std::vector<double>(std::size_t(h.module.holdAfterNewChain()), 0.01)).back(), inForce * 0.9);
	}
}

// A relink to a new chain in the middle of a move (a lower threshold 20 ms before the new chain
// came, at a slow attack; a higher one 200 ms before, at a slow release): over the chain's silence
// the move goes on (toward where the first stage had got to) or its stages stand still (at a slow
// release), so that 100 ms later the gain is where an envelope that ran on without the relink has
// it, not tens of milliseconds of the move behind (stages driven to the gain in force would settle
// there and start their run-up again from rest).
TEST(CModAlphaEnvModule, ARelinkInTheMiddleOfAMoveLetsItGoOn)
{
	struct CMove
	{
		const char* name;
		double attack, release, from, to;
		// Milliseconds of the move before the relink.
		int under;
	};
	const CMove moves[] = {
		{"attack", 0.3, 0.01, 1.0, 0.1, 20},
		{"release", 0.001, 2.0, 0.1, 0.5, 200},
		{"attack at a slow release", 0.3, 2.0, 1.0, 0.1, 20},
	};
	for (const CMove& move : moves)
	{
		CEnvSettings settings;
		settings.attack = move.attack;
		settings.release = move.release;
		CEnvHarness relinked(48000.0);
		CEnvHarness alone(48000.0);
		configure(relinked, settings);
		configure(alone, settings);
		relinked.run(std::vector<double>(9600, move.from));
		alone.run(std::vector<double>(9600, move.from));
		relinked.run(std::vector<double>(std::size_t(48 * move.under), move.to));
		const double atRelink = alone.run(std::vector<double>(std::size_t(48 * move.under), move.to)).back();
		relinked.module.sampleRate = 192000.0;
		relinked.update(true);
		const std::size_t hold = std::size_t(relinked.module.holdAfterNewChain());
		// Silence at the new rate, then the program again, 100 ms in all; the other envelope hears
		// the program throughout.
		relinked.run(std::vector<double>(hold, 1.0));
		const double withRelink = relinked.run(std::vector<double>(19200 - hold, move.to)).back();
		const double without = alone.run(std::vector<double>(4800, move.to)).back();
		ASSERT_GT(std::fabs(20.0 * std::log10(without / atRelink)), 0.5) << move.name << ": no move under way";
		const double apart = 20.0 * std::log10(withRelink / without);
		EXPECT_LT(std::fabs(apart), 0.1) << move.name << ": " << apart << " dB: " << withRelink << " against " << without;
	}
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

// A feedback envelope whose attack is far slower than its release, settled deep and then let go
// (the gain computer's output rising to 1 at a threshold raise): the loop's output overshoots the
// input, but a gain never goes above 1, on its own input and with a side input; a gain that stays
// below 1 is untouched by the bound.
TEST(CModAlphaEnvModule, AFeedbackGainNeverGoesAboveUnity)
{
	for (const bool withSide : {false, true})
		for (const double to : {1.0, 0.5})
		{
			CEnvHarness h(48000.0);
			zem::CAudioChannelSource side;
			std::vector<double> ones(24000, 1.0);
			if (withSide)
				h.module.sideInput = &side;
			side.buffer = ones.data();
			configure(h, {0.3, 0.001, 1, 1, true, 0.2, 1.0, true});
			h.run(std::vector<double>(24000, 0.01));
			const std::vector<double> out = h.run(std::vector<double>(24000, to));
			const double loudest = *std::max_element(out.begin(), out.end());
			EXPECT_LE(loudest, 1.0) << (withSide ? "side input, to " : "to ") << to;
			if (to == 1.0)
			{
				EXPECT_EQ(loudest, 1.0) << (withSide ? "side input" : "") << ": the loop overshoots, the gain stops at 1";
			}
			side.buffer = nullptr;
		}
}

// The make-up that follows the envelope changes while it runs: the stages carry on in units of
// the new make-up, so the made-up gain (output times make-up) goes on from the sample of the change
// and then moves to the new settled value, the input's, at the envelope's pace; no output goes
// above 1 (a gain that stood above the new make-up starts at it). With and without feedback, to a
// larger and to a smaller make-up, from deep reduction and from rest.
TEST(CModAlphaEnvModule, AMakeUpChangeCarriesTheMadeUpGainOn)
{
	struct Case
	{
		double input;
		double from;
		double to;
	};
	const Case cases[] = {{0.01, 1.0, 16.0}, {0.01, 16.0, 1.0}, {0.2, 16.0, 2.0}, {1.0, 16.0, 1.0}, {0.05, 1.0, 1.0}};
	for (const bool feedback : {false, true})
		for (const Case& c : cases)
		{
			CEnvHarness h(48000.0);
			configure(h, {0.02, 0.15, 1, 1, true, 0.2, 1.0, feedback});
			h.set(CModAlphaEnvModule::kKeyMakeUp, c.from);
			h.update();
			const std::vector<double> input(48000, c.input);
			const double settled = h.run(input).back();
			ASSERT_NEAR(settled, c.input, 1e-6 * c.input);
			h.set(CModAlphaEnvModule::kKeyMakeUp, c.to);
			h.update();
			const std::vector<double> out = h.run(input);
			const std::string name = std::string(feedback ? "feedback, " : "") + std::to_string(c.input) + " made up "
				+ std::to_string(c.from) + " to " + std::to_string(c.to);
			EXPECT_NEAR(out[0] * c.to, std::min(settled * c.from, c.to), 1e-3 * settled * c.from) << name;
			EXPECT_LE(*std::max_element(out.begin(), out.end()), 1.0) << name;
			EXPECT_NEAR(out.back(), c.input, 1e-6 * c.input) << name;
			if (c.from == c.to)
			{
				EXPECT_EQ(out[0], settled) << name << ": the same make-up changes nothing";
			}
		}
}

// Feedback switched on and off on a running envelope settled at a gain (inverse on) or a level
// (inverse off): the stages move to the root of what they stood for and back, so the output goes
// on from the value in force instead of jumping to its square or its root.
TEST(CModAlphaEnvModule, FeedbackSwitchedWhileRunningKeepsTheOutput)
{
	for (const bool inverse : {true, false})
		for (const double settled : {0.01, 0.3})
		{
			CEnvHarness h(48000.0);
			configure(h, {0.005, 0.05, 1, 1, inverse, 0.2, 1.0, false});
			const std::vector<double> input(48000, settled);
			ASSERT_NEAR(h.run(input).back(), settled, 1e-9);
			for (const bool feedback : {true, false})
			{
				h.set(CModAlphaEnvModule::kKeyFeedback, feedback ? 1.0 : 0.0);
				h.update();
				const std::vector<double> out = h.run(input);
				for (std::size_t i = 0; i < out.size(); ++i)
					ASSERT_NEAR(out[i], settled, settled * 1e-6)
						<< (inverse ? "inverse" : "normal") << ", feedback " << (feedback ? "on" : "off") << ", sample " << i;
			}
		}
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

namespace {

// The recurrences written out per sample, straight from their definition, to hold the block
// kernels (which are specialised by mode) to.
struct CReferenceEnvelope
{
	CAlphaEnvelope e;

	static double rate(double m0, double m1, double q, double minRate) { return std::max(m0 + m1 * q, minRate); }
	void stage(double& s, double x, double an, double rn, bool inverse) const
	{
		const bool attack = inverse ? x <= s : x >= s;
		const double q = attack ? (inverse ? x / (s + 1e-15) : s / (x + 1e-15)) : (inverse ? s / x : x / s);
		s = s + rate(attack ? e.am0 : e.rm0, attack ? e.am1 : e.rm1, q, e.minRate) * (x - s) * (attack ? an : rn);
	}
	void stages(double x, bool inverse, const double* side)
	{
		if (side != nullptr && x > e.s1 && e.s1 > *side)
		{
			// Stage 1 holds.
		}
		else
			stage(e.s1, x, e.a1, e.r1, inverse || side != nullptr);
		stage(e.s2, e.s1, e.a2, e.r2, inverse || side != nullptr);
		stage(e.s3, e.s2, e.a3, e.r3, inverse || side != nullptr);
		stage(e.s4, e.s3, e.a4, e.r4, inverse || side != nullptr);
	}
	double next(double x, const double* side)
	{
		const double q = e.p;
		if (!e.feedback)
			stages(x, e.inverse, side);
		else if (side != nullptr)
		{
			const double y = (1.0 / q) * *side;
			stages(x * (1.0 / q), true, &y);
		}
		else
			stages(e.inverse ? x / q : x / (q + 1e-15), e.inverse, nullptr);
		e.p = (e.J * e.s1 + e.F * e.s2 + e.E * e.s3 + e.s4) * e.norm;
		if (!e.feedback)
			return e.p;
		// A gain never above 1.
		return e.inverse || side != nullptr ? std::min(e.p * q, 1.0) : e.p * q;
	}
};

} // namespace

// Every mode pair, direction, feedback and side input follows the recurrences, block by block.
TEST(CModAlphaEnvModule, KernelsFollowTheRecurrencesInEveryMode)
{
	std::vector<double> input(6000);
	std::vector<double> side(input.size());
	for (std::size_t i = 0; i < input.size(); ++i)
	{
		const double t = double(i);
		input[i] = 0.55 + 0.4 * std::sin(0.0021 * t) * std::sin(0.00037 * t) + 0.05 * std::sin(0.9 * t);
		side[i] = 0.5 + 0.45 * std::sin(0.0013 * t);
	}
	for (int attackMode : {0, 1, 2})
		for (int releaseMode : {0, 1, 2})
			for (int variant = 0; variant < 6; ++variant)
			{
				const bool inverse = variant % 2 == 0;
				const bool feedback = (variant / 2) % 2 == 1;
				const bool withSide = variant >= 4;
				CEnvHarness h(48000.0);
				zem::CAudioChannelSource sideSource;
				if (withSide)
					h.module.sideInput = &sideSource;
				configure(h, {0.004, 0.03, attackMode, releaseMode, inverse, 0.05, 0.6, feedback});
				CReferenceEnvelope reference{h.module.envelope};
				std::vector<double> expected(input.size());
				for (std::size_t i = 0; i < input.size(); ++i)
					expected[i] = reference.next(input[i], withSide ? &side[i] : nullptr);
				std::vector<double> out;
				for (std::size_t at = 0, block = 1; at < input.size(); at += block, block = block * 3 % 700 + 1)
				{
					const std::size_t n = std::min(block, input.size() - at);
					sideSource.buffer = side.data() + at;
					const std::vector<double> part =
						h.run(std::vector<double>(input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + n)),
							std::int32_t(n));
					out.insert(out.end(), part.begin(), part.end());
				}
				double worst = 0.0;
				for (std::size_t i = 0; i < out.size(); ++i)
					worst = std::max(worst, std::abs(out[i] - expected[i]) / std::max(std::abs(expected[i]), 1e-3));
				EXPECT_LT(worst, 1e-12) << attackMode << releaseMode << " variant " << variant;
				sideSource.buffer = nullptr;
			}
}

} // namespace
} // namespace ZEM_UNITY_ID
