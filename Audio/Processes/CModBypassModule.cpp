#include "Audio/Processes/CModBypassModule.h"

#include "Audio/CAudioParamStorage.h"

namespace zem {

void CModBypassModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModBypassModule::init()
{
	noise.seed();
}

void CModBypassModule::readSolo(const CParamSlot& slot, std::int32_t ownGroup, bool& any, bool& own)
{
	any = false;
	own = false;
	const CAudioParamStorage* storage = slot.storage;
	if (storage == nullptr)
		return;
	for (std::int32_t g = 0; g < storage->groupCount; ++g)
	{
		if (storage->getGroupLength(g) <= 0 || !(storage->getGroupValues(g)[0] >= 0.5))
			continue;
		any = true;
		own = own || g == ownGroup;
	}
}

void CModBypassModule::updateParams()
{
	if (isFirstUpdate && owner != nullptr)
		second = findPortInput(1);
	isNoise = false;
	passFirst = true;
	if (hasValue(params[kKeyEnable]))
	{
		const bool enabled = readSwitch(params[kKeyEnable], false);
		passFirst = !enabled;
		if (enabled && second == nullptr)
		{
			isNoise = true;
			return;
		}
	}
	bool any = false;
	bool own = false;
	readSolo(params[kKeyGroupSolo], group, any, own);
	if (any && !own)
	{
		isNoise = true;
		passFirst = false;
	}
}

void CModBypassModule::process()
{
	if (outputCount < 1)
		return;
	if (passFirst)
	{
		outputs[0].buffer = shareBuffer(inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr);
		return;
	}
	double* bypassed = second != nullptr ? second->buffer : nullptr;
	if (isNoise || bypassed == nullptr)
	{
		double* output = acquireOutput();
		fillAntiDenormalNoise(noise, output, frames);
		outputs[0].buffer = output;
		return;
	}
	outputs[0].buffer = shareBuffer(bypassed);
}

} // namespace zem
