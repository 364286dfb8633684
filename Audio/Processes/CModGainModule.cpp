#include "Audio/Processes/CModGainModule.h"

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CBlockArithmetic.h"

#include <cmath>

namespace zem {

void CModGainModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyMakeUp; ++key)
		registerParam(key, params[key]);
	// The make-up is bound only where the process allocates it (the key signal's gain has none).
	const auto* terminal = dynamic_cast<const CAudioProcessTerminalBase*>(owner);
	if (terminal != nullptr && terminal->maxParamIndex >= kKeyMakeUp)
		registerParam(kKeyMakeUp, params[kKeyMakeUp]);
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
}

double CModGainModule::factor() const
{
	if (isMuted)
		return 0.0;
	return d * readParam(params[kKeyMakeUp], kUnboundMakeUp);
}

void CModGainModule::process()
{
	if (outputCount < 1)
		return;
	double* input = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	const double f = factor();
	// A factor that differs from 1 by rounding only hands the input on.
	if (!isMuted && std::fabs(f - 1.0) <= std::fabs(f) * kEpsilon + kEpsilon)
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
	CBlockArithmetic::scale(input, f, output, frames);
	outputs[0].buffer = output;
}

} // namespace zem
