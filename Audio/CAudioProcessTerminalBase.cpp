#include "Audio/CAudioProcessTerminalBase.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CPairRecoding.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
	for (int i = retiredModules.count() - 1; i >= 0; --i)
		zemDelete(retiredModules[i]);
	for (CModuleSlot* slot : moduleSlots)
	{
		zemDelete(slot->pending);
		zemDelete(slot->old);
		zemDelete(slot->current);
	}
}

CErrorChain* CAudioProcessTerminalBase::init()
{
	maxParamIndex = -1;
	paramTable.clear();
	if (definition != nullptr)
	{
		paramTable.ensureCapacity(definition->allocsByIndex.count());
		for (const auto& entry : definition->allocsByIndex)
		{
			const CAudioParamAllocDef* alloc = entry.value;
			CTerminalParam* param = paramTable.add();
			*param = CTerminalParam{alloc->index, 0, alloc->isSmoothUpdate, alloc->useAllGroups, nullptr, 0};
			maxParamIndex = std::max(maxParamIndex, alloc->index);
		}
		// Bound after the table stops growing: the binding keeps the addresses.
		int i = 0;
		for (const auto& entry : definition->allocsByIndex)
		{
			bindParam(*entry.value, &paramTable[i].storage, &paramTable[i].mask);
			++i;
		}
	}
	// Room the audio thread fills without allocating.
	moduleRunList.ensureCapacity(2 * CAudioProcessPort::kMaxChannels);
	joinedModules.ensureCapacity(CAudioProcessPort::kMaxChannels);
	fadingSlots.ensureCapacity(CAudioProcessPort::kMaxChannels);
	retiredModules.ensureCapacity(2 * CAudioProcessPort::kMaxChannels);
	moduleRunList.clear();
	runListChanged = false;
	const double seconds = definition != nullptr ? definition->getAttrDouble("xfade-length") : 0.0;
	xfadeSeconds = std::max(std::isfinite(seconds) ? seconds : 0.0, kMinFadeSeconds);
	return nullptr;
}

void CAudioProcessTerminalBase::regModuleParam(CAudioProcessTerminalBase* terminal, std::int32_t index,
	const CAudioParamStorage** out)
{
	for (const CTerminalParam& param : terminal->paramTable)
	{
		if (param.index == index)
		{
			*out = param.storage;
			return;
		}
	}
	// The slot stays as it was: the module reads its own unbound value.
	char line[256];
	if (terminal->fullName != nullptr && !terminal->fullName->isEmpty())
		std::snprintf(line, sizeof(line), "regModuleParam error %i // %s", static_cast<int>(index),
			terminal->fullName->c_str());
	else
		std::snprintf(line, sizeof(line), "regModuleParam error %i", static_cast<int>(index));
	writeLog(line);
}

void CAudioProcessTerminalBase::findPortInputs(CAudioProcessTerminalBase* terminal, CAudioChannelSource** out,
	CAudioChannelSource* const* requested, std::int32_t count, std::int32_t portNumber)
{
	if (count < 1)
		return;
	const CAudioProcessPort* port = terminal->findInputPort(portNumber);
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = nullptr;
	if (port == nullptr)
		return;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const CAudioChannelSource* wanted = requested[i];
		if (wanted == nullptr)
			continue;
		CAudioChannelSource* sameGroup = nullptr;
		for (std::int32_t c = 0; c < port->channelCount; ++c)
		{
			CAudioChannelSource* channel = port->slots[c];
			if (channel == nullptr || channel->group != wanted->group)
				continue;
			if (channel->key == wanted->key)
			{
				out[i] = channel;
				break;
			}
			sameGroup = channel;
		}
		// A single request falls back to the last channel of its group.
		if (count == 1 && out[0] == nullptr)
			out[0] = sameGroup;
	}
}

CAudioModule* CAudioProcessTerminalBase::ensureModule(CModuleSlot& slot)
{
	// The slot's current module is destroyed only when it is neither fading out nor retired.
	if (slot.current != nullptr && slot.current != slot.old)
		zemDelete(slot.current);
	slot.current = takeModule();
	return slot.current;
}

CAudioModule* CAudioProcessTerminalBase::takeModule()
{
	if (!retiredModules.isEmpty())
	{
		CAudioModule* module = retiredModules.last();
		retiredModules.setCount(retiredModules.count() - 1);
		// A spare kept what it held for the channel it served (a reset of the terminal reaches
		// only the modules in its slots): it joins as one made now would, from the start that
		// reset gives. Results it keeps (a rest state searched) are the same for a new module.
		module->reset();
		return module;
	}
	CAudioModule* module = createModule();
	module->owner = this;
	module->contextData = contextData;
	module->bufferCache = bufferCache;
	module->element = element;
	module->ensureParamFlags(maxParamIndex + 1);
	module->regModuleParams();
	return module;
}

void CAudioProcessTerminalBase::rebuildWhole(CArray<CAudioModule*>& fresh)
{
	if (moduleSlots.isEmpty())
	{
		CModuleSlot* slot = moduleSlots.addNew();
		CAudioModule* module = ensureModule(*slot);
		module->group = group;
		module->channelKey = -1;
		runListChanged = true;
		fresh.add(module);
	}
	CAudioModule* module = moduleSlots[0]->current;
	module->inputs = port0 != nullptr ? port0->slots : nullptr;
	module->inputCount = port0 != nullptr ? port0->channelCount : 0;
}

void CAudioProcessTerminalBase::rebuildPerChannel(CArray<CAudioModule*>& fresh)
{
	// Channel key -> port slot index, -1 when absent or consumed.
	std::int32_t slotOfKey[CAudioProcessPort::kMaxChannels];
	std::fill(std::begin(slotOfKey), std::end(slotOfKey), -1);
	const std::int32_t channelCount = port0 != nullptr ? port0->channelCount : 0;
	for (std::int32_t c = 0; c < channelCount; ++c)
	{
		const CAudioChannelSource* channel = port0->slots[c];
		if (channel != nullptr && channel->key >= 0 && channel->key < CAudioProcessPort::kMaxChannels)
			slotOfKey[channel->key] = c;
	}
	for (int i = 0; i < moduleSlots.count();)
	{
		CModuleSlot* slot = moduleSlots[i];
		const std::int32_t key = slot->current->channelKey;
		const bool present = key >= 0 && key < CAudioProcessPort::kMaxChannels && slotOfKey[key] >= 0;
		if (present)
		{
			slot->current->group = port0->slots[slotOfKey[key]]->group;
			slot->current->inputs = &port0->slots[slotOfKey[key]];
			slotOfKey[key] = -1;
			++i;
			continue;
		}
		retiredModules.add(slot->current);
		slot->current = nullptr;
		dropPending(*slot);
		zemDelete(slot->old);
		moduleSlots.removeAt(i);
		runListChanged = true;
	}
	for (std::int32_t key = 0; key < CAudioProcessPort::kMaxChannels; ++key)
	{
		if (slotOfKey[key] < 0)
			continue;
		CModuleSlot* slot = moduleSlots.addNew();
		CAudioModule* module = ensureModule(*slot);
		module->group = port0->slots[slotOfKey[key]]->group;
		module->channelKey = key;
		module->inputs = &port0->slots[slotOfKey[key]];
		runListChanged = true;
		fresh.add(module);
	}
	for (CModuleSlot* slot : moduleSlots)
		slot->current->inputCount = 1;
}

void CAudioProcessTerminalBase::setModuleOutputs(CAudioModule& module, std::int32_t outputLatency)
{
	module.outputCount = std::min(module.inputCount, CAudioModule::kMaxChannels);
	for (std::int32_t i = 0; i < module.outputCount; ++i)
	{
		const CAudioChannelSource* input = module.inputs[i];
		module.outputs[i] = CAudioModule::COutput{input->key, input->group, outputLatency, nullptr};
	}
}

void CAudioProcessTerminalBase::rebuildModules()
{
	CArray<CAudioModule*>& fresh = joinedModules;
	fresh.clear();
	if (definition != nullptr && definition->isTerminalWhole)
		rebuildWhole(fresh);
	else
		rebuildPerChannel(fresh);
	for (CModuleSlot* slot : moduleSlots)
	{
		CAudioModule& module = *slot->current;
		module.sampleRate = inputSampleRate;
		module.latency = inputLatency;
		setModuleOutputs(module, inputLatency);
	}
	for (CAudioModule* module : fresh)
		module->init();
}

void CAudioProcessTerminalBase::flagModule(CAudioModule& module, std::int32_t index)
{
	if (std::uint8_t* flag = module.paramFlag(index))
		*flag = 1;
	module.isDirty = true;
}

void CAudioProcessTerminalBase::flagAll(CAudioModule& module)
{
	for (std::int32_t i = 0; i < module.paramFlagCount; ++i)
		if (module.paramFlags[i] != nullptr)
			*module.paramFlags[i] = 1;
	module.isFirstUpdate = true;
}

void CAudioProcessTerminalBase::clearFlags(CAudioModule& module)
{
	for (std::int32_t i = 0; i < module.paramFlagCount; ++i)
		if (module.paramFlags[i] != nullptr)
			*module.paramFlags[i] = 0;
}

void CAudioProcessTerminalBase::runModuleUpdate(CAudioModule& module)
{
	module.updateParams();
	module.isFirstUpdate = false;
	module.isDirty = false;
}

void CAudioProcessTerminalBase::update()
{
	if (relinked)
	{
		// Every module is updated with the newest values below; those whose values changed with
		// the relink (a parameter at the sample the oversampling changes) fade to them.
		CAudioModule* changedModules[CAudioProcessPort::kMaxChannels];
		const std::int32_t changedCount = collectSmoothlyChanged(changedModules);
		for (CTerminalParam& param : paramTable)
			param.relinkMask = 0;
		for (CModuleSlot* slot : moduleSlots)
			dropPending(*slot);
		// A running fade goes on across the relink, so that a change just before it sounds as
		// without it; the list is rebuilt from the slots that stay.
		fadingSlots.clear();
		rebuildModules();
		outputFormatChanged = true;
		cancelTimers();
		fadeLength = static_cast<std::int32_t>(std::lround(inputSampleRate * xfadeSeconds));
		for (CModuleSlot* slot : moduleSlots)
			if (slot->isFading)
				carryFade(*slot);
		for (CModuleSlot* slot : moduleSlots)
		{
			if (std::find(changedModules, changedModules + changedCount, slot->current) != changedModules + changedCount
				&& startCrossfade(*slot))
			{
				fadingSlots.add(slot);
				continue;
			}
			flagAll(*slot->current);
			slot->current->isDirty = true;
			runModuleUpdate(*slot->current);
			clearFlags(*slot->current);
			slot->isRefadeRequested = false;
		}
		if (carryDonor != nullptr)
			carryJoinedStates();
		// A fade that came with the relink starts now, as without the relink: a parameter change
		// meets the samples in the process when it comes, and a new chain's latency is no reason
		// to hear it later (waiting for the new input, a gain cut at a change between
		// linear-phase rates was heard a latency late, 1.5 dB over the cut alone).
		fadeBookkeeping();
		endSteps();
		return;
	}
	carryDonor = nullptr;
	// After a reset the sound starts afresh: a change that comes before the first block played is
	// heard from its first sample, as one made before the reset is, with nothing to fade from.
	bool smooth = !isAtRest && definition != nullptr && definition->isSmoothUpdate;
	bool changed = false;
	for (const CTerminalParam& param : paramTable)
	{
		if (param.mask == 0)
			continue;
		changed = true;
		smooth = smooth || (!isAtRest && param.isSmooth);
		for (CModuleSlot* slot : moduleSlots)
			if (concerns(param, param.mask, *slot->current))
				flagModule(*slot->current, param.index);
	}
	if (changed)
	{
		updateChanged(smooth);
		if (takesPartInRelinkChanges())
			lastChangeSerial = context->env->sliceSerial;
	}
	fadeBookkeeping();
	endSteps();
}

void CAudioProcessTerminalBase::carryStatesFrom(CAudioProcessBase* donor)
{
	carryDonor = dynamic_cast<CAudioProcessTerminalBase*>(donor);
	if (carryDonor != nullptr && carryDonor->definition != definition)
		carryDonor = nullptr;
}

void CAudioProcessTerminalBase::carryJoinedStates()
{
	for (CAudioModule* module : joinedModules)
		if (const CAudioModule* donor = findDonorModule(module->channelKey))
			module->carryStateFrom(*donor);
	joinedModules.clear();
	carryDonor = nullptr;
}

// The donor's module of the channel, or the one it retired for it in its own update of this
// block (a spare keeps what it held until it is taken again), else its only module.
const CAudioModule* CAudioProcessTerminalBase::findDonorModule(std::int32_t channelKey) const
{
	const CAudioProcessTerminalBase& donor = *carryDonor;
	for (const CModuleSlot* slot : donor.moduleSlots)
		if (slot->current->channelKey == channelKey)
			return slot->current;
	for (std::int32_t i = donor.retiredModules.count() - 1; i >= 0; --i)
		if (donor.retiredModules[i]->channelKey == channelKey)
			return donor.retiredModules[i];
	return donor.moduleSlots.count() == 1 ? donor.moduleSlots[0]->current : nullptr;
}

// The modules that a smooth change of this update concerns. Across a relink they keep the
// values (and coefficients) they ran with and fade out to a replacement with the new ones, as
// without the relink, so that a change and an oversampling switch at one sample sound as the
// change alone: a gain that would fade in, say, does not jump ahead of the compressor's attack.
std::int32_t CAudioProcessTerminalBase::collectSmoothlyChanged(CAudioModule** modules) const
{
	std::int32_t count = 0;
	if (isAtRest)
		return 0;
	for (const CTerminalParam& param : paramTable)
	{
		if (param.relinkMask == 0 || !((definition != nullptr && definition->isSmoothUpdate) || param.isSmooth))
			continue;
		for (CModuleSlot* slot : moduleSlots)
		{
			CAudioModule* module = slot->current;
			if (module == nullptr || count >= CAudioProcessPort::kMaxChannels
				|| std::find(modules, modules + count, module) != modules + count || !concerns(param, param.relinkMask, *module))
				continue;
			modules[count++] = module;
		}
	}
	return count;
}

bool CAudioProcessTerminalBase::concerns(const CTerminalParam& param, std::uint32_t mask, const CAudioModule& module)
{
	if (param.allGroups)
		return true;
	if (param.storage != nullptr && param.storage->isFormatSet)
	{
		const std::int32_t bit = param.storage->isSingleGroup ? 0 : module.group;
		return bit >= 0 && bit < 32 && (mask >> bit & 1u) != 0;
	}
	return (mask & 1u) != 0;
}

// The processes of an oversampling chain are built and primed aside, on the main thread while the
// audio thread plays: they must not touch the instance's environment, and their filters set no
// level.
bool CAudioProcessTerminalBase::takesPartInRelinkChanges() const
{
	return context != nullptr && context->env != nullptr && !context->isBuiltAside;
}

void CAudioProcessTerminalBase::noteChangesOfRelink()
{
	bool isAnyChanged = false;
	for (CTerminalParam& param : paramTable)
	{
		param.relinkMask = param.mask;
		isAnyChanged = isAnyChanged || param.mask != 0;
	}
	if (!takesPartInRelinkChanges())
		return;
	// In real time the new chain comes once the main thread has built it, often blocks after the
	// values that chose it: values of ours that changed since it was wanted came with it as well.
	const std::uint64_t wantedSince = context->env->relinkWantedSince;
	isAnyChanged = isAnyChanged || (wantedSince != 0 && lastChangeSerial >= wantedSince);
	if (!isAnyChanged)
		return;
	for (const CModuleSlot* slot : moduleSlots)
		if (slot->current != nullptr && slot->current->valuesSetLevel())
		{
			context->env->valuesChangeWithRelink = true;
			return;
		}
}

void CAudioProcessTerminalBase::updateChanged(bool smooth)
{
	for (CModuleSlot* slot : moduleSlots)
	{
		CAudioModule& module = *slot->current;
		if (!module.isDirty)
			continue;
		if (!smooth)
			runModuleUpdate(module);
		else if (slot->pending != nullptr)
		{
			// The newest values replace the replacement still being prepared.
			startCrossfade(*slot);
			module.isDirty = false;
		}
		else if (slot->isFading)
		{
			// The running fade finishes first; a new one follows with the newest values.
			slot->isRefadeRequested = true;
			module.isDirty = false;
		}
		else if (startCrossfade(*slot))
			fadingSlots.add(slot);
	}
	for (CModuleSlot* slot : moduleSlots)
		clearFlags(*slot->current);
}

void CAudioProcessTerminalBase::fadeBookkeeping()
{
	for (int i = 0; i < fadingSlots.count();)
	{
		CModuleSlot* slot = fadingSlots[i];
		if (slot->pending != nullptr)
		{
			if (!slot->pending->pollPrepared())
			{
				// Looks again in the next block's update.
				addTimer(0.0, &slot->isPollDue);
				++i;
			}
			else if (!beginFade(*slot))
				fadingSlots.removeAt(i);
			else
				++i;
			continue;
		}
		if (!slot->isTimerDone)
		{
			++i;
			continue;
		}
		// The slot's replacement is looked at again right away.
		if (slot->isRefadeRequested && startCrossfade(*slot))
			continue;
		if (slot->isFading)
			finishFade(*slot);
		fadingSlots.removeAt(i);
	}
}

void CAudioProcessTerminalBase::endSteps()
{
	if (outputFormatChanged)
	{
		outputFormatChanged = false;
		outputListChanged = false;
		updateOutputFormat();
	}
	else if (outputListChanged)
	{
		outputListChanged = false;
		rebuildOutputRecords();
	}
	if (runListChanged)
	{
		runListChanged = false;
		rebuildRunList();
	}
}

// Gives `module` the group, rate, latency and inputs of `model`, and outputs to match.
void CAudioProcessTerminalBase::placeLike(CAudioModule& module, const CAudioModule& model)
{
	module.group = model.group;
	module.sampleRate = model.sampleRate;
	module.latency = model.latency;
	module.inputs = model.inputs;
	module.inputCount = model.inputCount;
	setModuleOutputs(module, module.latency);
}

bool CAudioProcessTerminalBase::startCrossfade(CModuleSlot& slot)
{
	// A fade whose time is over ends before the next replacement is prepared.
	if (slot.isFading)
		finishFade(slot);
	dropPending(slot);
	CAudioModule& fresh = *takeModule();
	const CAudioModule& model = *slot.current;
	fresh.channelKey = model.channelKey;
	placeLike(fresh, model);
	fresh.init();
	flagAll(fresh);
	runModuleUpdate(fresh);
	clearFlags(fresh);
	fresh.takeOverFrom(model);
	// The fade starts in the bookkeeping once the replacement is prepared, for most modules
	// within this same update.
	slot.pending = &fresh;
	slot.isRefadeRequested = false;
	// Nothing of an earlier fade is left to wait for.
	slot.isTimerDone = true;
	return true;
}

void CAudioProcessTerminalBase::takeNewestValues(CModuleSlot& slot)
{
	CAudioModule& module = *slot.current;
	flagAll(module);
	runModuleUpdate(module);
	clearFlags(module);
	slot.isRefadeRequested = false;
}

void CAudioProcessTerminalBase::dropPending(CModuleSlot& slot)
{
	retire(slot.pending);
	slot.pending = nullptr;
}

bool CAudioProcessTerminalBase::beginFade(CModuleSlot& slot)
{
	CAudioModule& fresh = *slot.pending;
	slot.pending = nullptr;
	slot.old = slot.current;
	slot.current = &fresh;
	CAudioModule& old = *slot.old;
	outputListChanged = true;
	runListChanged = true;

	bool sameLayout = fresh.outputCount == old.outputCount;
	for (std::int32_t i = 0; sameLayout && i < fresh.outputCount; ++i)
		sameLayout = fresh.outputs[i].key == old.outputs[i].key && fresh.outputs[i].group == old.outputs[i].group;
	if (!sameLayout)
	{
		retire(slot.old);
		slot.old = nullptr;
		slot.isFading = false;
		slot.oscillatorCount = 0;
		return false;
	}
	std::int32_t longest = 0;
	for (std::int32_t i = 0; i < fresh.outputCount; ++i)
	{
		if (fresh.outputs[i].latency != old.outputs[i].latency)
			outputFormatChanged = true;
		longest = std::max(longest, fresh.outputs[i].latency);
	}
	slot.isFading = true;
	slot.isTimerDone = false;
	slot.isRefadeRequested = false;
	const double step = M_PI / std::max(fadeLength, 1);
	slot.oscillatorCount = fresh.outputCount;
	for (std::int32_t i = 0; i < slot.oscillatorCount; ++i)
		slot.oscillators[i] = CFadeOscillator{0.5, 0.5 * std::cos(step), 2.0 * std::cos(step)};
	slot.waitSamples = std::max(longest - inputLatency, 0);
	slot.fadeSamples = fadeLength;
	addTimer(double(slot.waitSamples + fadeLength) / inputSampleRate, &slot.isTimerDone);
	updatePending = 1;
	return true;
}

void CAudioProcessTerminalBase::retire(CAudioModule* module)
{
	if (module != nullptr)
		retiredModules.add(module);
}

void CAudioProcessTerminalBase::finishFade(CModuleSlot& slot)
{
	slot.isFading = false;
	slot.oscillatorCount = 0;
	retire(slot.old);
	slot.old = nullptr;
	runListChanged = true;
}

// The fading-out module takes the slot's new inputs, rate and latency but keeps the values and
// coefficients it had; the fade goes on where it was once the latency of the new input has passed
// (a new oversampling chain delivers silence that long), its end timed anew. The samples left and
// the oscillators' steps are counted at the new rate, so that the fade keeps its length in time.
void CAudioProcessTerminalBase::carryFade(CModuleSlot& slot)
{
	CAudioModule& old = *slot.old;
	const CAudioModule& current = *slot.current;
	if (old.sampleRate > 0.0 && current.sampleRate > 0.0 && old.sampleRate != current.sampleRate)
		retimeFade(slot, current.sampleRate / old.sampleRate);
	placeLike(old, current);
	bool sameLayout = old.outputCount == current.outputCount && old.outputCount >= slot.oscillatorCount;
	for (std::int32_t i = 0; sameLayout && i < old.outputCount; ++i)
		sameLayout = old.outputs[i].key == current.outputs[i].key && old.outputs[i].group == current.outputs[i].group;
	if (!sameLayout)
	{
		finishFade(slot);
		return;
	}
	fadingSlots.add(&slot);
	slot.waitSamples += inputLatency;
	addTimer(double(slot.waitSamples + slot.fadeSamples) / inputSampleRate, &slot.isTimerDone);
	runListChanged = true;
}

void CAudioProcessTerminalBase::retimeFade(CModuleSlot& slot, double ratio)
{
	slot.waitSamples = static_cast<std::int32_t>(std::lround(slot.waitSamples * ratio));
	slot.fadeSamples = std::max(static_cast<std::int32_t>(std::lround(slot.fadeSamples * ratio)), 1);
	const double step = M_PI / std::max(fadeLength, 1);
	for (std::int32_t i = 0; i < slot.oscillatorCount; ++i)
	{
		// e = 0.5 cos(phase): the phase the fade has reached, on at the new rate's step.
		CFadeOscillator& osc = slot.oscillators[i];
		const double phase = std::acos(std::clamp(2.0 * osc.value, -1.0, 1.0));
		osc.previous = 0.5 * std::cos(phase - step);
		osc.coefficient = 2.0 * std::cos(step);
	}
}

void CAudioProcessTerminalBase::endAllFades()
{
	// A slot still preparing its replacement stays listed.
	for (int i = fadingSlots.count() - 1; i >= 0; --i)
	{
		CModuleSlot* slot = fadingSlots[i];
		if (slot->isFading)
			finishFade(*slot);
		if (slot->pending == nullptr)
			fadingSlots.removeAt(i);
	}
}

void CAudioProcessTerminalBase::mixCrossfade(CModuleSlot& slot, std::int32_t frames)
{
	CAudioModule& fresh = *slot.current;
	CAudioModule& old = *slot.old;
	const std::int32_t startWait = slot.waitSamples;
	const std::int32_t startFade = slot.fadeSamples;
	for (std::int32_t i = 0; i < slot.oscillatorCount; ++i)
	{
		const double* oldData = old.outputs[i].buffer;
		const double* freshData = fresh.outputs[i].buffer;
		if (oldData == nullptr || freshData == nullptr)
			continue;
		auto* mixed = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
		std::int32_t k = 0;
		const std::int32_t wait = std::min(frames, startWait);
		std::memcpy(mixed, oldData, sizeof(double) * static_cast<std::size_t>(wait));
		k = wait;
		const std::int32_t fadeEnd = k + std::min(frames - k, startFade);
		CFadeOscillator& osc = slot.oscillators[i];
		for (; k < fadeEnd; ++k)
		{
			const double e = osc.value;
			mixed[k] = (e + 0.5) * oldData[k] + (0.5 - e) * freshData[k];
			const double next = osc.coefficient * osc.value - osc.previous;
			osc.previous = osc.value;
			osc.value = next;
		}
		std::memcpy(mixed + k, freshData + k, sizeof(double) * static_cast<std::size_t>(frames - k));
		CAudioBufferCache::release(old.outputs[i].buffer);
		old.outputs[i].buffer = nullptr;
		CAudioBufferCache::release(fresh.outputs[i].buffer);
		fresh.outputs[i].buffer = mixed;
	}
	for (std::int32_t i = 0; i < old.outputCount; ++i)
	{
		CAudioBufferCache::release(old.outputs[i].buffer);
		old.outputs[i].buffer = nullptr;
	}
	const std::int32_t wait = std::min(frames, startWait);
	slot.waitSamples -= wait;
	slot.fadeSamples -= std::min(frames - wait, startFade);
}

void CAudioProcessTerminalBase::distributeOutputs(CAudioModule::COutput* const* records, std::int32_t count,
	std::int32_t frames)
{
	blockFrames = frames;
	for (std::int32_t i = 0; i < count; ++i)
	{
		double* buffer = records[i]->buffer;
		records[i]->buffer = nullptr;
		deliverOutput(records[i]->key, buffer);
	}
}

void CAudioProcessTerminalBase::rebuildOutputRecords()
{
	outputRecordCount = 0;
	for (CModuleSlot* slot : moduleSlots)
		for (std::int32_t i = 0; i < slot->current->outputCount && outputRecordCount < kMaxOutputChannels; ++i)
			outputRecords[outputRecordCount++] = &slot->current->outputs[i];
}

void CAudioProcessTerminalBase::updateOutputFormat()
{
	outputSampleRate = inputSampleRate;
	rebuildOutputRecords();
	for (std::int32_t i = 0; i < outputRecordCount; ++i)
		outputFormat[i] = CAudioChannelFormat{outputRecords[i]->key, outputRecords[i]->group, outputRecords[i]->latency};
	outputChannelCount = outputRecordCount;
	updateOutputLinks();
}

void CAudioProcessTerminalBase::rebuildRunList()
{
	moduleRunList.clear();
	for (CModuleSlot* slot : moduleSlots)
	{
		moduleRunList.add(slot->current);
		if (slot->isFading && slot->old != nullptr)
			moduleRunList.add(slot->old);
	}
}

void CAudioProcessTerminalBase::process()
{
	gatherInputs();
	if (definition != nullptr && definition->recodesPairs && context != nullptr && context->pairRecoding != nullptr)
		recodePairs(*context->pairRecoding);
	const std::int32_t count = moduleRunList.count();
	for (std::int32_t i = 0; i < count; ++i)
	{
		CAudioModule* module = moduleRunList[i];
		module->frames = blockFrames;
		if (i + 1 < count)
		{
			moduleRunList[i + 1]->frames = blockFrames;
			if (module->processWith(*moduleRunList[i + 1]))
			{
				++i;
				continue;
			}
		}
		module->process();
	}
	for (CModuleSlot* slot : fadingSlots)
		if (slot->isFading)
			mixCrossfade(*slot, blockFrames);
	// The fading slots' old modules' outputs were released by the mix.
	distributeOutputs(outputRecords, outputRecordCount, blockFrames);
	releaseBuffers();
	isAtRest = false;
}

// Both channels of a pair must be this terminal's (a pair across channel groups is left alone).
void CAudioProcessTerminalBase::recodePairs(const CPairRecoding& recoding)
{
	if (recoding.appliesNow() && recodedBlock != recoding.block)
	{
		// Changes still on their way when the next come (within the latency) take effect now.
		if (waitingCount > 0)
			applyWaitingChanges(0);
		recodedBlock = recoding.block;
		std::copy(recoding.changes, recoding.changes + recoding.count, waitingChanges);
		waitingCount = recoding.count;
		const double ratio = recoding.rate > 0.0 ? inputSampleRate / recoding.rate : 1.0;
		waitingSamples = std::max(inputLatency - static_cast<std::int32_t>(std::lround(recoding.latency * ratio)), 0);
	}
	if (waitingCount == 0)
		return;
	if (waitingSamples >= blockFrames)
	{
		waitingSamples -= blockFrames;
		return;
	}
	applyWaitingChanges(waitingSamples);
}

void CAudioProcessTerminalBase::applyWaitingChanges(std::int32_t at)
{
	for (std::int32_t i = 0; i < waitingCount; ++i)
	{
		const CPairRecoding::CChange& change = waitingChanges[i];
		CAudioModule* first = moduleOfKey(change.firstKey);
		CAudioModule* second = moduleOfKey(change.secondKey);
		if (first != nullptr && second != nullptr && first != second)
			first->recodePairWith(*second, change.toMidSide, at);
	}
	waitingCount = 0;
}

CAudioModule* CAudioProcessTerminalBase::moduleOfKey(std::int32_t channelKey) const
{
	for (const CModuleSlot* slot : moduleSlots)
		if (slot->current->channelKey == channelKey)
			return slot->current;
	return nullptr;
}

void CAudioProcessTerminalBase::reset()
{
	CAudioProcessBase::reset();
	waitingCount = 0;
	// The sound starts afresh with the newest settings. A replacement still being prepared takes
	// over now (and finishes its preparation itself), as when it was prepared in time, so what
	// follows a reset never depends on how fast a worker was.
	for (CModuleSlot* slot : moduleSlots)
		if (slot->pending != nullptr)
			beginFade(*slot);
	cancelTimers();
	endAllFades();
	// A change that came during a fade waited for it: the module that plays on takes its values
	// now, as the fade's end would have done, rather than losing them with the fade the reset
	// ends. In place: a terminal that rejoins the graph is reset before its links are rebuilt, so
	// no replacement can be wired here.
	for (CModuleSlot* slot : moduleSlots)
		if (slot->isRefadeRequested)
			takeNewestValues(*slot);
	for (CModuleSlot* slot : moduleSlots)
		slot->current->reset();
	endSteps();
	isAtRest = true;
}

} // namespace zem
