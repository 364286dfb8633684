#include "Audio/Processes/CModRMSModule.h"

#include <cmath>
#include <numbers>

namespace zem {

namespace {

template <bool TwoPoles>
void runDetector(CModRMSModule& module, const double* input, double* output, std::int32_t count)
{
	const double a = module.a;
	double p1 = module.p1;
	double p2 = module.p2;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const double x = input[i];
		p1 = p1 + (x * x - p1) * a;
		if constexpr (TwoPoles)
		{
			p2 = p2 + (p1 - p2) * a;
			output[i] = std::sqrt(p2) + CModRMSModule::kFloor;
		}
		else
			output[i] = std::sqrt(p1) + CModRMSModule::kFloor;
	}
	module.p1 = p1;
	module.p2 = p2;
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
