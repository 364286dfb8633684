/*
 * Cross-fades two channels with one weight per block. A parameter update turns the mix fraction
 * into that weight and into two pass flags; processing then hands on one input's buffer or blends
 * both into an acquired output.
 */
#include "Audio/Processes/CModMixModule.h"

#include <cmath>
#include <numbers>

namespace zem {

double CModMixModule::weightFor(double mix)
{
	// The curve is flat at both ends: mix 0.25 gives about 0.146, 0.5 gives 0.5, 0.75 gives about
	// 0.854.
	return 0.5 - 0.5 * std::cos(std::numbers::pi * mix);
}

void CModMixModule::regModuleParams()
{
	registerParam(kKeyMix, params[kKeyMix]);
}

void CModMixModule::updateParams()
{
	if (isFirstUpdate && owner != nullptr)
		second = findPortInput(1);
	if (params[kKeyMix].changed != 0)
		w = weightFor(readParam(params[kKeyMix], kUnboundMix));
	const bool blends = second != nullptr && w > kFirstBelow;
	passFirst = !blends;
	passSecond = blends && w >= kSecondFrom;
}

void CModMixModule::process()
{
	if (outputCount < 1)
		return;
	double* first = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	double* wet = second != nullptr ? second->buffer : nullptr;
	if (passFirst || (wet == nullptr && first != nullptr))
	{
		outputs[0].buffer = shareBuffer(first);
		return;
	}
	if (passSecond || first == nullptr)
	{
		outputs[0].buffer = shareBuffer(wet);
		return;
	}
	double* output = acquireOutput();
	const double weight = w;
	for (std::int32_t i = 0; i < frames; ++i)
		output[i] = (wet[i] - first[i]) * weight + first[i];
	outputs[0].buffer = output;
}

} // namespace zem
