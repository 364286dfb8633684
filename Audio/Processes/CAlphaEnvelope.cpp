#include "Audio/Processes/CAlphaEnvelope.h"

#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <array>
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

// How a mode's rate weights (m0, m1) reduce: with m1 = 0 ("Fast") the rate is the fixed m0, with
// (0, 1) ("Normal") it is the ratio itself; other weights ("Slow") take the whole expression.
// Only the general kind divides, and the division is the longest step from one sample's state
// to the next, so the kinds are worked out once in setup and the kernels are built for them.
enum RateKind : std::int32_t
{
	kRateFixed = 0,
	kRateRatio = 1,
	kRateGeneral = 2,
	kRateKindCount = 3,
};

RateKind rateKindOf(double m0, double m1)
{
	if (m1 == 0.0)
		return kRateFixed;
	if (m0 == 0.0 && m1 == 1.0)
		return kRateRatio;
	return kRateGeneral;
}

// R = max(m0 + m1 q, min-rate) with q = num / den.
template <std::int32_t Kind>
inline double rate(double m0, double m1, double num, double den, double minRate)
{
	double r;
	if constexpr (Kind == kRateFixed)
		r = m0;
	else if constexpr (Kind == kRateRatio)
		r = num / den;
	else
		r = m0 + m1 * (num / den);
	return r < minRate ? minRate : r;
}

// One stage of the inverse update: attack while the input does not exceed the stage. The step
// (x - s) times the coefficient does not wait for the rate, which keeps the chain from one
// sample's state to the next short.
template <std::int32_t A, std::int32_t R>
inline void inverseStage(const CAlphaEnvelope& env, double& s, double x, double an, double rn)
{
	const double d = x - s;
	if (x <= s)
		s = s + rate<A>(env.am0, env.am1, x, s + CAlphaEnvelope::kTiny, env.minRate) * (d * an);
	else
		s = s + rate<R>(env.rm0, env.rm1, s, x, env.minRate) * (d * rn);
}

// One stage of the normal update: attack while the input is not below the stage.
template <std::int32_t A, std::int32_t R>
inline void normalStage(const CAlphaEnvelope& env, double& s, double x, double an, double rn)
{
	const double d = x - s;
	if (x >= s)
		s = s + rate<A>(env.am0, env.am1, s, x + CAlphaEnvelope::kTiny, env.minRate) * (d * an);
	else
		s = s + rate<R>(env.rm0, env.rm1, x, s, env.minRate) * (d * rn);
}

// The four stages of each update, inlined into the block loops below.
template <std::int32_t A, std::int32_t R>
inline void inverseStages(CAlphaEnvelope& env, double x)
{
	inverseStage<A, R>(env, env.s1, x, env.a1, env.r1);
	inverseStage<A, R>(env, env.s2, env.s1, env.a2, env.r2);
	inverseStage<A, R>(env, env.s3, env.s2, env.a3, env.r3);
	inverseStage<A, R>(env, env.s4, env.s3, env.a4, env.r4);
}

template <std::int32_t A, std::int32_t R>
inline void normalStages(CAlphaEnvelope& env, double x)
{
	normalStage<A, R>(env, env.s1, x, env.a1, env.r1);
	normalStage<A, R>(env, env.s2, env.s1, env.a2, env.r2);
	normalStage<A, R>(env, env.s3, env.s2, env.a3, env.r3);
	normalStage<A, R>(env, env.s4, env.s3, env.a4, env.r4);
}

// Stage 1 holds its release while the side input y lies below it; stages 2 to 4 as inverse.
template <std::int32_t A, std::int32_t R>
inline void twoInputStages(CAlphaEnvelope& env, double x, double y)
{
	const double d = x - env.s1;
	if (x > env.s1)
	{
		if (!(env.s1 > y))
			env.s1 = env.s1 + rate<R>(env.rm0, env.rm1, env.s1, x, env.minRate) * (d * env.r1);
	}
	else
		env.s1 = env.s1 + rate<A>(env.am0, env.am1, x, env.s1 + CAlphaEnvelope::kTiny, env.minRate) * (d * env.a1);
	inverseStage<A, R>(env, env.s2, env.s1, env.a2, env.r2);
	inverseStage<A, R>(env, env.s3, env.s2, env.a3, env.r3);
	inverseStage<A, R>(env, env.s4, env.s3, env.a4, env.r4);
}

// The block loops run on a local copy of the record: the output stores cannot alias it, so the
// stage states stay in registers from sample to sample.
template <std::int32_t A, std::int32_t R>
void runInverse(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		inverseStages<A, R>(env, x[i]);
		env.p = env.mix();
		out[i] = env.p;
	}
	shared = env;
}

template <std::int32_t A, std::int32_t R>
void runNormal(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		normalStages<A, R>(env, x[i]);
		env.p = env.mix();
		out[i] = env.p;
	}
	shared = env;
}

template <std::int32_t A, std::int32_t R>
void runTwoInput(CAlphaEnvelope& shared, const double* x, const double* y, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		twoInputStages<A, R>(env, x[i], y[i]);
		env.p = env.mix();
		out[i] = env.p;
	}
	shared = env;
}

template <std::int32_t A, std::int32_t R>
void runFeedbackInverse(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double q = env.p;
		inverseStages<A, R>(env, x[i] / q);
		env.p = env.mix();
		out[i] = std::min(env.p * q, 1.0);
	}
	shared = env;
}

template <std::int32_t A, std::int32_t R>
void runFeedbackNormal(CAlphaEnvelope& shared, const double* x, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double q = env.p;
		normalStages<A, R>(env, x[i] / (q + CAlphaEnvelope::kTiny));
		env.p = env.mix();
		out[i] = env.p * q;
	}
	shared = env;
}

template <std::int32_t A, std::int32_t R>
void runFeedbackTwoInput(CAlphaEnvelope& shared, const double* x, const double* y, double* out, std::int32_t count)
{
	CAlphaEnvelope env = shared;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double q = env.p;
		twoInputStages<A, R>(env, x[i] * (1.0 / q), (1.0 / q) * y[i]);
		env.p = env.mix();
		out[i] = std::min(env.p * q, 1.0);
	}
	shared = env;
}

#if ZEM_FAST_LOG_EXP
// The one-input kernels on lanes (AVX2 with FMA). Two pairs of lanes hold the four stages,
// skewed by one sample each: after step k, stage n holds its value at sample k - n + 1. Every
// stage then finds its input, the stage before it one sample earlier, in the previous step's
// pairs, and moving it there stays inside a 128-bit pair (a one-cycle shuffle), so the chain
// from one sample to the next is one stage's update rather than the queue of four stages at
// the divider. One division gives the ratio of either direction, so the comparison stays off
// that chain. The chain leaves most of the processor idle, so the output of each sample is
// mixed in the same loop, three steps after its first stage.
struct CLaneRates
{
	__m128d attackLow, attackHigh, releaseLow, releaseHigh;
	__m128d am0, am1, rm0, rm1;
	__m128d minRate;
};

template <std::int32_t Kind>
ZEM_TARGET_AVX2_FMA inline __m128d laneRate(__m128d m0, __m128d m1, __m128d q)
{
	if constexpr (Kind == kRateFixed)
		return m0;
	else if constexpr (Kind == kRateRatio)
		return q;
	else
		return _mm_fmadd_pd(m1, q, m0);
}

// Both candidate ratios of a step. Inverse: attack x / (s + tiny), release s / x. Normal: attack
// s / (x + tiny), release x / s. Each is the smaller of x and s over the larger, so one division
// on the smaller over max(x, s + tiny) (normal: max(x + tiny, s)) serves both directions: the
// attack's exactly, the release's exactly unless x and s lie within tiny of each other, where its
// divisor is larger by less than tiny (a difference of a rounding). Divisions issued together queue at the divider (about four and a half
// cycles apart on Zen 5), and each step waits for its ratios.
template <bool Inverse, std::int32_t A, std::int32_t R>
ZEM_TARGET_AVX2_FMA inline void laneRatios(const CLaneRates& c, __m128d in, __m128d s, __m128d& attackRate,
	__m128d& releaseRate)
{
	const __m128d tiny = _mm_set1_pd(CAlphaEnvelope::kTiny);
	__m128d ratio = _mm_setzero_pd();
	if constexpr (A != kRateFixed || R != kRateFixed)
	{
		const __m128d denominator =
			Inverse ? _mm_max_pd(in, _mm_add_pd(s, tiny)) : _mm_max_pd(_mm_add_pd(in, tiny), s);
		ratio = _mm_div_pd(_mm_min_pd(in, s), denominator);
	}
	attackRate = laneRate<A>(c.am0, c.am1, ratio);
	releaseRate = laneRate<R>(c.rm0, c.rm1, ratio);
}

// One step of two stages: `in` holds each stage's input, `s` the stages.
template <bool Inverse, std::int32_t A, std::int32_t R>
ZEM_TARGET_AVX2_FMA inline __m128d laneStep(const CLaneRates& c, __m128d attackCoefficients,
	__m128d releaseCoefficients, __m128d in, __m128d s)
{
	const __m128d attack = _mm_cmp_pd(in, s, Inverse ? _CMP_LE_OQ : _CMP_GE_OQ);
	__m128d attackRate, releaseRate;
	laneRatios<Inverse, A, R>(c, in, s, attackRate, releaseRate);
	const __m128d r = _mm_blendv_pd(releaseRate, attackRate, attack);
	// max(min-rate, r) keeps r when it is NaN, as the scalar form does.
	const __m128d rate = _mm_max_pd(c.minRate, r);
	const __m128d step = _mm_mul_pd(_mm_sub_pd(in, s), _mm_blendv_pd(releaseCoefficients, attackCoefficients, attack));
	return _mm_fmadd_pd(rate, step, s);
}

// The same step where the processor has AVX-512, with the same values: max(min-rate, r) times
// the step plus s is the multiply-add by min-rate where min-rate > r, else by r, so both
// candidates' multiply-adds and the min-rate's run beside the divisions' comparisons, and mask
// registers choose among them. From a division to the next step's stages that is one
// multiply-add and two one-cycle choices instead of a choice, a maximum and a multiply-add.
template <bool Inverse, std::int32_t A, std::int32_t R>
ZEM_TARGET_AVX512 inline __m128d laneStepMasked(const CLaneRates& c, __m128d attackCoefficients,
	__m128d releaseCoefficients, __m128d in, __m128d s)
{
	const __mmask8 attack = _mm_cmp_pd_mask(in, s, Inverse ? _CMP_LE_OQ : _CMP_GE_OQ);
	__m128d attackRate, releaseRate;
	laneRatios<Inverse, A, R>(c, in, s, attackRate, releaseRate);
	const __m128d step =
		_mm_mul_pd(_mm_sub_pd(in, s), _mm_mask_blend_pd(attack, releaseCoefficients, attackCoefficients));
	const __m128d atMinRate = _mm_fmadd_pd(c.minRate, step, s);
	const __m128d byAttack = _mm_mask_blend_pd(_mm_cmp_pd_mask(c.minRate, attackRate, _CMP_GT_OQ),
		_mm_fmadd_pd(attackRate, step, s), atMinRate);
	const __m128d byRelease = _mm_mask_blend_pd(_mm_cmp_pd_mask(c.minRate, releaseRate, _CMP_GT_OQ),
		_mm_fmadd_pd(releaseRate, step, s), atMinRate);
	return _mm_mask_blend_pd(attack, byRelease, byAttack);
}

// The stage pairs of the current step and of the steps the mix still needs: sample k - 3 takes
// stage 1 from step k - 3, stage 2 from k - 2, stage 3 from k - 1 and stage 4 from step k.
struct CLanePipe
{
	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA explicit CLanePipe(const CAlphaEnvelope& env)
		: c{_mm_setr_pd(env.a1, env.a2), _mm_setr_pd(env.a3, env.a4), _mm_setr_pd(env.r1, env.r2),
			  _mm_setr_pd(env.r3, env.r4), _mm_set1_pd(env.am0), _mm_set1_pd(env.am1), _mm_set1_pd(env.rm0),
			  _mm_set1_pd(env.rm1), _mm_set1_pd(env.minRate)}
		, J(_mm_set_sd(env.J))
		, F(_mm_set_sd(env.F))
		, E(_mm_set_sd(env.E))
		, norm(_mm_set_sd(env.norm))
		, low(_mm_setr_pd(env.s1, env.s2))
		, high(_mm_setr_pd(env.s3, env.s4))
	{
	}

	// Stage inputs: (x, s1) and (s2, s3) of the previous step.
	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA __m128d inputsLow(double sample) const { return _mm_unpacklo_pd(_mm_set_sd(sample), low); }
	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA __m128d inputsHigh() const { return _mm_shuffle_pd(low, high, 0x1); }

	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA void advance(__m128d newLow, __m128d newHigh)
	{
		low3 = low2;
		low2 = low1;
		low1 = low;
		high1 = high;
		low = newLow;
		high = newHigh;
	}

	// At the ends of the block a stage whose sample lies outside it keeps its state.
	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA void advanceAtEdge(__m128d newLow, __m128d newHigh, std::int32_t k, std::int32_t count)
	{
		const auto inside = [&](std::int32_t stage) { return k - stage >= 0 && k - stage < count; };
		const __m128d keepLow = _mm_castsi128_pd(_mm_set_epi64x(inside(1) ? -1 : 0, inside(0) ? -1 : 0));
		const __m128d keepHigh = _mm_castsi128_pd(_mm_set_epi64x(inside(3) ? -1 : 0, inside(2) ? -1 : 0));
		advance(_mm_blendv_pd(low, newLow, keepLow), _mm_blendv_pd(high, newHigh, keepHigh));
	}

	// (J s1 + F s2 + E s3 + s4) × norm of sample k - 3, the products fused in this order.
	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA void mixInto(double* out) const
	{
		__m128d sum = _mm_mul_sd(F, _mm_unpackhi_pd(low2, low2));
		sum = _mm_fmadd_sd(J, low3, sum);
		sum = _mm_fmadd_sd(E, high1, sum);
		sum = _mm_add_sd(sum, _mm_unpackhi_pd(high, high));
		_mm_store_sd(out, _mm_mul_sd(sum, norm));
	}

	// The block, step(sample, newLow, newHigh) giving each step's stage pairs; the states and the
	// last output go back to env.
	template <typename Step>
	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA void run(CAlphaEnvelope& env, const double* x, double* out,
		std::int32_t count, const Step& step)
	{
		std::int32_t k = 0;
		for (; k < std::min(3, count); ++k)
		{
			__m128d newLow, newHigh;
			step(x[k], newLow, newHigh);
			advanceAtEdge(newLow, newHigh, k, count);
		}
		for (; k < count; ++k)
		{
			__m128d newLow, newHigh;
			step(x[k], newLow, newHigh);
			advance(newLow, newHigh);
			mixInto(out + k - 3);
		}
		for (; k < count + 3; ++k)
		{
			__m128d newLow, newHigh;
			step(x[count - 1], newLow, newHigh);
			advanceAtEdge(newLow, newHigh, k, count);
			if (k >= 3)
				mixInto(out + k - 3);
		}
		storeStates(env);
		env.p = out[count - 1];
	}

	[[gnu::always_inline]] ZEM_TARGET_AVX2_FMA void storeStates(CAlphaEnvelope& env) const
	{
		alignas(16) double stages[4];
		_mm_store_pd(stages, low);
		_mm_store_pd(stages + 2, high);
		env.s1 = stages[0];
		env.s2 = stages[1];
		env.s3 = stages[2];
		env.s4 = stages[3];
	}

	CLaneRates c;
	__m128d J, F, E, norm;
	__m128d low, high;
	__m128d low1 = low, low2 = low, low3 = low, high1 = high;
};

template <bool Inverse, std::int32_t A, std::int32_t R>
ZEM_TARGET_AVX2_FMA void runLanes(CAlphaEnvelope& env, const double* x, double* out, std::int32_t count)
{
	CLanePipe pipe(env);
	const CLaneRates& c = pipe.c;
	pipe.run(env, x, out, count, [&](double sample, __m128d& newLow, __m128d& newHigh) ZEM_TARGET_AVX2_FMA {
		newLow = laneStep<Inverse, A, R>(c, c.attackLow, c.releaseLow, pipe.inputsLow(sample), pipe.low);
		newHigh = laneStep<Inverse, A, R>(c, c.attackHigh, c.releaseHigh, pipe.inputsHigh(), pipe.high);
	});
}

// runLanes with the AVX-512 step.
template <bool Inverse, std::int32_t A, std::int32_t R>
ZEM_TARGET_AVX512 void runLanesMasked(CAlphaEnvelope& env, const double* x, double* out, std::int32_t count)
{
	CLanePipe pipe(env);
	const CLaneRates& c = pipe.c;
	pipe.run(env, x, out, count, [&](double sample, __m128d& newLow, __m128d& newHigh) ZEM_TARGET_AVX512 {
		newLow = laneStepMasked<Inverse, A, R>(c, c.attackLow, c.releaseLow, pipe.inputsLow(sample), pipe.low);
		newHigh = laneStepMasked<Inverse, A, R>(c, c.attackHigh, c.releaseHigh, pipe.inputsHigh(), pipe.high);
	});
}

// A lane kernel as the kernel tables hold it; the pipe needs one sample at least.
template <bool Inverse, bool Masked, std::int32_t A, std::int32_t R>
void runLaneKernel(CAlphaEnvelope& env, const double* x, double* out, std::int32_t count)
{
	if (count <= 0)
		return;
	if constexpr (Masked)
		runLanesMasked<Inverse, A, R>(env, x, out, count);
	else
		runLanes<Inverse, A, R>(env, x, out, count);
}
#endif

// The kernels of every pair of rate kinds, indexed [attack kind][release kind].
struct CKernelSet
{
	CAlphaEnvelope::OneInputKernel inverse, normal, feedbackInverse, feedbackNormal;
	CAlphaEnvelope::TwoInputKernel twoInput, feedbackTwoInput;
	// The lane forms of inverse and normal, where the processor has them: AVX2, then AVX-512.
	CAlphaEnvelope::OneInputKernel inverseLanes, normalLanes, inverseMasked, normalMasked;
};

template <std::int32_t A, std::int32_t R>
constexpr CKernelSet kernelsFor()
{
	return {&runInverse<A, R>, &runNormal<A, R>, &runFeedbackInverse<A, R>, &runFeedbackNormal<A, R>,
		&runTwoInput<A, R>, &runFeedbackTwoInput<A, R>,
#if ZEM_FAST_LOG_EXP
		&runLaneKernel<true, false, A, R>, &runLaneKernel<false, false, A, R>, &runLaneKernel<true, true, A, R>,
		&runLaneKernel<false, true, A, R>
#else
		&runInverse<A, R>, &runNormal<A, R>, &runInverse<A, R>, &runNormal<A, R>
#endif
	};
}

template <std::int32_t A>
constexpr std::array<CKernelSet, kRateKindCount> kernelRow()
{
	return {kernelsFor<A, kRateFixed>(), kernelsFor<A, kRateRatio>(), kernelsFor<A, kRateGeneral>()};
}

constexpr std::array<std::array<CKernelSet, kRateKindCount>, kRateKindCount> kKernels = {
	kernelRow<kRateFixed>(), kernelRow<kRateRatio>(), kernelRow<kRateGeneral>()};

} // namespace

// The single-sample updates take the general form of the rate, which equals each reduced kind.
void CAlphaEnvelope::updateInverse(double x)
{
	inverseStages<kRateGeneral, kRateGeneral>(*this, x);
}

void CAlphaEnvelope::updateNormal(double x)
{
	normalStages<kRateGeneral, kRateGeneral>(*this, x);
}

void CAlphaEnvelope::updateTwoInput(double x, double y)
{
	twoInputStages<kRateGeneral, kRateGeneral>(*this, x, y);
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

	const CKernelSet& kernels = kKernels[rateKindOf(am0, am1)][rateKindOf(rm0, rm1)];
	twoInputKernel = feedback ? kernels.feedbackTwoInput : kernels.twoInput;
	isSetUp = true;
	useLaneForm(widestLaneForm());
}

CAlphaEnvelope::LaneForm CAlphaEnvelope::widestLaneForm()
{
	if (CFastLogExp::hasAvx512())
		return kLanesAvx512;
	return CFastLogExp::isAvailable() ? kLanesAvx2 : kLanesNone;
}

void CAlphaEnvelope::useLaneForm(LaneForm form)
{
	const CKernelSet& kernels = kKernels[rateKindOf(am0, am1)][rateKindOf(rm0, rm1)];
	if (feedback)
		oneInputKernel = inverse ? kernels.feedbackInverse : kernels.feedbackNormal;
	else if (form == kLanesAvx512)
		oneInputKernel = inverse ? kernels.inverseMasked : kernels.normalMasked;
	else if (form == kLanesAvx2)
		oneInputKernel = inverse ? kernels.inverseLanes : kernels.normalLanes;
	else
		oneInputKernel = inverse ? kernels.inverse : kernels.normal;
}

void CAlphaEnvelope::resetStates()
{
	const double rest = inverse ? 1.0 : 0.0;
	s1 = s2 = s3 = s4 = rest;
	p = rest;
}

void CAlphaEnvelope::carryStatesIntoFeedback(bool isFeedback)
{
	const auto carry = [isFeedback](double& state) {
		const double value = std::max(state, 0.0);
		state = isFeedback ? std::sqrt(value) : value * value;
	};
	carry(s1);
	carry(s2);
	carry(s3);
	carry(s4);
	carry(p);
}

void CAlphaEnvelope::rescaleGains(double factor)
{
	const double k = feedback ? std::sqrt(factor) : factor;
	for (double* state : {&s1, &s2, &s3, &s4, &p})
		*state = std::min(*state * k, 1.0);
}

} // namespace zem
