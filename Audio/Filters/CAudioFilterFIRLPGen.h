#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zem {

// "audio:fltgen-firlp": a linear-phase FIR low-pass, a sinc cut off at "freq" (Hz) under a
// Kaiser window of shape "beta", half as many taps each side as E = fs² · 0.125 · "length" (s) /
// "freq". Adds its half-length H = floor(E) to the chain's latency. Its one stage has no kernels;
// with a kernel context the taps go into the stage's packed buffer (row 0 of the context) so
// that designing on the audio thread takes nothing from the system heap, else into coeffA.
class CAudioFilterFIRLPGen : public CAudioFilterGen
{
public:
	// Half-lengths beyond this (2^20 taps each side) design nothing.
	static constexpr double kMaxHalfLength = 1048576.0;

	// The working record of one design.
	struct FIRDesign
	{
		double E = 0.0;
		std::int32_t H = 0;
		std::int32_t N = 1;
		double w1 = 0.0;
		double w2 = 0.0;
		// Sine oscillators of the band edges: value, previous value, 2 cos(edge).
		double upper[3] = {};
		double lower[3] = {};
		double exponent = -1.0;
		std::int32_t calls = 0;
		double beta = 1.0;
		double i0Beta = 1.0;
		double offset = 0.0;
	};

	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const override;

	// The design record for a span, cutoff and window shape (beta clamped to 1 … 350); false
	// when the span is not a finite half-length within kMaxHalfLength.
	static bool prepare(FIRDesign& d, double length, double freq, double beta, double sampleRate);
	// The N taps around the centre H.
	static void firWindowedSinc(FIRDesign& d, double* taps);
	// The window for the next tap (centre first), counting its calls.
	static double kaiserWindow(FIRDesign& d);
	// Abramowitz and Stegun 9.8.1 and 9.8.2.
	static double besselI0(double x);
};

} // namespace zem
