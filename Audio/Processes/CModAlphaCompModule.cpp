#include "Audio/Processes/CModAlphaCompModule.h"

#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <numbers>

namespace zem {

namespace {

#if ZEM_FAST_LOG_EXP
// The curve on groups of N vectors of four samples, so that N independent chains of the
// logarithm and the exponential overlap (the loops over k unroll). The curve's branches become
// masks; the arc's root is taken only when a lane lies in the knee, and a group that lies wholly
// before the knee is all 1 without either function.
template <bool Inverse, bool Downward>
struct CCurveLanes
{
	ZEM_TARGET_AVX2_FMA explicit CCurveLanes(const CModAlphaCompModule& module)
		: threshold(_mm256_set1_pd(module.T))
		, toDecibels(_mm256_set1_pd(CModAlphaCompModule::kNepersToDecibels))
		, toNepers(_mm256_set1_pd(Inverse ? -CModAlphaCompModule::kDecibelsToNepers : CModAlphaCompModule::kDecibelsToNepers))
		, b(_mm256_set1_pd(module.b))
		, e(_mm256_set1_pd(module.e))
		, lineNepers(_mm256_set1_pd(module.s * (Inverse ? -CModAlphaCompModule::kDecibelsToNepers : CModAlphaCompModule::kDecibelsToNepers)))
		, g(_mm256_set1_pd(module.g))
		, g2(_mm256_set1_pd(module.g2))
		, kneeStart(_mm256_set1_pd(module.kneeStartLevel))
	{
	}

	// Whole groups from `i` on; returns where the next group would not fit.
	template <int N>
	ZEM_TARGET_AVX2_FMA std::int32_t run(const double* input, double* output, std::int32_t i, std::int32_t count) const
	{
		for (; i + 4 * N <= count; i += 4 * N)
		{
			__m256d v[N];
			__m256d before = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
#pragma GCC unroll 8
			for (int k = 0; k < N; ++k)
			{
				v[k] = _mm256_loadu_pd(input + i + 4 * k);
				before = _mm256_and_pd(before, beforeKnee(v[k]));
			}
			if (_mm256_movemask_pd(before) == 0xf)
			{
#pragma GCC unroll 8
				for (int k = 0; k < N; ++k)
					_mm256_storeu_pd(output + i + 4 * k, _mm256_set1_pd(1.0));
				continue;
			}
			gains(v);
#pragma GCC unroll 8
			for (int k = 0; k < N; ++k)
				_mm256_storeu_pd(output + i + 4 * k, v[k]);
		}
		return i;
	}

	// The lanes that lie clearly before the knee (NaN does not).
	ZEM_TARGET_AVX2_FMA __m256d beforeKnee(__m256d x) const
	{
		return Downward ? _mm256_cmp_pd(x, kneeStart, _CMP_GT_OQ) : _mm256_cmp_pd(x, kneeStart, _CMP_LT_OQ);
	}

	// Levels to gains in place.
	template <int N>
	ZEM_TARGET_AVX2_FMA void gains(__m256d (&v)[N]) const
	{
		CFastLogExp::group<true>(v);
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
		{
			const __m256d level = _mm256_mul_pd(v[k], toDecibels);
			v[k] = Downward ? _mm256_sub_pd(threshold, level) : _mm256_sub_pd(level, threshold);
		}
		curveNepers(v);
		CFastLogExp::group<false>(v);
	}

	// o (dB relative to T) to the curve's c in every lane, in nepers and signed for the direction
	// of the gain (the line's slope carries the factor).
	template <int N>
	ZEM_TARGET_AVX2_FMA void curveNepers(__m256d (&o)[N]) const
	{
		__m256d past[N];
		__m256d onLine[N];
		int inKnee = 0;
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
		{
			past[k] = _mm256_cmp_pd(b, o[k], _CMP_LT_OQ);
			onLine[k] = _mm256_cmp_pd(o[k], e, _CMP_GE_OQ);
			inKnee |= _mm256_movemask_pd(_mm256_andnot_pd(onLine[k], past[k]));
		}
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
		{
			__m256d c = _mm256_mul_pd(o[k], lineNepers);
			if (inKnee != 0)
			{
				const __m256d d = _mm256_sub_pd(o[k], b);
				const __m256d arc = _mm256_add_pd(_mm256_sqrt_pd(_mm256_fnmadd_pd(d, d, g2)), g);
				c = _mm256_blendv_pd(_mm256_mul_pd(arc, toNepers), c, onLine[k]);
			}
			o[k] = _mm256_and_pd(past[k], c);
		}
	}

	__m256d threshold, toDecibels, toNepers, b, e, lineNepers, g, g2, kneeStart;
};

// The groups of eight and of four that are left from `i` on; a short end runs on a copy padded
// with 1.
template <bool Inverse, bool Downward>
ZEM_TARGET_AVX2_FMA void finishCurveLanes(const CCurveLanes<Inverse, Downward>& lanes, const double* input,
	double* output, std::int32_t i, std::int32_t count)
{
	i = lanes.template run<2>(input, output, i, count);
	i = lanes.template run<1>(input, output, i, count);
	if (i == count)
		return;
	alignas(32) double rest[4] = {1.0, 1.0, 1.0, 1.0};
	std::copy(input + i, input + count, rest);
	__m256d v[1] = {_mm256_load_pd(rest)};
	lanes.gains(v);
	_mm256_store_pd(rest, v[0]);
	std::copy(rest, rest + (count - i), output + i);
}

// 32 samples at a time, then eight, then four.
template <bool Inverse, bool Downward>
ZEM_TARGET_AVX2_FMA void runCurveLanes(const CModAlphaCompModule& module, const double* input, double* output,
	std::int32_t count)
{
	const CCurveLanes<Inverse, Downward> lanes(module);
	finishCurveLanes(lanes, input, output, lanes.template run<8>(input, output, 0, count), count);
}

// The curve of CCurveLanes on vectors of eight where the processor has AVX-512: each lane takes
// the same operations in the same order, and a group of N vectors of eight holds the samples of
// a group of 2 N vectors of four (the groups decide together whether they lie before the knee,
// reach into it and take the standard functions), so the values are the same bits in half the
// instructions.
template <bool Inverse, bool Downward>
struct CCurveLanes8
{
	ZEM_TARGET_AVX512 explicit CCurveLanes8(const CModAlphaCompModule& module)
		: threshold(_mm512_set1_pd(module.T))
		, toDecibels(_mm512_set1_pd(CModAlphaCompModule::kNepersToDecibels))
		, toNepers(_mm512_set1_pd(Inverse ? -CModAlphaCompModule::kDecibelsToNepers : CModAlphaCompModule::kDecibelsToNepers))
		, b(_mm512_set1_pd(module.b))
		, e(_mm512_set1_pd(module.e))
		, lineNepers(_mm512_set1_pd(module.s * (Inverse ? -CModAlphaCompModule::kDecibelsToNepers : CModAlphaCompModule::kDecibelsToNepers)))
		, g(_mm512_set1_pd(module.g))
		, g2(_mm512_set1_pd(module.g2))
		, kneeStart(_mm512_set1_pd(module.kneeStartLevel))
	{
	}

	template <int N>
	ZEM_TARGET_AVX512 std::int32_t run(const double* input, double* output, std::int32_t i, std::int32_t count) const
	{
		for (; i + 8 * N <= count; i += 8 * N)
		{
			__m512d v[N];
			__mmask8 before = 0xff;
#pragma GCC unroll 8
			for (int k = 0; k < N; ++k)
			{
				v[k] = _mm512_loadu_pd(input + i + 8 * k);
				before &= beforeKnee(v[k]);
			}
			if (before == 0xff)
			{
#pragma GCC unroll 8
				for (int k = 0; k < N; ++k)
					_mm512_storeu_pd(output + i + 8 * k, _mm512_set1_pd(1.0));
				continue;
			}
			gains(v);
#pragma GCC unroll 8
			for (int k = 0; k < N; ++k)
				_mm512_storeu_pd(output + i + 8 * k, v[k]);
		}
		return i;
	}

	ZEM_TARGET_AVX512 __mmask8 beforeKnee(__m512d x) const
	{
		return Downward ? _mm512_cmp_pd_mask(x, kneeStart, _CMP_GT_OQ) : _mm512_cmp_pd_mask(x, kneeStart, _CMP_LT_OQ);
	}

	template <int N>
	ZEM_TARGET_AVX512 void gains(__m512d (&v)[N]) const
	{
		CFastLogExp::group8<true>(v);
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
		{
			const __m512d level = _mm512_mul_pd(v[k], toDecibels);
			v[k] = Downward ? _mm512_sub_pd(threshold, level) : _mm512_sub_pd(level, threshold);
		}
		curveNepers(v);
		CFastLogExp::group8<false>(v);
	}

	template <int N>
	ZEM_TARGET_AVX512 void curveNepers(__m512d (&o)[N]) const
	{
		__mmask8 past[N];
		__mmask8 onLine[N];
		__mmask8 inKnee = 0;
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
		{
			past[k] = _mm512_cmp_pd_mask(b, o[k], _CMP_LT_OQ);
			onLine[k] = _mm512_cmp_pd_mask(o[k], e, _CMP_GE_OQ);
			inKnee |= __mmask8(past[k] & ~onLine[k]);
		}
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
		{
			__m512d c = _mm512_mul_pd(o[k], lineNepers);
			if (inKnee != 0)
			{
				const __m512d d = _mm512_sub_pd(o[k], b);
				const __m512d arc = _mm512_add_pd(_mm512_maskz_sqrt_pd(0xff, _mm512_fnmadd_pd(d, d, g2)), g);
				c = _mm512_mask_blend_pd(onLine[k], _mm512_mul_pd(arc, toNepers), c);
			}
			o[k] = _mm512_maskz_mov_pd(past[k], c);
		}
	}

	__m512d threshold, toDecibels, toNepers, b, e, lineNepers, g, g2, kneeStart;
};

// Groups of 32 and of eight on vectors of eight, the rest as runCurveLanes; compiled with the 32
// vector registers, so that the groups' constants and intermediate values stay in registers.
template <bool Inverse, bool Downward>
[[gnu::flatten]] ZEM_TARGET_AVX512 void runCurveLanesEvex(const CModAlphaCompModule& module, const double* input,
	double* output, std::int32_t count)
{
	const CCurveLanes8<Inverse, Downward> lanes8(module);
	std::int32_t i = lanes8.template run<4>(input, output, 0, count);
	i = lanes8.template run<1>(input, output, i, count);
	finishCurveLanes(CCurveLanes<Inverse, Downward>(module), input, output, i, count);
}
#endif

// K1 (inverse, downward), K2 (inverse), K3 (downward), K4 (neither).
template <bool Inverse, bool Downward>
void runCurve(const CModAlphaCompModule& module, const double* input, double* output, std::int32_t count)
{
	const double threshold = module.T;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double level = std::log(input[i]) * CModAlphaCompModule::kNepersToDecibels;
		const double o = Downward ? threshold - level : level - threshold;
		const double c = module.curve(o);
		output[i] = std::exp((Inverse ? -c : c) * CModAlphaCompModule::kDecibelsToNepers);
	}
}

template <bool Inverse, bool Downward>
CModAlphaCompModule::Kernel kernelOf(CModAlphaCompModule::Form form)
{
#if ZEM_FAST_LOG_EXP
	if (form == CModAlphaCompModule::kFormAvx512)
		return &runCurveLanesEvex<Inverse, Downward>;
	if (form == CModAlphaCompModule::kFormAvx2)
		return &runCurveLanes<Inverse, Downward>;
#endif
	(void)form;
	return &runCurve<Inverse, Downward>;
}

double slopeOf(double r)
{
	if (r > 0.9999)
		return CModAlphaCompModule::kGentlestSlope;
	if (r > 0.002)
		return r - 1.0;
	// 500:1 and beyond (and NaN) limit.
	return -1.0;
}

} // namespace

void CModAlphaCompModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModAlphaCompModule::updateParams()
{
	T = readParam(params[kKeyThreshold], kUnboundThreshold)
		+ readParam(params[kKeyThresholdShift], kUnboundThresholdShift);
	s = slopeOf(readParam(params[kKeyRatio], kUnboundRatio));
	const double knee = readParam(params[kKeyKnee], kUnboundKnee);
	inverse = readSwitch(params[kKeyInverse], false);
	downward = readSwitch(params[kKeyDownward], false);
	b = -0.5 * knee;
	// The arc's centre lies on the bisector of the two lines' angle.
	const double alpha = std::numbers::pi / 2.0 - std::atan(-s) / 2.0;
	g = std::tan(alpha) * b;
	g2 = g * g;
	e = b - std::sin(2.0 * alpha) * g;
	// A hair before the knee's start in linear terms, so that no level the logarithm puts at or
	// past it is passed over (NaN never is).
	constexpr double kMargin = 1e-9;
	kneeStartLevel = downward ? std::exp((T - b) * kDecibelsToNepers) * (1.0 + kMargin)
							  : std::exp((T + b) * kDecibelsToNepers) * (1.0 - kMargin);
	kernel = kernelIn(widestForm());
}

CModAlphaCompModule::Form CModAlphaCompModule::widestForm()
{
	if (CFastLogExp::hasAvx512())
		return kFormAvx512;
	return CFastLogExp::isAvailable() ? kFormAvx2 : kFormPlain;
}

CModAlphaCompModule::Kernel CModAlphaCompModule::kernelIn(Form form) const
{
	if (inverse)
		return downward ? kernelOf<true, true>(form) : kernelOf<true, false>(form);
	return downward ? kernelOf<false, true>(form) : kernelOf<false, false>(form);
}

void CModAlphaCompModule::process()
{
	if (outputCount < 1 || kernel == nullptr)
		return;
	double* output = acquireOutput();
	kernel(*this, inputOrSilence(0, output), output, frames);
	outputs[0].buffer = output;
}

} // namespace zem
