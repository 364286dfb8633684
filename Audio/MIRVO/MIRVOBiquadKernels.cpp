/*
 * Runs second-order filter stages that fade to new coefficients over a glide instead of switching
 * at once. MIRVO_fltbiqi must come first, as it clears the state and sets the glide length;
 * MIRVO_fltbiqu then hands in new coefficients. The process kernels differ only in the Shape that
 * forms the output, and each gives runGlidingKernel two loops: runGlide for the s.n samples left
 * of a fade, and runPlain for settled coefficients.
 */
#include "Audio/MIRVO/MIRVOBiquadState.h"
#include "Audio/MIRVO/MIRVOKernels.h"

#include <algorithm>

namespace zem {

namespace {

constexpr double kBiquadGlideSeconds = 0.025;

// The output of each shape from the direct-form II memory w (now), w1, w2.
struct CommonShape
{
	static double output(const double* b, double w, double w1, double w2) { return b[0] * w + b[1] * w1 + b[2] * w2; }
};
// Reads b[0] alone, so it matches CommonShape only for b1 = 2 b0 and b2 = b0. Blending two such
// sets keeps that relation, which is why a shape also works on the mixed coefficients of a glide.
struct LowPassShape
{
	static double output(const double* b, double w, double w1, double w2) { return b[0] * (w + 2.0 * w1 + w2); }
};
struct HighPassShape
{
	static double output(const double* b, double w, double w1, double w2) { return b[0] * (w - 2.0 * w1 + w2); }
};
struct BandPassShape
{
	static double output(const double* b, double w, double, double w2) { return b[0] * (w - w2); }
};
struct NotchShape
{
	static double output(const double* b, double w, double w1, double w2) { return b[0] * (w + w2) + b[1] * w1; }
};

// Active coefficients as five doubles b0, b1, b2, A1, A2.
double* active(MIRVOBiquadState& s)
{
	return &s.b0;
}

// Takes b0, b1, b2, a1, a2 and flips the sign of the last two, so the recursions only add: a1 =
// -1.6 is stored as A1 = 1.6.
void storeNegated(double* to, const double* c)
{
	to[0] = c[0];
	to[1] = c[1];
	to[2] = c[2];
	to[3] = -c[3];
	to[4] = -c[4];
}

void startGlide(MIRVOBiquadState& s)
{
	s.ramp.start(s.length);
	s.n = s.length;
	// The outgoing filter goes on from the same history as the incoming one; from here the two
	// memories drift apart, because each is fed by its own coefficients.
	s.m1 = s.w1;
	s.m2 = s.w2;
}

// The target becomes active; a waiting set starts the next glide at once.
void endGlide(MIRVOBiquadState& s)
{
	// w1 and w2 stay as they are, since they already belong to the incoming filter; m1 and m2 are
	// not read again until startGlide refills them.
	std::copy(s.target, s.target + 5, active(s));
	if (s.hasPending == 0)
		return;
	s.hasPending = 0;
	std::copy(s.pending, s.pending + 5, s.target);
	startGlide(s);
}

template <typename Shape>
std::int32_t runPlain(MIRVOBiquadState& s, const double* in, double* out, std::int32_t count)
{
	const double b[3] = {s.b0, s.b1, s.b2};
	const double A1 = s.A1;
	const double A2 = s.A2;
	double w1 = s.w1;
	double w2 = s.w2;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double w = in[i] + A1 * w1 + A2 * w2;
		out[i] = Shape::output(b, w, w1, w2);
		w2 = w1;
		w1 = w;
	}
	s.w1 = w1;
	s.w2 = w2;
	return count;
}

// Up to `count` samples of the running glide; returns how many it ran.
template <typename Shape>
std::int32_t runGlide(MIRVOBiquadState& s, const double* in, double* out, std::int32_t count)
{
	// With 512 samples asked and 300 left in the glide, this runs 300 and returns 300, leaving the
	// other 212 to the caller.
	const std::int32_t run = std::min(count, s.n);
	const double* from = active(s);
	for (std::int32_t i = 0; i < run; ++i)
	{
		const double x = in[i];
		const double A = s.ramp.outgoing();
		const double B = s.ramp.incoming();
		const double u = x + from[3] * s.m1 + from[4] * s.m2;
		const double yOld = Shape::output(from, u, s.m1, s.m2);
		double mixed[5];
		// The new filter does not start at its target: its coefficients move there with the same
		// weights that fade the outputs below. With A = 0.75 and B = 0.25, a b0 going from 1 to 2
		// is 1.25 here.
		for (int k = 0; k < 5; ++k)
			mixed[k] = A * from[k] + B * s.target[k];
		const double w = x + mixed[3] * s.w1 + mixed[4] * s.w2;
		const double yMix = Shape::output(mixed, w, s.w1, s.w2);
		out[i] = A * yOld + B * yMix;
		s.m2 = s.m1;
		s.m1 = u;
		s.w2 = s.w1;
		s.w1 = w;
		s.ramp.advance();
	}
	s.n -= run;
	// Only after the loop, because endGlide overwrites the active coefficients that `from` points
	// to and may set s.n again for a waiting set.
	if (s.n == 0)
		endGlide(s);
	return run;
}

template <typename Shape>
void processBiquad(MIRVOKernelFrame* frame)
{
	runGlidingKernel<MIRVOBiquadState>(frame, &runGlide<Shape>, &runPlain<Shape>);
}

} // namespace

void MIRVO_fltbiqi(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<MIRVOBiquadState*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	// Clears everything, s.length included, so the length has to be set after this. With s.n at 0
	// no glide is running.
	s = MIRVOBiquadState{};
	storeNegated(active(s), c);
	std::copy(active(s), active(s) + 5, s.target);
	s.length = rampLength(frame->rateOrScalar, kBiquadGlideSeconds);
}

void MIRVO_fltbiqu(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<MIRVOBiquadState*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	// Moving the target in mid-glide would make the mixed coefficients jump, so the new set waits
	// for endGlide. Of three updates in quick succession, the first glides, the second is dropped
	// and the third follows.
	if (s.n != 0)
	{
		// A later update while gliding replaces the waiting set.
		storeNegated(s.pending, c);
		s.hasPending = 1;
		return;
	}
	storeNegated(s.target, c);
	startGlide(s);
}

void MIRVO_fltbiqcommon(MIRVOKernelFrame* frame)
{
	processBiquad<CommonShape>(frame);
}

void MIRVO_fltbiqlp(MIRVOKernelFrame* frame)
{
	processBiquad<LowPassShape>(frame);
}

void MIRVO_fltbiqhp(MIRVOKernelFrame* frame)
{
	processBiquad<HighPassShape>(frame);
}

void MIRVO_fltbiqbp(MIRVOKernelFrame* frame)
{
	processBiquad<BandPassShape>(frame);
}

void MIRVO_fltbiqnotch(MIRVOKernelFrame* frame)
{
	processBiquad<NotchShape>(frame);
}

} // namespace zem
