#include "Audio/Processes/CModRMSModule.h"

#include "Audio/CFastLogExp.h"

#include <cmath>
#include <numbers>

namespace zem {

namespace {

// p + (x² - p) a is evaluated as b p + a x² with b = 1 - a: the chain from one sample's mean to
// the next is then one multiply-add instead of a subtraction, a multiply and an add. The square
// roots run afterwards over the whole block, where they need not wait for each other.
template <bool TwoPoles>
inline void runPoles(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	const double a = module.a;
	const double b = 1.0 - a;
	double p1 = module.p1;
	double p2 = module.p2;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double x = input[i];
		p1 = b * p1 + a * (x * x);
		if constexpr (TwoPoles)
		{
			p2 = b * p2 + a * p1;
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

#if ZEM_FAST_LOG_EXP
template <bool TwoPoles>
ZEM_TARGET_AVX2_FMA void runDetectorFma(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	runPoles<TwoPoles>(module, input, output, count);
	const __m256d floor = _mm256_set1_pd(CModRMSModule::kFloor);
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
		_mm256_storeu_pd(output + i, _mm256_add_pd(_mm256_sqrt_pd(_mm256_loadu_pd(output + i)), floor));
	rootsOf(output + i, count - i);
}
#endif

template <bool TwoPoles>
void runDetector(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	runPoles<TwoPoles>(module, input, output, count);
	rootsOf(output, count);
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
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
		kernel = type != 0 ? &runDetectorFma<true> : &runDetectorFma<false>;
	else
#endif
		kernel = type != 0 ? &runDetector<true> : &runDetector<false>;
	p1 = 0.0;
	p2 = 0.0;
}

void CModRMSModule::reset()
{
	p1 = 0.0;
	p2 = 0.0;
}

void CModRMSModule::process()
{
	if (outputCount < 1 || kernel == nullptr)
		return;
	double* output = acquireOutput();
	kernel(*this, inputOrSilence(0, output), output, frames);
	outputs[0].buffer = output;
}

} // namespace zem
