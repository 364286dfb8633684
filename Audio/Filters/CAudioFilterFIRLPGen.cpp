/*
 * Designs a low-pass as a windowed sinc and stores its taps in one new stage. generate looks up
 * three values, prepare fills an FIRDesign from them, and firWindowedSinc writes the taps from the
 * centre outwards. The record carries running state, two oscillators and a count of window calls,
 * so it serves one pass after each prepare.
 */
#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CBucketTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zem {

namespace {

constexpr double kOneOverPi = 0.3183098861837907;

// One step of sin(n w) = 2 cos(w) sin((n - 1) w) - sin((n - 2) w); from the start state set in
// prepare, n steps give sin(n w) with no sin call per tap.
void advance(double* oscillator)
{
	const double next = oscillator[2] * oscillator[0] - oscillator[1];
	oscillator[1] = oscillator[0];
	oscillator[0] = next;
}

} // namespace

double CAudioFilterFIRLPGen::besselI0(double x)
{
	const double ax = std::fabs(x);
	if (ax < 3.75)
	{
		double t = x * 0.26666666666666666;
		t *= t;
		return 1.0
			+ t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
	}
	const double t = 3.75 / ax;
	return std::exp(ax) / std::sqrt(ax)
		* (0.39894228
			+ t * (0.01328592
				+ t * (0.00225319
					+ t * (-0.00157565
						+ t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

double CAudioFilterFIRLPGen::kaiserWindow(FIRDesign& d)
{
	const double x = d.calls / d.E + d.offset;
	++d.calls;
	const double inside = 1.0 - x * x;
	if (inside < 0.0)
		return 0.0;
	return besselI0(d.beta * std::sqrt(inside)) / d.i0Beta;
}

bool CAudioFilterFIRLPGen::prepare(FIRDesign& d, double length, double freq, double beta, double sampleRate)
{
	d = FIRDesign{};
	d.E = sampleRate * sampleRate * 0.125 * length / freq;
	// The negated range test also rejects NaN, and it must precede the cast, which is undefined
	// outside the int32 range. At 48000 Hz, length 0.001 and freq 1000 give E = 288, H = 288 and N
	// = 577.
	if (!(d.E >= 0.0 && d.E < kMaxHalfLength))
		return false;
	d.H = static_cast<std::int32_t>(std::floor(d.E));
	d.N = 2 * d.H + 1;
	d.w2 = freq * (2.0 * std::numbers::pi) / sampleRate;
	d.w1 = 0.0;
	d.upper[0] = 0.0;
	d.upper[1] = -std::sin(d.w2);
	d.upper[2] = 2.0 * std::cos(d.w2);
	d.lower[0] = 0.0;
	d.lower[1] = -0.0;
	d.lower[2] = 2.0;
	d.exponent = -1.0;
	// The upper limit keeps exp in besselI0 finite; a double overflows past about exp(709).
	d.beta = std::max(std::min(beta, 350.0), 1.0);
	d.i0Beta = besselI0(d.beta);
	d.calls = 0;
	d.offset = 0.0;
	return true;
}

void CAudioFilterFIRLPGen::firWindowedSinc(FIRDesign& d, double* taps)
{
	auto window = [&d] {
		const double v = kaiserWindow(d);
		return d.exponent >= 0.0 ? std::copysign(std::pow(std::fabs(v), d.exponent), v) : v;
	};
	advance(d.upper);
	advance(d.lower);
	// The centre tap is the limit of sin(k w) / (pi k) at k = 0, which is w / pi.
	taps[d.H] = (d.w2 - d.w1) * kOneOverPi * window();
	for (std::int32_t k = 1; k <= d.H; ++k)
	{
		// Taken before the advance, while the oscillators still hold the sines for this k.
		const double difference = d.upper[0] - d.lower[0];
		advance(d.upper);
		advance(d.lower);
		const double tap = difference * kOneOverPi * window() / k;
		taps[d.H + k] = tap;
		taps[d.H - k] = tap;
	}
}

void CAudioFilterFIRLPGen::generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
	double sampleRate) const
{
	double length = 0.0;
	double freq = 0.0;
	double beta = 0.0;
	if (!findValue(params, "length", length) || !findValue(params, "freq", freq) || !findValue(params, "beta", beta))
		return;
	FIRDesign d;
	if (!prepare(d, length, freq, beta, sampleRate))
		return;
	CAudioFilterStage* stage = out.appendStage();
	if (context != nullptr)
	{
		stage->packed = static_cast<double*>(context->getRow(0)->acquire(static_cast<std::size_t>(d.N) * sizeof(double)));
		stage->packedCount = d.N;
		firWindowedSinc(d, stage->packed);
	}
	else
	{
		stage->coeffA.setCount(d.N);
		firWindowedSinc(d, stage->coeffA.begin());
	}
	out.latency += d.H;
}

} // namespace zem
