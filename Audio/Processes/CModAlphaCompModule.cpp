#include "Audio/Processes/CModAlphaCompModule.h"

#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <numbers>

namespace zem {

namespace {

#if ZEM_FAST_LOG_EXP
// Four samples at a time; the curve's branches become masks (the arc's root is taken in every
// lane and dropped where the line or unity applies). A short end runs on a copy padded with 1.
template <bool Inverse, bool Downward>
ZEM_TARGET_AVX2_FMA void runCurveLanes(const CModAlphaCompModule& module, const double* input, double* output,
	std::int32_t count)
{
	const __m256d threshold = _mm256_set1_pd(module.T);
	const __m256d toDecibels = _mm256_set1_pd(CModAlphaCompModule::kNepersToDecibels);
	const __m256d toNepers = _mm256_set1_pd(Inverse ? -CModAlphaCompModule::kDecibelsToNepers
													: CModAlphaCompModule::kDecibelsToNepers);
	const __m256d b = _mm256_set1_pd(module.b);
	const __m256d e = _mm256_set1_pd(module.e);
	const __m256d s = _mm256_set1_pd(module.s);
	const __m256d g = _mm256_set1_pd(module.g);
	const __m256d g2 = _mm256_set1_pd(module.g2);
	const auto gains = [&](__m256d x) ZEM_TARGET_AVX2_FMA {
		const __m256d level = _mm256_mul_pd(CFastLogExp::log4(x), toDecibels);
		const __m256d o = Downward ? _mm256_sub_pd(threshold, level) : _mm256_sub_pd(level, threshold);
		const __m256d d = _mm256_sub_pd(o, b);
		const __m256d arc = _mm256_add_pd(_mm256_sqrt_pd(_mm256_sub_pd(g2, _mm256_mul_pd(d, d))), g);
		const __m256d onLine = _mm256_cmp_pd(o, e, _CMP_GE_OQ);
		const __m256d c = _mm256_and_pd(_mm256_cmp_pd(b, o, _CMP_LT_OQ), _mm256_blendv_pd(arc, _mm256_mul_pd(o, s), onLine));
		return CFastLogExp::exp4(_mm256_mul_pd(c, toNepers));
	};
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
		_mm256_storeu_pd(output + i, gains(_mm256_loadu_pd(input + i)));
	if (i == count)
		return;
	alignas(32) double rest[4] = {1.0, 1.0, 1.0, 1.0};
	std::copy(input + i, input + count, rest);
	_mm256_store_pd(rest, gains(_mm256_load_pd(rest)));
	std::copy(rest, rest + (count - i), output + i);
}
#endif

// K1 (inverse, downward), K2 (inverse), K3 (downward), K4 (neither).
template <bool Inverse, bool Downward>
void runCurve(const CModAlphaCompModule& module, const double* input, double* output, std::int32_t count)
{
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		runCurveLanes<Inverse, Downward>(module, input, output, count);
		return;
	}
#endif
	const double threshold = module.T;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double level = std::log(input[i]) * CModAlphaCompModule::kNepersToDecibels;
		const double o = Downward ? threshold - level : level - threshold;
		const double c = module.curve(o);
		output[i] = std::exp((Inverse ? -c : c) * CModAlphaCompModule::kDecibelsToNepers);
	}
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
	if (inverse)
		kernel = downward ? &runCurve<true, true> : &runCurve<true, false>;
	else
		kernel = downward ? &runCurve<false, true> : &runCurve<false, false>;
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
