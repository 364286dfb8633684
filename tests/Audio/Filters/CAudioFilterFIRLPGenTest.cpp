/*
 * Checks the design of windowed FIR low-pass filters by measuring the taps that come out. A shared
 * generator turns length, cutoff and beta into a chain with one stage per design, whose taps are
 * read back and summed into a frequency response. Tap count, latency, centre tap, unit gain at
 * zero frequency and stop-band level are compared with known figures. The window's bounds and the
 * inputs that yield no filter are covered as well.
 */
#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include "Audio/CBucketTable.h"
#include "support/FilterGenSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;

namespace {

// Taps sit in the packed buffer when the stage has one and in coeffA otherwise. Only the first
// stage is read, so the chain must not be empty.
std::vector<double> taps(const CAudioFilterChain& chain)
{
	const CAudioFilterStage& stage = *chain.stages[0];
	if (stage.packed != nullptr)
		return std::vector<double>(stage.packed, stage.packed + stage.packedCount);
	return std::vector<double>(stage.coeffA.begin(), stage.coeffA.end());
}

// Sums the taps against a rotating phasor, which is the Fourier transform at one frequency. f is
// in cycles per sample, so 0.5 is half the sample rate.
double decibelsAt(const std::vector<double>& h, double f)
{
	std::complex<double> sum = 0.0;
	for (std::size_t k = 0; k < h.size(); ++k)
		sum += h[k] * std::polar(1.0, -2.0 * std::numbers::pi * f * double(k));
	return 20.0 * std::log10(std::abs(sum));
}

// The worst response from `from` (cycles per sample) up to half the rate.
double stopBand(const std::vector<double>& h, double from)
{
	double worst = -1000.0;
	// Ripples in the response are about 1 / h.size() wide, so a quarter of that as the step lands
	// close to each peak.
	for (double f = from; f <= 0.5; f += 0.25 / double(h.size()))
		worst = std::max(worst, decibelsAt(h, f));
	return worst;
}

} // namespace

TEST(CAudioFilterFIRLPGen, ResamplerDesigns)
{
	zem_test::CConverterTree tree;
	const CAudioFilterGen* gen = zem_test::sharedGenerator(tree, "firlp");
	struct Case
	{
		double length;
		double freq;
		double beta;
		std::int32_t H;
		double centre;
		double stopFrom;
		double stopDb;
	};
	// The centre tap is twice the cutoff over the rate, for example 2 * 10980 / 44100 = 0.497959.
	// The stop band is measured from 1.2 times the cutoff. The short third design has too few taps
	// for a steep edge, so it is held to -49 dB only.
	for (const Case& c : {Case{0.015, 11025.0, 18.0, 330, 0.5, 1.2 * 0.25, -184.0},
			 Case{0.024, 10980.0, 18.0, 531, 0.497959184, 1.2 * 10980.0 / 44100.0, -191.0},
			 Case{0.0016, 12000.0, 18.4, 32, 0.544217687, 1.2 * 12000.0 / 44100.0, -49.0}})
	{
		const auto chain = zem_test::design(gen, CFilterValues({{"length", c.length}, {"freq", c.freq}, {"beta", c.beta}}), 44100.0);
		ASSERT_EQ(chain->stageCount(), 1);
		EXPECT_EQ(chain->latency, c.H);
		EXPECT_EQ(chain->stages[0]->kernelSet, nullptr);
		EXPECT_TRUE(chain->stages[0]->coeffB.isEmpty());
		const std::vector<double> h = taps(*chain);
		// H taps on either side of the centre make 2 * H + 1, and the symmetric filter delays the
		// signal by H samples.
		ASSERT_EQ(h.size(), static_cast<std::size_t>(2 * c.H + 1));
		EXPECT_NEAR(h[static_cast<std::size_t>(c.H)], c.centre, 1e-9);
		double sum = 0.0;
		for (double v : h)
			sum += v;
		EXPECT_NEAR(sum, 1.0, 1e-9) << c.H;
		EXPECT_LE(stopBand(h, c.stopFrom), c.stopDb) << c.H;
	}
	const auto quarter = zem_test::design(gen, CFilterValues({{"length", 0.015}, {"freq", 11025.0}, {"beta", 18.0}}), 44100.0);
	const std::vector<double> h = taps(*quarter);
	EXPECT_EQ(h[330], 0.5);
	// With the cutoff at a quarter of the rate the sinc is zero at even distances from the centre,
	// so what remains there may only be rounding error.
	for (std::size_t k = 2; k <= 330; k += 2)
		ASSERT_LE(std::fabs(h[330 + k]), 2e-17) << k;
	// At the cutoff the amplitude is one half, and 20 * log10(0.5) is -6.02 dB.
	EXPECT_NEAR(decibelsAt(h, 0.25), -6.02, 0.005);
}

TEST(CAudioFilterFIRLPGen, WindowBoundsAndDegenerateSpans)
{
	CAudioFilterFIRLPGen::FIRDesign clamped;
	CAudioFilterFIRLPGen::FIRDesign limit;
	ASSERT_TRUE(CAudioFilterFIRLPGen::prepare(clamped, 0.01, 10000.0, 400.0, 44100.0));
	ASSERT_TRUE(CAudioFilterFIRLPGen::prepare(limit, 0.01, 10000.0, 350.0, 44100.0));
	// A beta of 400 gives the same window scale as 350, so larger values are held at that limit;
	// the next check shows 0.5 raised to 1.
	EXPECT_EQ(clamped.i0Beta, limit.i0Beta);
	ASSERT_TRUE(CAudioFilterFIRLPGen::prepare(clamped, 0.01, 10000.0, 0.5, 44100.0));
	EXPECT_EQ(clamped.beta, 1.0);
	EXPECT_NEAR(CAudioFilterFIRLPGen::besselI0(0.0), 1.0, 1e-15);
	EXPECT_NEAR(CAudioFilterFIRLPGen::besselI0(1.0), 1.2660658777520082, 1e-7);
	EXPECT_NEAR(CAudioFilterFIRLPGen::besselI0(10.0), 2815.716628466254, 2815.7 * 1e-7);

	zem_test::CConverterTree tree;
	const CAudioFilterGen* gen = zem_test::sharedGenerator(tree, "firlp");
	// A tiny span: one tap w2 / pi.
	const auto one = zem_test::design(gen, CFilterValues({{"length", 1e-9}, {"freq", 11025.0}, {"beta", 18.0}}), 44100.0);
	ASSERT_EQ(taps(*one).size(), 1u);
	// The value is 2 * 11025 / 44100 = 0.5. A lone tap is not scaled to a sum of 1, and it adds no
	// delay.
	EXPECT_NEAR(taps(*one)[0], 0.5, 1e-15);
	EXPECT_EQ(one->latency, 0);
	// With a kernel context the taps come in the packed buffer; two designs add both half-lengths.
	CBucketTable context;
	CAudioFilterChain chain;
	const CFilterValues values({{"length", 0.015}, {"freq", 11025.0}, {"beta", 18.0}});
	gen->generate(chain, values.params(), &context, 44100.0);
	// The generator appends to the chain instead of resetting it, so the latency is 330 + 330 =
	// 660.
	gen->generate(chain, values.params(), &context, 44100.0);
	EXPECT_EQ(chain.latency, 660);
	EXPECT_NE(chain.stages[0]->packed, nullptr);
	EXPECT_EQ(chain.stages[0]->packedCount, 661);
	// Missing values, a zero or non-finite cutoff: nothing.
	for (const CFilterValues& bad : {CFilterValues({{"length", 0.015}, {"freq", 11025.0}}),
			 CFilterValues({{"length", 0.015}, {"freq", 0.0}, {"beta", 18.0}}),
			 CFilterValues({{"length", NAN}, {"freq", 100.0}, {"beta", 18.0}})})
		EXPECT_EQ(zem_test::design(gen, bad, 44100.0)->stageCount(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
