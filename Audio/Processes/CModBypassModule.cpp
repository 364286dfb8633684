/*
 * Chooses one channel's output block: the processed input, the bypassed input or low-level noise.
 * updateParams turns the enable and solo values into two flags, and process follows them for each
 * block. On the processed path with a second input, processedBlock watches the environment's
 * routing count and, when it moves, starts a bridge that blends remembered sound into the new
 * block. The bridge may also draw on the stereo neighbour, so the order in which the two modules
 * run within a slice matters.
 */
#include "Audio/Processes/CModBypassModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A loaded state or program replaces the module with a fade (its values changed): the way over
// from the routing before goes on in the replacement.
void CModBypassModule::takeOverFrom(const CAudioModule& replaced)
{
	const auto* other = dynamic_cast<const CModBypassModule*>(&replaced);
	// Without a second input processedBlock never runs, so there is no bridge to continue.
	if (other == nullptr || second == nullptr)
		return;
	bridge = other->bridge;
	seenRoutingChanges = other->seenRoutingChanges;
	lastSlice = other->lastSlice;
	hasSeenRouting = other->hasSeenRouting;
}

void CModBypassModule::reset()
{
	bridge.clear();
	// The next processed block then takes the current routing count as its baseline instead of
	// answering it as a change.
	hasSeenRouting = false;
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
		// The negated comparison also counts NaN as off.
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
	// Both flags start from their defaults, since the early return below skips the solo check.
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
	// With groups 0 and 1 at values 0 and 1, a module of group 0 gets any true and own false, so
	// it goes to noise.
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
		outputs[0].buffer = second != nullptr ? processedBlock() : shareBuffer(inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr);
		return;
	}
	if (second != nullptr)
	{
		// Blocks played while bypassed are not remembered, so returning to the processed path must
		// not blend from older sound.
		bridge.clear();
		hasSeenRouting = false;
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

double* CModBypassModule::processedBlock()
{
	double* processed = inputCount > 0 && inputs[0] != nullptr ? inputs[0]->buffer : nullptr;
	const CAudioEnv* env = ownerEnv();
	if (env != nullptr)
	{
		// Compare before storing the new count, or the change would go unnoticed.
		if (hasSeenRouting && env->routingChanges != seenRoutingChanges)
			startBridge(*env);
		seenRoutingChanges = env->routingChanges;
		hasSeenRouting = true;
		lastSlice = env->sliceSerial;
	}
	double* output = processed;
	if (bridge.isActive() && processed != nullptr)
	{
		const CModBypassModule* other = neighbour();
		const double* otherInput = other != nullptr && other->second != nullptr ? other->second->buffer : nullptr;
		output = acquireOutput();
		// The blend works in place, so it gets a copy and the input's buffer stays untouched.
		std::memcpy(output, processed, sizeof(double) * static_cast<std::size_t>(frames));
		bridge.blend(output, second->buffer, otherInput, frames);
	}
	else
		output = shareBuffer(processed);
	bridge.reserve(sampleRate, frames);
	// Remembering follows the blend, so a change during a fade starts from what was actually
	// output.
	bridge.remember(second->buffer, output, frames);
	return output;
}

// The old routing's sound holds until the new routing's samples have come through the graph's
// latency (the linear-phase filters' in Lin-Phase, and the minimum-phase filters' delay), then
// fades into it. The unprocessed input comes through the same latency, so the fit holds there too.
void CModBypassModule::startBridge(const CAudioEnv& env)
{
	const CModBypassModule* other = neighbour();
	std::int64_t otherAt = 0;
	// If the neighbour already ran in this slice, its position is one block ahead: 4096 heard with
	// 512 frames gives 3584.
	if (other != nullptr)
		otherAt = other->bridge.heard() - (other->lastSlice == env.sliceSerial && other->hasSeenRouting ? frames : 0);
	const auto hold = latency + static_cast<std::int32_t>(std::lround(CRoutingBridge::kHoldSeconds * sampleRate));
	// A settling time that belongs to another change counts as 0.
	const double moving = env.routingSettleChange == env.routingChanges ? env.routingSettleSeconds : 0.0;
	bridge.start(other != nullptr ? &other->bridge : nullptr, otherAt, sampleRate, hold,
		static_cast<std::int32_t>(std::lround(std::min(moving, CRoutingBridge::kMaxMovingSeconds) * sampleRate)));
}

CModBypassModule* CModBypassModule::neighbour() const
{
	const auto* terminal = dynamic_cast<const CAudioProcessTerminalBase*>(owner);
	if (terminal == nullptr || channelKey < 0)
		return nullptr;
	// Flipping the lowest bit pairs keys 0 with 1 and 2 with 3.
	const std::int32_t wanted = channelKey ^ 1;
	for (std::int32_t i = 0; i < terminal->slotCount(); ++i)
	{
		auto* module = dynamic_cast<CModBypassModule*>(terminal->slot(i)->current);
		if (module != nullptr && module != this && module->channelKey == wanted && module->second != nullptr)
			return module;
	}
	return nullptr;
}

} // namespace zem
