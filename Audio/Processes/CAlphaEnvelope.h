#pragma once

#include <cstdint>

namespace zem {

// Attack/release smoothing of a gain signal: four one-pole stages in series whose corners are
// 8, 4, 2 and 1 times 1/(attack or release time). Each stage chooses attack or release per
// sample from the direction of its input, with a rate factor R = max(m0 + m1 q, min-rate) that
// depends on how far the input lies from the stage (the "Fast", "Normal" and "Slow" modes). The
// output mixes the stages by the punch weights. In feedback mode the cascade runs on the input
// divided by the previous output; a gain (inverse) output there never goes above 1, where the
// loop would otherwise overshoot at a rise of its input far faster than its attack. A plain
// record: the gain-reduction envelope and the triode stage each keep their own. Audio thread.
struct CAlphaEnvelope
{
	enum : std::int32_t
	{
		kModeFast = 0,
		kModeNormal = 1,
		kModeSlow = 2,
	};
	static constexpr double kTiny = 1e-15;

	using OneInputKernel = void (*)(CAlphaEnvelope& env, const double* x, double* out, std::int32_t count);
	using TwoInputKernel = void (*)(CAlphaEnvelope& env, const double* x, const double* y, double* out,
		std::int32_t count);

	// How the one-input kernels without feedback run: sample by sample, on AVX2 lanes, or on the
	// same lanes with AVX-512 mask registers. The two lane forms give the same values.
	enum LaneForm : std::int32_t
	{
		kLanesNone = 0,
		kLanesAvx2 = 1,
		kLanesAvx512 = 2,
	};

	// Coefficients, rate weights, punch weights and kernels from the settings below; the kernels
	// in the widest lane form.
	void setup(double sampleRate);
	// The widest form this processor runs; fixed at load time.
	static LaneForm widestLaneForm();
	// After setup: the one-input kernel in `form`, which is no wider than widestLaneForm().
	void useLaneForm(LaneForm form);
	// Stages and output state back to their resting value: 1 for a gain (inverse), else 0.
	void resetStates();
	// Running states carried into or out of feedback mode, where the stages and the output state
	// settle at the square root of the value they stand for without it: the output goes on where
	// it was instead of jumping to the square or the square root of the gain in force.
	void carryStatesIntoFeedback(bool isFeedback);
	// The gain the states stand for times `factor` (> 0), none of it above 1: in feedback mode the
	// stages and the output state hold square roots and take the factor's root.
	void rescaleGains(double factor);
	// One sample through the four stages.
	void updateInverse(double x);
	void updateNormal(double x);
	// The main input x with a side input y that holds stage 1's release while it lies below it.
	void updateTwoInput(double x, double y);
	// (J s1 + F s2 + E s3 + s4) × norm.
	double mix() const { return (J * s1 + F * s2 + E * s3 + s4) * norm; }

	bool isSetUp = false;
	double attack = 0.01;
	double release = 0.25;
	std::int32_t attackMode = kModeNormal;
	std::int32_t releaseMode = kModeNormal;
	bool inverse = true;
	double minRate = 0.2;
	double punch = 1.0;
	bool feedback = false;
	OneInputKernel oneInputKernel = nullptr;
	TwoInputKernel twoInputKernel = nullptr;
	double s1 = 0.0;
	double s2 = 0.0;
	double s3 = 0.0;
	double s4 = 0.0;
	double a1 = 0.0, r1 = 0.0;
	double a2 = 0.0, r2 = 0.0;
	double a3 = 0.0, r3 = 0.0;
	double a4 = 0.0, r4 = 0.0;
	double J = 0.0;
	double F = 0.0;
	double E = 0.0;
	double norm = 1.0;
	// The last mixed value.
	double p = 0.0;
	double am0 = 0.0, am1 = 1.0;
	double rm0 = 0.0, rm1 = 1.0;
};

} // namespace zem
