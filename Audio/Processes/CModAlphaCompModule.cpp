#include "Audio/Processes/CModAlphaCompModule.h"

#include <numbers>

namespace zem {

namespace {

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
