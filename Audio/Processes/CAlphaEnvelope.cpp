#include "Audio/Processes/CAlphaEnvelope.h"

#include <cmath>
#include <numbers>

namespace zem {

namespace {

constexpr double kStageFactors[4] = {0.125, 0.25, 0.5, 1.0};

// The one-pole smoothing factor whose -3 dB point lies at the angle whose cosine is c.
double smoothingFactor(double c)
{
	return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

// Rate weights (m0, m1) of a mode and the factor by which it scales the times' corners.
void modeWeights(std::int32_t mode, double& m0, double& m1, double& k)
{
	if (mode == CAlphaEnvelope::kModeFast)
	{
		m0 = 1.0;
		m1 = 0.0;
	}
	else if (mode == CAlphaEnvelope::kModeNormal)
	{
		m0 = 0.0;
		m1 = 1.0;
	}
	else
	{
		m0 = 1.0;
		m1 = -1.0;
		k *= 0.5;
	}
}

// A punch weight between table entries `from` and `to`, u of the way: half-cosine steps.
double punchStep(double from, double to, double u)
{
	if (from == to)
		return from;
	const double half = 0.5 * std::cos(std::numbers::pi * u);
	return to < from ? 0.5 + half : 0.5 - half;
}

inline double rate(double m0, double m1, double q, double minRate)
{
	const double r = m0 + m1 * q;
	return r < minRate ? minRate : r;
}

// One stage of the inverse update: attack while the input does not exceed the stage.
inline void inverseStage(const CAlphaEnvelope& env, double& s, double x, double an, double rn)
{
	if (x <= s)
		s = s + rate(env.am0, env.am1, x / (s + CAlphaEnvelope::kTiny), env.minRate) * (x - s) * an;
	else
		s = s + rate(env.rm0, env.rm1, s / x, env.minRate) * (x - s) * rn;
}

// One stage of the normal update: attack while the input is not below the stage.
inline void normalStage(const CAlphaEnvelope& env, double& s, double x, double an, double rn)
{
	if (x >= s)
		s = s + rate(env.am0, env.am1, s / (x + CAlphaEnvelope::kTiny), env.minRate) * (x - s) * an;
	else
		s = s + rate(env.rm0, env.rm1, x / s, env.minRate) * (x - s) * rn;
}

// The four stages of each update, inlined into the block loops below.
inline void inverseStages(CAlphaEnvelope& env, double x)
{
	inverseStage(env, env.s1, x, env.a1, env.r1);
	inverseStage(env, env.s2, env.s1, env.a2, env.r2);
	inverseStage(env, env.s3, env.s2, env.a3, env.r3);
	inverseStage(env, env.s4, env.s3, env.a4, env.r4);
}

inline void normalStages(CAlphaEnvelope& env, double x)
{
	normalStage(env, env.s1, x, env.a1, env.r1);
	normalStage(env, env.s2, env.s1, env.a2, env.r2);
	normalStage(env, env.s3, env.s2, env.a3, env.r3);
	normalStage(env, env.s4, env.s3, env.a4, env.r4);
}

// The block loops run on a local copy of the record: the output stores cannot alias it, so the
// stage states stay in registers from sample to sample.
void runInverse(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		inverseStages(env, x[i]);
		env.p = env.mix();
		out[i] = env.p;
	}
	shared = env;
}

void runNormal(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		normalStages(env, x[i]);
		env.p = env.mix();
		out[i] = env.p;
	}
	shared = env;
}

void runTwoInput(CAlphaEnvelope& shared, const double* x, const double* y, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		env.updateTwoInput(x[i], y[i]);
		env.p = env.mix();
		out[i] = env.p;
	}
	shared = env;
}

void runFeedbackInverse(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double q = env.p;
		inverseStages(env, x[i] / q);
		env.p = env.mix();
		out[i] = env.p * q;
	}
	shared = env;
}

void runFeedbackNormal(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double q = env.p;
		normalStages(env, x[i] / (q + CAlphaEnvelope::kTiny));
		env.p = env.mix();
		out[i] = env.p * q;
	}
	shared = env;
}

void runFeedbackTwoInput(CAlphaEnvelope& shared, const double* x, const double* y, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double q = env.p;
		env.updateTwoInput(x[i] * (1.0 / q), (1.0 / q) * y[i]);
		env.p = env.mix();
		out[i] = env.p * q;
	}
	shared = env;
}

} // namespace

void CAlphaEnvelope::updateInverse(double x)
{
	inverseStages(*this, x);
}

void CAlphaEnvelope::updateNormal(double x)
{
	normalStages(*this, x);
}

void CAlphaEnvelope::updateTwoInput(double x, double y)
{
	if (x > s1)
	{
		// Release only while the side input does not lie below the stage.
		if (!(s1 > y))
			s1 = s1 + rate(rm0, rm1, s1 / x, minRate) * (x - s1) * r1;
	}
	else
		s1 = s1 + rate(am0, am1, x / (s1 + kTiny), minRate) * (x - s1) * a1;
	inverseStage(*this, s2, s1, a2, r2);
	inverseStage(*this, s3, s2, a3, r3);
	inverseStage(*this, s4, s3, a4, r4);
}

void CAlphaEnvelope::setup(double sampleRate)
{
	const double k = feedback ? 2.0 : 1.0;
	double kA = k;
	double kR = k;
	modeWeights(attackMode, am0, am1, kA);
	modeWeights(releaseMode, rm0, rm1, kR);

	const double w0 = 2.0 * std::numbers::pi / sampleRate;
	double* attackCoefficients[4] = {&a1, &a2, &a3, &a4};
	double* releaseCoefficients[4] = {&r1, &r2, &r3, &r4};
	for (int n = 0; n < 4; ++n)
	{
		double theta = w0 / (kA * attack * kStageFactors[n]);
		// Beyond pi the factor would fold back; release angles are left as they are.
		if (theta > std::numbers::pi)
			theta = std::numbers::pi;
		const double phi = w0 / (kR * release * kStageFactors[n]);
		*attackCoefficients[n] = smoothingFactor(std::cos(theta));
		*releaseCoefficients[n] = smoothingFactor(std::cos(phi));
	}

	// Punch walks (J, F, E) through (1,0,0) (1,1,0) (1,1,1) (0,1,1) (0,0,1) (0,0,0).
	static constexpr double kJ[6] = {1, 1, 1, 0, 0, 0};
	static constexpr double kF[6] = {0, 1, 1, 1, 0, 0};
	static constexpr double kE[6] = {0, 0, 1, 1, 1, 0};
	const double position = 6.0 * punch - 0.5;
	const double floored = std::floor(position);
	const double u = position - floored;
	if (floored < 0.0)
	{
		J = 1.0;
		F = 0.0;
		E = 0.0;
	}
	else if (floored > 4.0 || std::isnan(floored))
	{
		J = 0.0;
		F = 0.0;
		E = 0.0;
	}
	else
	{
		const auto pos = static_cast<std::int32_t>(floored);
		J = punchStep(kJ[pos], kJ[pos + 1], u);
		F = punchStep(kF[pos], kF[pos + 1], u);
		E = punchStep(kE[pos], kE[pos + 1], u);
	}
	norm = 1.0 / (E + 1.0 + (F + J));

	if (feedback)
		oneInputKernel = inverse ? &runFeedbackInverse : &runFeedbackNormal;
	else
		oneInputKernel = inverse ? &runInverse : &runNormal;
	twoInputKernel = feedback ? &runFeedbackTwoInput : &runTwoInput;
	isSetUp = true;
}

void CAlphaEnvelope::resetStates()
{
	const double rest = inverse ? 1.0 : 0.0;
	s1 = s2 = s3 = s4 = rest;
	p = rest;
}

} // namespace zem
