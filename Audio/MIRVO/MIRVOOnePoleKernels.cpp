/*
 * Runs one-pole filters over blocks of doubles and glides to new factors when the coefficients
 * change. Init clears the state and makes current and target factors equal; update starts a glide
 * or, while one is running, leaves its values as pending. The process kernels share one template
 * path that runs the glide first and the plain loop for the rest of a block. The state carries z
 * and the glide position from block to block, so init has to come first.
 */
#include "Audio/MIRVO/MIRVOOnePoleState.h"
#include "Audio/MIRVO/MIRVOKernels.h"

#include <algorithm>

namespace zem {

namespace {

constexpr double kOnePoleGlideSeconds = 0.015;

enum class OnePoleShape
{
	LowPass,
	HighPass,
	ScaledHighPass,
};

template <OnePoleShape Shape>
inline double onePoleOutput(double x, double z, double g)
{
	if constexpr (Shape == OnePoleShape::LowPass)
		return z;
	else if constexpr (Shape == OnePoleShape::HighPass)
		return x - z;
	else
		return g * (x - z);
}

void startGlide(MIRVOOnePoleState& s)
{
	s.ramp.start(s.length);
	s.n = s.length;
}

// Copies g only for the shape whose output reads it. Pending values start a new glide from the
// factors just reached, so several updates during one glide collapse into the last.
template <OnePoleShape Shape>
void endGlide(MIRVOOnePoleState& s)
{
	s.k = s.targetK;
	if constexpr (Shape == OnePoleShape::ScaledHighPass)
		s.g = s.targetG;
	if (s.hasPending == 0)
		return;
	s.hasPending = 0;
	s.targetK = s.pendingK;
	s.targetG = s.pendingG;
	startGlide(s);
}

template <OnePoleShape Shape>
std::int32_t runPlain(MIRVOOnePoleState& s, const double* in, double* out, std::int32_t count)
{
	const double k = s.k;
	const double g = s.g;
	double z = s.z;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double x = in[i];
		z = z + k * (x - z);
		out[i] = onePoleOutput<Shape>(x, z, g);
	}
	s.z = z;
	return count;
}

template <OnePoleShape Shape>
std::int32_t runGlide(MIRVOOnePoleState& s, const double* in, double* out, std::int32_t count)
{
	// At 48000 Hz a glide lasts 720 samples: a block of 512 leaves 208 in s.n for the next.
	const std::int32_t run = std::min(count, s.n);
	double z = s.z;
	for (std::int32_t i = 0; i < run; ++i)
	{
		const double x = in[i];
		const double A = s.ramp.outgoing();
		const double B = s.ramp.incoming();
		// A + B is 1, and the first sample has A = 1, B = 0, so k starts exactly at s.k.
		const double k = A * s.k + B * s.targetK;
		const double g = A * s.g + B * s.targetG;
		z = z + k * (x - z);
		out[i] = onePoleOutput<Shape>(x, z, g);
		s.ramp.advance();
	}
	s.z = z;
	s.n -= run;
	if (s.n == 0)
		endGlide<Shape>(s);
	return run;
}

template <OnePoleShape Shape>
void processOnePole(MIRVOKernelFrame* frame)
{
	runGlidingKernel<MIRVOOnePoleState>(frame, &runGlide<Shape>, &runPlain<Shape>);
}

} // namespace

void MIRVO_fltlphp1i(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<MIRVOOnePoleState*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	s = MIRVOOnePoleState{};
	s.k = 1.0 + c[2];
	s.g = c[1] / c[2];
	s.targetK = s.k;
	s.targetG = s.g;
	s.length = rampLength(frame->rateOrScalar, kOnePoleGlideSeconds);
}

void MIRVO_fltlphp1u(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<MIRVOOnePoleState*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	const double k = 1.0 + c[2];
	const double g = c[1] / c[2];
	// Restarting the ramp here would make the factors jump from their present blend back to s.k.
	if (s.n != 0)
	{
		s.pendingK = k;
		s.pendingG = g;
		s.hasPending = 1;
		return;
	}
	s.targetK = k;
	s.targetG = g;
	startGlide(s);
}

void MIRVO_fltlp1(MIRVOKernelFrame* frame)
{
	processOnePole<OnePoleShape::LowPass>(frame);
}

void MIRVO_flthp1(MIRVOKernelFrame* frame)
{
	processOnePole<OnePoleShape::HighPass>(frame);
}

void MIRVO_flthp1g(MIRVOKernelFrame* frame)
{
	processOnePole<OnePoleShape::ScaledHighPass>(frame);
}

} // namespace zem
