#include "Audio/Processes/CModRMSModule.h"

#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zem {

namespace {

// p + (x² - p) a is evaluated as b p + a x² with b = 1 - a: the chain from one sample's mean to
// the next is then one multiply-add instead of a subtraction, a multiply and an add. The square
// roots run afterwards over the whole block, where they need not wait for each other. Fused
// spells the multiply-add out, so that the compiler's own contraction (which differs between
// optimisation levels) cannot round it otherwise than the two-channel kernel.
template <bool TwoPoles, bool Fused>
[[gnu::always_inline]] inline void runPoles(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	const double a = module.a;
	const double b = 1.0 - a;
	double p1 = module.p1;
	double p2 = module.p2;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double x = input[i];
		p1 = Fused ? std::fma(b, p1, a * (x * x)) : b * p1 + a * (x * x);
		if constexpr (TwoPoles)
		{
			p2 = Fused ? std::fma(b, p2, a * p1) : b * p2 + a * p1;
			output[i] = p2;
		}
		else
			output[i] = p1;
	}
	module.p1 = p1;
	module.p2 = p2;
}

inline void rootsOf(double* output, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
		output[i] = std::sqrt(output[i]) + CModRMSModule::kFloor;
}

// The recent peak carried over `count` levels: peak = max(level, peak × fall) at every sample, so
// that it does not depend on where the host's blocks begin. A run of kPeakRun samples is weighed
// at once (its samples independent of each other) and the peak carried over falls by the run's
// factor: carried sample by sample, the peak is one long chain of dependent steps.
double peakOf(double peak, const double* falls, const double* level, std::int32_t count)
{
	constexpr std::int32_t run = CModRMSModule::kPeakRun;
	std::int32_t i = 0;
	for (; i + run <= count; i += run)
	{
		double weighed = level[i + run - 1];
		for (std::int32_t k = 0; k + 1 < run; ++k)
			weighed = std::max(weighed, level[i + k] * falls[run - 1 - k]);
		peak = std::max(weighed, peak * falls[run]);
	}
	for (; i < count; ++i)
		peak = std::max(level[i], peak * falls[1]);
	return peak;
}

#if ZEM_FAST_LOG_EXP
// The roots with the recent peak in the same pass, the peak in two vectors of four lanes: lane j
// of the first holds the samples 8 n + j, of the second 8 n + 4 + j, each lane its own peak falling
// by the run's factor from one run of eight to the next (two short chains side by side instead
// of one long one). The carried peak enters as the sample before the first (the second vector's
// last lane); at the end each lane falls by its distance to the last sample of the runs.
ZEM_TARGET_AVX2_FMA void rootsAndPeakFma(CModRMSModule& module, double* output, std::int32_t count)
{
	static_assert(CModRMSModule::kPeakRun == 8, "two vectors of four lanes");
	const double* falls = module.peakFalls;
	const __m256d floor = _mm256_set1_pd(CModRMSModule::kFloor);
	const __m256d fall = _mm256_set1_pd(falls[8]);
	__m256d q0 = _mm256_setzero_pd();
	__m256d q1 = _mm256_setr_pd(0.0, 0.0, 0.0, module.recentPeak);
	std::int32_t i = 0;
	for (; i + 8 <= count; i += 8)
	{
		const __m256d r0 = _mm256_add_pd(_mm256_sqrt_pd(_mm256_loadu_pd(output + i)), floor);
		const __m256d r1 = _mm256_add_pd(_mm256_sqrt_pd(_mm256_loadu_pd(output + i + 4)), floor);
		_mm256_storeu_pd(output + i, r0);
		_mm256_storeu_pd(output + i + 4, r1);
		q0 = _mm256_max_pd(r0, _mm256_mul_pd(q0, fall));
		q1 = _mm256_max_pd(r1, _mm256_mul_pd(q1, fall));
	}
	q0 = _mm256_mul_pd(q0, _mm256_setr_pd(falls[7], falls[6], falls[5], falls[4]));
	q1 = _mm256_mul_pd(q1, _mm256_setr_pd(falls[3], falls[2], falls[1], 1.0));
	const __m256d both = _mm256_max_pd(q0, q1);
	const __m128d half = _mm_max_pd(_mm256_castpd256_pd128(both), _mm256_extractf128_pd(both, 1));
	const double peak = std::max(_mm_cvtsd_f64(half), _mm_cvtsd_f64(_mm_unpackhi_pd(half, half)));
	rootsOf(output + i, count - i);
	module.recentPeak = peakOf(peak, falls, output + i, count - i);
}

template <bool TwoPoles>
ZEM_TARGET_AVX2_FMA void runDetectorFma(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	runPoles<TwoPoles, true>(module, input, output, count);
	rootsAndPeakFma(module, output, count);
}

// One sample of two channels' means (each lane the single-channel kernel's step); returns the
// mean whose root is the level.
template <bool TwoPoles>
ZEM_TARGET_AVX2_FMA [[gnu::always_inline]] inline __m128d stepPair(
	const double* const* input, std::int32_t i, __m128d a, __m128d b, __m128d& p1, __m128d& p2)
{
	const __m128d x = _mm_setr_pd(input[0][i], input[1][i]);
	p1 = _mm_fmadd_pd(b, p1, _mm_mul_pd(a, _mm_mul_pd(x, x)));
	if constexpr (!TwoPoles)
		return p1;
	p2 = _mm_fmadd_pd(b, p2, _mm_mul_pd(a, p1));
	return p2;
}

// The peak's falls of two channels over k samples in the lanes of a sample, over `next` in the
// lanes of the next sample.
ZEM_TARGET_AVX2_FMA [[gnu::always_inline]] inline __m256d fallsOver(
	const double* const* falls, std::int32_t k, std::int32_t next)
{
	return _mm256_setr_pd(falls[0][k], falls[1][k], falls[0][next], falls[1][next]);
}

// Two channels' detectors in the two lanes of one vector: each step is the single-channel
// kernel's (b p1 + a x² and b p2 + a p1, each one multiply-add), so every lane's value is the
// one that kernel gives, and the two chains from sample to sample run side by side. The roots
// are taken in the same loop, two samples of both channels in one four-lane root: on processors
// whose root unit takes as long for four lanes as for two, the roots, not the chains, set the
// loop's pace otherwise. The recent peak is carried in the same loop: each pair of samples in a
// round of four has a peak of its own in the round (falling by four samples' factor from round to
// round), so that its chain is no longer than the means'; the carried peak enters as the sample
// before the first (the round's last pair's lanes).
template <bool TwoPoles>
ZEM_TARGET_AVX2_FMA void runDetectorPairFma(CModRMSModule& first, CModRMSModule& second, const double* const* input,
	double* const* output, std::int32_t count)
{
	const __m128d a = _mm_set1_pd(first.a);
	const __m128d b = _mm_set1_pd(1.0 - first.a);
	__m128d p1 = _mm_setr_pd(first.p1, second.p1);
	__m128d p2 = _mm_setr_pd(first.p2, second.p2);
	const double* falls[2] = {first.peakFalls, second.peakFalls};
	const __m256d floor = _mm256_set1_pd(CModRMSModule::kFloor);
	const __m256d fall = fallsOver(falls, 4, 4);
	__m256d q0 = _mm256_setzero_pd();
	__m256d q1 = _mm256_setr_pd(0.0, 0.0, first.recentPeak, second.recentPeak);
	double* y0 = output[0];
	double* y1 = output[1];
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
	{
		const __m128d m0 = stepPair<TwoPoles>(input, i, a, b, p1, p2);
		const __m128d m1 = stepPair<TwoPoles>(input, i + 1, a, b, p1, p2);
		const __m256d r0 = _mm256_add_pd(_mm256_sqrt_pd(_mm256_set_m128d(m1, m0)), floor);
		const __m128d m2 = stepPair<TwoPoles>(input, i + 2, a, b, p1, p2);
		const __m128d m3 = stepPair<TwoPoles>(input, i + 3, a, b, p1, p2);
		const __m256d r1 = _mm256_add_pd(_mm256_sqrt_pd(_mm256_set_m128d(m3, m2)), floor);
		// Samples i, i + 2, i + 1, i + 3 of each channel, put in order.
		_mm256_storeu_pd(y0 + i, _mm256_permute4x64_pd(_mm256_unpacklo_pd(r0, r1), 0xD8));
		_mm256_storeu_pd(y1 + i, _mm256_permute4x64_pd(_mm256_unpackhi_pd(r0, r1), 0xD8));
		q0 = _mm256_max_pd(r0, _mm256_mul_pd(q0, fall));
		q1 = _mm256_max_pd(r1, _mm256_mul_pd(q1, fall));
	}
	// Each lane falls by its distance to the last sample of the rounds.
	const __m256d rounds = _mm256_max_pd(_mm256_mul_pd(q0, fallsOver(falls, 3, 2)),
		_mm256_mul_pd(q1, fallsOver(falls, 1, 0)));
	__m128d peak = _mm_max_pd(_mm256_castpd256_pd128(rounds), _mm256_extractf128_pd(rounds, 1));
	const __m128d fallOne = _mm_setr_pd(falls[0][1], falls[1][1]);
	for (; i < count; ++i)
	{
		const __m128d root = _mm_add_pd(_mm_sqrt_pd(stepPair<TwoPoles>(input, i, a, b, p1, p2)),
			_mm256_castpd256_pd128(floor));
		_mm_storel_pd(y0 + i, root);
		_mm_storeh_pd(y1 + i, root);
		peak = _mm_max_pd(root, _mm_mul_pd(peak, fallOne));
	}
	alignas(16) double ends[6];
	_mm_store_pd(ends, p1);
	_mm_store_pd(ends + 2, p2);
	_mm_store_pd(ends + 4, peak);
	first.p1 = ends[0];
	second.p1 = ends[1];
	first.p2 = ends[2];
	second.p2 = ends[3];
	first.recentPeak = ends[4];
	second.recentPeak = ends[5];
}
#endif

template <bool TwoPoles>
void runDetector(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	runPoles<TwoPoles, false>(module, input, output, count);
	rootsOf(output, count);
	module.recentPeak = peakOf(module.recentPeak, module.peakFalls, output, count);
}

} // namespace

double CModRMSModule::coefficientFor(double frequency, double rate)
{
	const double c = std::cos(2.0 * std::numbers::pi * frequency / rate);
	return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

void CModRMSModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModRMSModule::updateParams()
{
	freq = readParam(params[kKeyFreq], kUnboundFreq);
	type = readInteger(params[kKeyType], kUnboundType);
	a = coefficientFor(freq, sampleRate);
	peakFalls[0] = 1.0;
	peakFalls[1] = std::exp(-1.0 / (kPeakFallSeconds * sampleRate));
	for (std::int32_t k = 2; k <= kPeakRun; ++k)
		peakFalls[k] = peakFalls[k - 1] * peakFalls[1];
	if (isFirstUpdate && hasRun && (sampleRate != setUpRate || latency != setUpLatency))
		holdLeft = latency;
	setUpRate = sampleRate;
	setUpLatency = latency;
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		kernel = type != 0 ? &runDetectorFma<true> : &runDetectorFma<false>;
		pairKernel = type != 0 ? &runDetectorPairFma<true> : &runDetectorPairFma<false>;
	}
	else
#endif
	{
		kernel = type != 0 ? &runDetector<true> : &runDetector<false>;
		pairKernel = nullptr;
	}
}

void CModRMSModule::carryStateFrom(const CAudioModule& donor)
{
	if (const auto* rms = dynamic_cast<const CModRMSModule*>(&donor))
	{
		p1 = rms->p1;
		p2 = rms->p2;
		holdLeft = rms->holdLeft;
		recentPeak = rms->recentPeak;
		hasRun = rms->hasRun;
	}
}

void CModRMSModule::reset()
{
	p1 = 0.0;
	p2 = 0.0;
	holdLeft = 0;
	recentPeak = 0.0;
	hasRun = false;
}

bool CModRMSModule::processWith(CAudioModule& next)
{
	auto* other = dynamic_cast<CModRMSModule*>(&next);
	if (other == nullptr || pairKernel == nullptr || other->pairKernel != pairKernel || other->a != a || holdLeft > 0
		|| other->holdLeft > 0 || outputCount < 1
		|| other->outputCount < 1 || frames != other->frames)
		return false;
	double* output[2] = {acquireOutput(), other->acquireOutput()};
	const double* input[2] = {inputOrSilence(0, output[0]), other->inputOrSilence(0, output[1])};
	pairKernel(*this, *other, input, output, frames);
	hasRun = true;
	other->hasRun = true;
	outputs[0].buffer = output[0];
	other->outputs[0].buffer = output[1];
	return true;
}

void CModRMSModule::process()
{
	if (outputCount < 1 || kernel == nullptr)
		return;
	double* output = acquireOutput();
	const double* input = inputOrSilence(0, output);
	const std::int32_t held = runHeld(output);
	kernel(*this, input + held, output + held, frames - held);
	hasRun = true;
	outputs[0].buffer = output;
}

std::int32_t CModRMSModule::runHeld(double* output)
{
	const std::int32_t held = std::clamp(holdLeft, 0, frames);
	holdLeft -= held;
	const double level = std::max(std::sqrt(type != 0 ? p2 : p1) + kFloor, recentPeak);
	std::fill(output, output + held, level);
	return held;
}

} // namespace zem
