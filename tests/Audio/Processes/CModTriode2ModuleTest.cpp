#include "Audio/Processes/CModTriode2Module.h"

#include "support/AllocationHook.h"
#include "support/LogCapture.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CModTriode2Module;

namespace {

using CTriodeHarness = zem_test::CModuleHarness<CModTriode2Module>;

double fromDb(double db)
{
	return std::pow(10.0, db / 20.0);
}

// Internal values (linear gains) of one stage.
struct CTriodeSettings
{
	double power = 400.0;
	double gbias = -5.0;
	double freq1 = 1000.0;
	double gain1 = 1.0;
	double freq2 = 21000.0;
	double freq3 = 5.0;
	double gain3 = fromDb(-12.0);
	double outgain = 1.0;
	bool outinv = false;
};

const CTriodeSettings kHotStage{500.0, -5.0, 1200.0, fromDb(4.0), 20000.0, 5.0, fromDb(-6.0)};

void configure(CTriodeHarness& h, const CTriodeSettings& s)
{
	h.set(CModTriode2Module::kKeyOutGain, s.outgain);
	h.set(CModTriode2Module::kKeyOutInv, s.outinv ? 1.0 : 0.0);
	h.set(CModTriode2Module::kKeyPower, s.power);
	h.set(CModTriode2Module::kKeyGridBias, s.gbias);
	h.set(CModTriode2Module::kKeyFreq1, s.freq1);
	h.set(CModTriode2Module::kKeyGain1, s.gain1);
	h.set(CModTriode2Module::kKeyFreq2, s.freq2);
	h.set(CModTriode2Module::kKeyFreq3, s.freq3);
	h.set(CModTriode2Module::kKeyGain3, s.gain3);
	h.update(true);
}

std::vector<double> sine(double amplitude, double freq, double rate, std::size_t count)
{
	std::vector<double> out(count);
	for (std::size_t i = 0; i < count; ++i)
		out[i] = amplitude * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate);
	return out;
}

double peak(const std::vector<double>& samples, std::size_t from = 0)
{
	double p = 0.0;
	for (std::size_t i = from; i < samples.size(); ++i)
		p = std::max(p, std::fabs(samples[i]));
	return p;
}

// Runs the samples with a second input carrying `gain` (same length).
std::vector<double> runWithGain(CTriodeHarness& h, const std::vector<double>& x, std::vector<double>& gain)
{
	zem::CAudioChannelSource second;
	second.buffer = nullptr;
	h.module.secondInput = &second;
	std::vector<double> out;
	constexpr std::size_t kBlock = 256;
	for (std::size_t start = 0; start < x.size(); start += kBlock)
	{
		const std::size_t n = std::min(kBlock, x.size() - start);
		second.buffer = gain.data() + start;
		const std::vector<double> part(x.begin() + std::ptrdiff_t(start), x.begin() + std::ptrdiff_t(start + n));
		const std::vector<double> y = h.run(part, static_cast<std::int32_t>(n));
		out.insert(out.end(), y.begin(), y.end());
	}
	h.module.secondInput = nullptr;
	return out;
}

} // namespace

// Smoothing factors and rest states against an independent model: the rest state solves
// B = C = I/(1 + G3), A = G1 I by a root search of its own.
TEST(CModTriode2Module, FactorsAndRestStates)
{
	struct Case
	{
		double rate;
		CTriodeSettings settings;
		double k1, k2, a0, b0;
	};
	const CTriodeSettings fallbacks{200.0, 7.0, 1000.0, 1.0, 21000.0, 5.0, 1.0};
	for (const Case& c : {Case{44100.0, {}, 0.3515625, 0.974609375, 1.4730027336071512, 1.1772826916791563},
			 Case{48000.0, {}, 0.328125, 0.9736328125, 1.4730027336071512, 1.1772826916791563},
			 Case{44100.0, fallbacks, 0.3515625, 0.974609375, 0.8279386984454455, 0.41396934922272277},
			 Case{48000.0, kHotStage, 0.0, 0.0, 3.5341496490679485, 1.4854227558167323}})
	{
		CTriodeHarness h(c.rate);
		configure(h, c.settings);
		const CModTriode2Module& m = h.module;
		if (c.k1 > 0.0)
		{
			EXPECT_NEAR(m.k1, c.k1, 1e-12) << c.rate;
			EXPECT_NEAR(m.k2, c.k2, 1e-12) << c.rate;
		}
		EXPECT_NEAR(m.A0, c.a0, 1e-5) << c.rate;
		EXPECT_NEAR(m.B0, c.b0, 1e-5) << c.rate;
		EXPECT_NEAR(m.C0, c.b0, 1e-5) << c.rate;
		EXPECT_TRUE(m.hasRestState());
		const double c3 = std::cos(2.0 * std::numbers::pi * c.settings.freq3 / c.rate);
		EXPECT_NEAR(m.k3, c3 - 1.0 + std::sqrt((2.0 - c3) * (2.0 - c3) - 1.0), 1e-15);
		// Silence stays silence (the search leaves a residue of a few 1e-12), with and without the
		// gain input.
		EXPECT_LE(peak(h.run(std::vector<double>(size_t(c.rate), 0.0))), 1e-11);
		std::vector<double> unity(size_t(c.rate), 1.0);
		h.module.reset();
		EXPECT_LE(peak(runWithGain(h, std::vector<double>(unity.size(), 0.0), unity)), 1e-11);
	}
}

// The plate current is zero below cut-off (D < 0) and beyond the supply (H < 0), never negative.
TEST(CModTriode2Module, PlateCurrentClipsAtZero)
{
	CTriodeHarness h(48000.0);
	configure(h, {});
	CModTriode2Module& m = h.module;
	struct Case
	{
		double x, a, b;
		bool zero;
	};
	for (const Case& c : {Case{10.0, 1.0, 1.0, true}, Case{5.0, 0.0, 0.0, true}, Case{0.0, 1.0, 500.0, true},
			 Case{0.0, 300.0, 300.0, true}, Case{-1.0, 1.0, 1.0, false}, Case{0.0, 1.4, 1.2, false}})
	{
		m.A = c.a;
		m.B = c.b;
		const double I = m.plateCurrent(c.x);
		EXPECT_EQ(I == 0.0, c.zero) << c.x << " " << c.a << " " << c.b;
		EXPECT_GE(I, 0.0);
	}
	// A strong positive drive cuts the stage off: the output is the states decaying, and finite.
	for (double v : h.run(std::vector<double>(4800, 50.0)))
		ASSERT_TRUE(std::isfinite(v));
}

// Polarity and level; a gain input of constant 1 leaves the one-input model; a tiny gain
// drives the supply modulation to its floor.
TEST(CModTriode2Module, OutputFactorAndGainInput)
{
	const std::vector<double> x = sine(0.5, 1000.0, 48000.0, 9600);
	CTriodeHarness plain(48000.0);
	configure(plain, {});
	const std::vector<double> reference = plain.run(x);
	EXPECT_GT(peak(reference, 4800), 0.01);

	CTriodeHarness scaled(48000.0);
	configure(scaled, {.outgain = 2.0, .outinv = true});
	const std::vector<double> inverted = scaled.run(x);
	for (std::size_t i = 0; i < x.size(); ++i)
		ASSERT_EQ(inverted[i], -2.0 * reference[i]) << i;

	CTriodeHarness gained(48000.0);
	configure(gained, {});
	std::vector<double> unity(x.size(), 1.0);
	const std::vector<double> withGain = runWithGain(gained, x, unity);
	for (std::size_t i = 0; i < x.size(); ++i)
		ASSERT_NEAR(withGain[i], reference[i], 1e-12) << i;
	EXPECT_EQ(gained.module.E2.s4, 1.0);

	// A moving gain against the model written out with the envelopes' general update.
	CTriodeHarness moving(48000.0);
	configure(moving, {});
	std::vector<double> g(x.size());
	for (std::size_t i = 0; i < g.size(); ++i)
		g[i] = 0.55 + 0.4 * std::sin(2.0 * std::numbers::pi * 3.0 * double(i) / 48000.0);
	const std::vector<double> modulated = runWithGain(moving, x, g);
	CTriodeHarness model(48000.0);
	configure(model, {});
	CModTriode2Module& r = model.module;
	for (std::size_t i = 0; i < x.size(); ++i)
	{
		const double mod = std::max(0.01, 1.0 + 190.0 * (g[i] - 1.0) * r.e1 / r.P);
		r.E2.updateInverse(mod);
		const double d2 = r.E2.mix();
		const double I = r.plateCurrent(x[i] * g[i]) * d2;
		const double b = r.B;
		r.A += r.k1 * (r.G1 * I - r.A);
		r.B += r.k2 * (I - r.G3 * r.C - r.B);
		r.C += r.k3 * (b - r.C);
		const double y = r.B - r.C;
		r.ps += r.kp * (y * y - r.ps);
		r.E1.updateNormal(std::pow(r.ps, 0.375));
		r.e1 = r.E1.mix();
		ASSERT_NEAR(modulated[i], y, 1e-9 * (1.0 + std::fabs(y))) << i;
	}
	EXPECT_LT(peak(modulated, 4800), peak(reference, 4800));

	CModTriode2Module& m = gained.module;
	m.reset();
	m.e1 = 10.0;
	const double a1 = m.E2.a1;
	m.stepWithGain(0.0, 1e-6);
	EXPECT_NEAR(m.E2.s1, 1.0 + (0.01 - 1.0) * a1, 1e-15);
}

// Settings without a finite search result fall back to rest at 0 and log once; a grid bias of 0
// stays finite; settings without a stable rest state pass the drive on instead of running away.
TEST(CModTriode2Module, SearchFailuresStayBounded)
{
	zem_test::CLogCapture log;
	const std::int32_t logsBefore = CModTriode2Module::searchFailureLogs();
	CTriodeHarness zeroPower(48000.0);
	configure(zeroPower, {.power = 0.0});
	EXPECT_FALSE(zeroPower.module.hasRestState());
	EXPECT_EQ(zeroPower.module.A0, 0.0);
	EXPECT_EQ(zeroPower.module.B0, 0.0);
	EXPECT_EQ(zeroPower.module.C0, 0.0);
	EXPECT_GT(CModTriode2Module::searchFailureLogs(), logsBefore);
	const std::vector<double> x = sine(0.5, 1000.0, 48000.0, 4800);
	EXPECT_EQ(zeroPower.run(x), x);
	zeroPower.update();
	const std::size_t expectedLines = logsBefore == 0 ? 1u : 0u;
	EXPECT_EQ(log.lines.size(), expectedLines);

	struct Case
	{
		const char* name;
		CTriodeSettings settings;
		int stable; // -1: either
	};
	// The runaway threshold is the upper rest point (an independent root solve), or the supply.
	CTriodeHarness hot(48000.0);
	configure(hot, kHotStage);
	EXPECT_NEAR(hot.module.runawayLimit, 32.407864500536284, 1e-6);
	CTriodeHarness plain(48000.0);
	configure(plain, {});
	EXPECT_EQ(plain.module.runawayLimit, 400.0);

	CTriodeSettings hotCloser = kHotStage;
	hotCloser.gbias = -4.0;
	for (const Case& c : {Case{"bias 0", {.gbias = 0.0}, -1}, Case{"hot stage at -4", hotCloser, 0},
			 Case{"hot stage at -5", kHotStage, 1}})
	{
		CTriodeHarness h(48000.0);
		configure(h, c.settings);
		if (c.stable >= 0)
		{
			EXPECT_EQ(h.module.hasRestState(), c.stable == 1) << c.name;
		}
		// Silence comes with unity gain in the compressor.
		std::vector<double> unity(48000, 1.0);
		EXPECT_LE(peak(runWithGain(h, std::vector<double>(48000, 0.0), unity)), 1e-9) << c.name;
		// A loud drive (+12 dBFS), at unity gain and at half gain, stays finite and below the
		// supply, and afterwards the stage comes back to rest instead of latching at a loud state.
		const std::vector<double> loud = sine(4.0, 100.0, 48000.0, 48000);
		const std::int64_t heldBefore = CModTriode2Module::heldStateSamples();
		for (double g : {1.0, 0.5})
		{
			std::vector<double> gain(loud.size(), g);
			const std::vector<double> y = runWithGain(h, loud, gain);
			for (double v : y)
				ASSERT_TRUE(std::isfinite(v)) << c.name;
			EXPECT_LT(peak(y), 2.0 * c.settings.power) << c.name;
			std::vector<double> after(96000, 0.0);
			std::vector<double> afterGain(after.size(), 1.0);
			EXPECT_LT(peak(runWithGain(h, after, afterGain), 48000), 1e-3) << c.name << " " << g;
		}
		// The grid conducts long before the hot stage's cathode could reach its unstable rest
		// point: nothing is held.
		if (c.stable == 1)
		{
			EXPECT_EQ(CModTriode2Module::heldStateSamples(), heldBefore) << c.name;
		}
		for (double v : h.run(loud))
			ASSERT_TRUE(std::isfinite(v)) << c.name;
	}
}

// A cathode state far past the stage's upper, unstable rest point is held below it at once (a
// drive no longer takes it there: the grid conducts first and the bounded plate current pulls the
// cathode back). Left alone, a stage past that point latched at a loud state for good (the hot
// stage then oscillated on its own, in silence too). Held, it shapes on without a silent sample
// under the drive and its cathode is back at rest within 50 ms of the drive's end, the output only
// what the intersection state still carries of the drive and dying away.
TEST(CModTriode2Module, ACathodePastItsUnstableRestPointIsHeldBelowIt)
{
	CTriodeSettings cleanAtMinus4;
	cleanAtMinus4.gbias = -4.0;
	const CTriodeSettings hotAtMinus5 = kHotStage;
	const CTriodeSettings fatAtMinus5{300.0, -5.0, 250.0, fromDb(3.0), 16000.0, 4.0, fromDb(-9.0)};
	struct Case
	{
		const char* name;
		CTriodeSettings settings;
	};
	constexpr double kRate = 48000.0;
	constexpr std::size_t kDriven = 12000;
	const std::size_t at50ms = static_cast<std::size_t>(0.05 * kRate);
	for (const Case& c : {Case{"hot stage", hotAtMinus5}, Case{"clean stage at -4", cleanAtMinus4},
			 Case{"fat stage with 3 dB cathode gain", fatAtMinus5}})
	{
		SCOPED_TRACE(c.name);
		CTriodeHarness h(kRate);
		configure(h, c.settings);
		CModTriode2Module& m = h.module;
		ASSERT_TRUE(m.hasRestState());
		ASSERT_LT(m.runawayLimit, m.P);
		const double ceiling = CModTriode2Module::kCathodeHoldShare * m.runawayLimit;
		const std::int64_t heldBefore = CModTriode2Module::heldStateSamples();
		m.A = 2.0 * m.runawayLimit;
		// 55 Hz at +18 dBFS.
		const std::vector<double> x = sine(8.0, 55.0, kRate, kDriven);
		double loudest = 0.0;
		for (std::size_t i = 1; i < x.size(); ++i)
		{
			const double y = m.step(x[i]);
			ASSERT_NE(y, 0.0) << i;
			ASSERT_LE(m.A, ceiling) << i;
			ASSERT_LE(std::fabs(m.B), m.P) << i;
			loudest = std::max(loudest, std::fabs(y));
		}
		EXPECT_GT(CModTriode2Module::heldStateSamples(), heldBefore);
		std::vector<double> after(kDriven);
		for (std::size_t i = 0; i < after.size(); ++i)
		{
			after[i] = m.step(0.0);
			if (i == at50ms)
			{
				EXPECT_NEAR(m.A, m.A0, 1e-3 * m.A0);
			}
		}
		EXPECT_LT(peak(after, at50ms), 0.2 * loudest);
		EXPECT_LT(std::fabs(after.back()), 0.1 * std::fabs(after[at50ms]));
	}
}

// A drive far past where the grid conducts (one grid bias beyond the rest) saturates the stage:
// the plate current goes no higher, so 28 dB more drive brings the output 2 dB more at most, with
// and without the compressor's gain. Unbounded, the power law swelled the peaks of one polarity
// until the supply held them: a pair of stages ran 35 dB over its dry level.
TEST(CModTriode2Module, ADriveFarPastGridConductionSaturates)
{
	CTriodeSettings biasZero;
	biasZero.gbias = 0.0;
	struct Case
	{
		const char* name;
		CTriodeSettings settings;
	};
	constexpr double kRate = 48000.0;
	for (const Case& c : {Case{"default stage", {}}, Case{"hot stage", kHotStage}, Case{"bias 0", biasZero}})
	{
		SCOPED_TRACE(c.name);
		double loudest[2][2] = {};
		for (int withGain = 0; withGain < 2; ++withGain)
			for (int loud = 0; loud < 2; ++loud)
			{
				CTriodeHarness h(kRate);
				configure(h, c.settings);
				// 100 Hz at +12 and +40 dBFS.
				const std::vector<double> x = sine(loud != 0 ? 100.0 : 4.0, 100.0, kRate, 4800);
				std::vector<double> unity(x.size(), 1.0);
				loudest[withGain][loud] = peak(withGain != 0 ? runWithGain(h, x, unity) : h.run(x));
			}
		for (int withGain = 0; withGain < 2; ++withGain)
		{
			EXPECT_GT(loudest[withGain][0], 0.0) << withGain;
			EXPECT_LE(loudest[withGain][1], fromDb(2.0) * loudest[withGain][0]) << withGain;
		}
	}
}

// Updates search with a fixed budget and process runs without heap calls.
// A relink to another rate (oversampling) is a first update of a stage that plays on: it keeps
// its states (voltages, the output power and the envelopes' gains) and goes on at the level it
// had, with the coefficients and the rest state of the new rate; a reset then starts it there.
TEST(CModTriode2Module, ARelinkToAnotherRateKeepsTheStatesAndAResetRestarts)
{
	CTriodeHarness h(48000.0);
	configure(h, {});
	std::vector<double> x = sine(2.0, 1000.0, 48000.0, 24000);
	std::vector<double> gain(x.size(), 0.05);
	const double before = peak(runWithGain(h, x, gain), 19200);
	struct
	{
		double A, B, C, A0, ps, e1, k1;
		zem::CAlphaEnvelope E1, E2;
	} const running{h.module.A, h.module.B, h.module.C, h.module.A0, h.module.ps, h.module.e1, h.module.k1, h.module.E1,
		h.module.E2};
	ASSERT_GT(std::fabs(running.A - running.A0), 1e-3);
	h.module.sampleRate = 192000.0;
	h.update(true);
	EXPECT_EQ(h.module.A, running.A);
	EXPECT_EQ(h.module.B, running.B);
	EXPECT_EQ(h.module.C, running.C);
	EXPECT_EQ(h.module.ps, running.ps);
	EXPECT_EQ(h.module.e1, running.e1);
	EXPECT_EQ(h.module.E1.s4, running.E1.s4);
	EXPECT_EQ(h.module.E2.s4, running.E2.s4);
	EXPECT_LT(h.module.k1, running.k1);
	// The first 20 ms at the new rate are no louder than the steady output before.
	std::vector<double> fast = sine(2.0, 1000.0, 192000.0, 3840);
	std::vector<double> fastGain(fast.size(), 0.05);
	EXPECT_LT(peak(runWithGain(h, fast, fastGain)), before * std::pow(10.0, 0.5 / 20.0));
	h.module.reset();
	EXPECT_EQ(h.module.A, h.module.A0);
	EXPECT_EQ(h.module.C, h.module.C0);
	EXPECT_EQ(h.module.e1, 0.0);
}

// Under deep gain reduction the stage's level loop stands near its edge: a relink to another rate
// (every one-pole's balance shifts a little) must not tip it into a swing of the supply state.
// A 1 kHz sine at the level and gain the compressor gives it at -40 dB and 20:1 (and deeper)
// settles for 3 s at one rate and plays on for 1 s at the other: no 10 ms window rises 1 dB over
// the steady output of the new rate.
TEST(CModTriode2Module, ARelinkToAnotherRateUnderDeepGainReductionLetsNoThumpThrough)
{
	struct Case
	{
		double from, to, gain;
	};
	for (const Case& c : {Case{48000.0, 192000.0, 0.02113}, Case{48000.0, 96000.0, 0.01}, Case{96000.0, 192000.0, 0.005},
			 Case{48000.0, 384000.0, 0.04}, Case{192000.0, 48000.0, 0.02113}})
	{
		CTriodeHarness h(c.from);
		configure(h, {});
		std::vector<double> x = sine(0.716, 1000.0, c.from, std::size_t(3.0 * c.from));
		std::vector<double> gain(x.size(), c.gain);
		runWithGain(h, x, gain);
		h.module.sampleRate = c.to;
		h.update(true);
		// The sine goes on in phase: 3 s hold whole periods.
		std::vector<double> after = sine(0.716, 1000.0, c.to, std::size_t(c.to));
		std::vector<double> afterGain(after.size(), c.gain);
		const std::vector<double> y = runWithGain(h, after, afterGain);
		const std::size_t window = std::size_t(c.to / 100.0);
		const double steady = peak(std::vector<double>(y.end() - std::ptrdiff_t(10 * window), y.end()));
		double loudest = 0.0;
		for (std::size_t start = 0; start + window <= y.size(); start += window)
			loudest = std::max(loudest, peak(std::vector<double>(y.begin() + std::ptrdiff_t(start),
												y.begin() + std::ptrdiff_t(start + window))));
		EXPECT_LT(20.0 * std::log10(loudest / steady), 1.0) << c.from << " -> " << c.to << " at gain " << c.gain;
	}
}

// A compressor's gain above 1 (a feedback envelope overshooting on a fast release) lets the
// output level raise the plate current, which raises the output level: the plate factor is held
// at its bound, so the stage stays finite and within a hundredth of the supply (unbounded, a gain
// of 2.75 ran it up to the supply). A gain that never exceeds 1 never
// reaches the bound.
TEST(CModTriode2Module, AGainAboveOneHoldsThePlateFactorAtItsBound)
{
	struct Case
	{
		double gain;
		bool isBound;
	};
	for (const Case& c : {Case{2.75, true}, Case{1.5, true}, Case{1.0, false}, Case{0.05, false}})
	{
		CTriodeHarness h(48000.0);
		configure(h, {});
		const std::int64_t boundBefore = CModTriode2Module::loopBoundSamples();
		const std::int64_t heldBefore = CModTriode2Module::heldStateSamples();
		std::vector<double> x = sine(0.716, 1000.0, 48000.0, 24000);
		std::vector<double> gain(x.size(), c.gain);
		const std::vector<double> y = runWithGain(h, x, gain);
		for (double v : y)
			ASSERT_TRUE(std::isfinite(v)) << c.gain;
		EXPECT_LT(peak(y), 0.01 * h.module.P) << c.gain;
		EXPECT_EQ(CModTriode2Module::heldStateSamples(), heldBefore) << c.gain;
		EXPECT_EQ(CModTriode2Module::loopBoundSamples() > boundBefore, c.isBound) << c.gain;
	}
}

TEST(CModTriode2Module, NoHeapCallsWhileRunning)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "allocation hook not built in";
	CTriodeHarness h(48000.0);
	configure(h, {});
	std::vector<double> x = sine(0.5, 440.0, 48000.0, 512);
	std::vector<double> gain(512, 0.7);
	zem::CAudioChannelSource second;
	second.buffer = gain.data();
	h.module.secondInput = &second;
	h.runBlock(x.data(), 512);
	zem::CAudioBufferCache::release(h.module.outputs[0].buffer);
	zem_test::CAllocationScope scope;
	for (int block = 0; block < 200; ++block)
	{
		if (block % 20 == 0)
		{
			h.module.params[CModTriode2Module::kKeyPower].changed = 1;
			h.module.updateParams();
		}
		h.runBlock(x.data(), 512);
		zem::CAudioBufferCache::release(h.module.outputs[0].buffer);
		h.module.outputs[0].buffer = nullptr;
	}
	EXPECT_EQ(scope.counts().heapCalls, 0u);
	h.module.secondInput = nullptr;
}

// Every corner of the parameters' ranges, at a low and a high rate, with a loud drive and a
// moving gain: every sample finite and below the supply bound (at the highest intersection gain
// and corner the loop of the supply and intersection states grows without bound unless the supply
// state is held within the supply).
TEST(CModTriode2Module, RangeCornersStayFinite)
{
	const double powers[] = {50.0, 600.0};
	const double biases[] = {-5.0, 20.0};
	const double freqs[] = {1.0, 22000.0};
	const double gains[] = {fromDb(-60.0), fromDb(60.0)};
	const std::vector<double> x = sine(2.0, 220.0, 44100.0, 4096);
	for (double rate : {44100.0, 192000.0})
		for (int corner = 0; corner < 64; ++corner)
		{
			const auto pick = [corner](const double (&two)[2], int bit) { return two[(corner >> bit) & 1]; };
			const CTriodeSettings s{pick(powers, 0), pick(biases, 1), pick(freqs, 2), pick(gains, 3), pick(freqs, 4),
				pick(freqs, 5), gains[1 - ((corner >> 3) & 1)], fromDb(96.0), true};
			CTriodeHarness h(rate);
			configure(h, s);
			std::vector<double> g(x.size());
			for (std::size_t i = 0; i < g.size(); ++i)
				g[i] = 0.05 + 0.95 * double(i % 1024) / 1024.0;
			for (const std::vector<double>& y : {h.run(x), runWithGain(h, x, g)})
				for (double v : y)
					ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 2.0 * s.power * s.outgain) << rate << " " << corner;
		}
}

} // namespace
} // namespace ZEM_UNITY_ID
