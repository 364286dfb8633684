#include "Audio/Processes/CModGainModule.h"

#include "Audio/CBlockArithmetic.h"

#include <cmath>

namespace zem {

void CModGainModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModGainModule::init()
{
	noise.seed();
}

void CModGainModule::updateParams()
{
	isMuted = readSwitch(params[kKeyMute], false);
	if (isMuted)
		d = 0.0;
	else
	{
		const double gain = readParam(params[kKeyGain], kUnboundGain);
		d = readSwitch(params[kKeyPhaseInvert], false) ? -gain : gain;
	}
	isActive = std::fabs(d - 1.0) > std::fabs(d) * kEpsilon + kEpsilon;
}

void CModGainModule::process()
{
	if (outputCount < 1)
		return;
	double* input = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	if (!isActive)
	{
		outputs[0].buffer = shareBuffer(input);
		return;
	}
	double* output = acquireOutput();
	if (isMuted || input == nullptr)
	{
		fillAntiDenormalNoise(noise, output, frames);
		outputs[0].buffer = output;
		return;
	}
	CBlockArithmetic::scale(input, d, output, frames);
	outputs[0].buffer = output;
}

} // namespace zem
