// Block processing: slices cut at event offsets, the host's samples into the graph and its
// output back, processing switched on and off. Audio thread unless a function says otherwise.
#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDefBaseInit.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Audio/CAudioThreadScope.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CDSPModDelay.h"
#include "Audio/CDenormalModeGuard.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

namespace {

// A host sample that is not finite (NaN, ±Inf) enters as 0: one bad block must not leave NaN
// in the graph's filter and envelope states for ever.
template <typename Sample>
inline double finiteOrZero(Sample value)
{
	const double sample = static_cast<double>(value);
	return std::isfinite(sample) ? sample : 0.0;
}

template <typename Sample>
void copyChannel(const Sample* source, std::int32_t stride, double* destination, std::int32_t length)
{
	if (stride == 1)
	{
		for (std::int32_t t = 0; t < length; ++t)
			destination[t] = finiteOrZero(source[t]);
		return;
	}
	for (std::int32_t t = 0; t < length; ++t)
		destination[t] = finiteOrZero(source[std::int64_t(t) * stride]);
}

template <typename Sample>
void writeChannel(const double* source, Sample* destination, std::int32_t stride, std::int32_t length)
{
	if (stride == 1)
	{
		for (std::int32_t t = 0; t < length; ++t)
			destination[t] = static_cast<Sample>(source[t]);
		return;
	}
	for (std::int32_t t = 0; t < length; ++t)
		destination[std::int64_t(t) * stride] = static_cast<Sample>(source[t]);
}

template <typename Sample>
void zeroChannel(Sample* destination, std::int32_t stride, std::int32_t length)
{
	if (stride == 1)
	{
		std::memset(destination, 0, sizeof(Sample) * static_cast<std::size_t>(length));
		return;
	}
	for (std::int32_t t = 0; t < length; ++t)
		destination[std::int64_t(t) * stride] = Sample(0);
}

} // namespace

void CAudioWrapper::processBlock(void* const* inputs, void* const* outputs, std::int32_t frames)
{
	if (frames <= 0 || m_mainProcess == nullptr || m_env == nullptr)
	{
		clearEvents();
		return;
	}
	CDenormalModeGuard denormalMode;
	CAudioThreadScope audioThread;
	if (m_needsReconfigure.load(std::memory_order_acquire))
		applyChannelCountChange();
	// Offline there is no deadline: the work left for the main thread (routing, parked values,
	// chains) is done here, before the block, so that every render of an input is the same.
	if (m_env->isOffline.load(std::memory_order_relaxed))
		runTasks(false, false);
	const std::int32_t latency = m_env->latency;
	sortEvents();
	// A program the host sends at a sample of the block is heard from that sample, as a
	// parameter change is. The host hands the program to the controller (on its own thread), whose
	// registry sets the program's values as changes pending for the audio thread: they are taken at
	// the program event's slice, not at the block's first. When the controller had the program by
	// the time the block reaches the event (a host calls it before it queues the program), its
	// values are heard from that sample. When the controller gets it later, the block cannot hear
	// it (the values exist on the other thread only; reading them here would mean waiting for its
	// locks): it is heard from the first slice boundary after the controller's call, as any change
	// made on another thread is, at the latest from the next block's first sample. Two programs in
	// one block: the controller's changes for both are one list, heard from the last program's
	// sample. Until then the block plays the values it started with; changes of other kinds
	// made on other threads in the meantime wait as well, by less than a block.
	// A value the host sends in the block's queue and also told the controller (its change waits
	// among the other threads' ones) is heard from its point's sample in the same way: the block
	// takes those changes at the last such point or program, whichever comes later, and the
	// point's value again after them: the queue's value wins over the controller's copy of it.
	const std::int32_t changesOffset = lastChangesOffset();
	const std::int32_t sidechain = m_sidechainChannelCount;
	const std::int32_t mainInputs = std::max(m_inputChannelCount - sidechain, 0);
	const double rate = m_env->sampleRate;
	for (std::int32_t left = frames; left > 0;)
	{
		std::int32_t length = std::min(left, kMaxSliceSamples);
		const bool isFirstSlice = m_blockPosition == 0;
		const std::int32_t firstSliceEvent = m_eventReadIndex;
		const bool hasEvents = dispatchDueEvents(length);
		if (hasEvents || isFirstSlice)
			applyPendingChanges(isFirstSlice, length, m_blockPosition >= changesOffset);
		if (hasEvents)
			applyQueueValuesToldToController(firstSliceEvent);
		// Offline, the oversampling chains the slice's values choose are ready before it runs, at
		// the block's start and where an event changed values (the slices end at the events):
		// a change is heard from its own sample, wherever the host's blocks begin.
		const bool isChangeSlice = isFirstSlice || hasEvents;
		m_env->startSlice(isChangeSlice);
		if (isChangeSlice && m_stagePreparer != nullptr && m_env->isOffline.load(std::memory_order_relaxed))
			m_stagePreparer->prepareForProcessing();
		const CBusFormat& main = m_busFormats[kMainInputBus];
		readInputs(inputs, length, m_blockPosition, main.isInterleaved, main.isDouble, 0, mainInputs);
		if (sidechain > 0)
		{
			const CBusFormat& side = m_busFormats[kSidechainBus];
			readInputs(m_sidechainBuffers, length, m_blockPosition, side.isInterleaved, side.isDouble, mainInputs, sidechain);
		}
		m_mainProcess->process();
		m_env->hasPlayedSinceStart.store(true, std::memory_order_relaxed);
		writeOutputs(outputs, length, m_blockPosition);
		m_blockPosition += length;
		m_env->time += length / rate;
		left -= length;
	}
	if (m_env->latency != latency)
		onLatencyChange();
	clearEvents();
}

void CAudioWrapper::applyPendingChanges(bool isFirstSlice, std::int32_t sliceLength, bool takesChanges)
{
	// The visualisation hand-over once per block: the reply time, the frame rate the editor asked
	// for, the listener changes and the export slots.
	if (isFirstSlice)
	{
		const double blockVizTime = m_env->time + sliceLength / m_env->sampleRate;
		if (m_vizCollector != nullptr)
			m_vizCollector->runBlockStep(blockVizTime);
		else
			m_env->vizTime.store(blockVizTime, std::memory_order_relaxed);
	}
	// Changes made on other threads; when an editor holds the lock they wait for the next slice.
	if (m_collector != nullptr && takesChanges)
	{
		CAudioParamChangeList* changes = m_collector->takePendingChanges();
		m_collector->applyPendingChanges(changes);
		m_collector->retireChanges(changes);
	}
}

void CAudioWrapper::readInputs(void* const* buffers, std::int32_t length, std::int32_t position, bool isInterleaved,
	bool isDouble, std::int32_t firstRecord, std::int32_t count)
{
	if (m_inputLink == nullptr)
		return;
	count = std::min(count, m_inputLink->channelCount - firstRecord);
	for (std::int32_t j = 0; j < count; ++j)
	{
		auto* buffer = static_cast<double*>(m_bufferCache->acquire(std::size_t(length) * sizeof(double)));
		if (buffer == nullptr)
			continue;
		const void* source = nullptr;
		std::int32_t stride = 1;
		if (buffers != nullptr)
		{
			if (isInterleaved && count > 1)
			{
				source = buffers[0];
				stride = count;
				if (source != nullptr)
					source = isDouble ? static_cast<const void*>(static_cast<const double*>(source) + std::int64_t(position) * count + j)
									  : static_cast<const void*>(static_cast<const float*>(source) + std::int64_t(position) * count + j);
			}
			else
			{
				source = buffers[isInterleaved ? 0 : j];
				if (source != nullptr)
					source = isDouble ? static_cast<const void*>(static_cast<const double*>(source) + position)
									  : static_cast<const void*>(static_cast<const float*>(source) + position);
			}
		}
		if (source == nullptr)
		{
			if (m_useDenorm)
				fillAntiDenormalNoise(m_noise, buffer, length);
			else
				std::memset(buffer, 0, std::size_t(length) * sizeof(double));
		}
		else
		{
			if (isDouble)
				copyChannel(static_cast<const double*>(source), stride, buffer, length);
			else
				copyChannel(static_cast<const float*>(source), stride, buffer, length);
			if (m_useDenorm)
				addAntiDenormalNoise(m_noise, buffer, buffer, length);
		}
		CAudioChannelSource& record = m_inputLink->channels[firstRecord + j];
		CAudioBufferCache::release(record.buffer);
		record.buffer = buffer;
	}
	m_inputLink->frames = length;
}

void CAudioWrapper::writeOutputs(void* const* buffers, std::int32_t length, std::int32_t position)
{
	const std::int32_t channels = std::min(m_outputChannelCount, kMaxHostChannels);
	std::int32_t written[kMaxHostChannels] = {};
	const CBusFormat& format = m_busFormats[kOutputBus];
	const bool isInterleaved = format.isInterleaved && channels > 1;
	const std::int32_t stride = isInterleaved ? channels : 1;
	// Where sample `at` of channel ch goes; null when the host gave no buffer.
	const auto target = [&](std::int32_t ch, std::int32_t at) -> void* {
		if (buffers == nullptr)
			return nullptr;
		void* base = buffers[isInterleaved ? 0 : ch];
		if (base == nullptr)
			return nullptr;
		const std::int64_t index = isInterleaved ? std::int64_t(at) * channels + ch : at;
		return format.isDouble ? static_cast<void*>(static_cast<double*>(base) + index)
							   : static_cast<void*>(static_cast<float*>(base) + index);
	};
	m_outputProcess->gatherInputs();
	if (const CAudioProcessPort* port = m_outputProcess->port0)
	{
		for (std::int32_t i = 0; i < port->channelCount; ++i)
		{
			const CAudioChannelSource* record = port->slots[i];
			if (record == nullptr || record->buffer == nullptr)
				continue;
			const std::int32_t ch = record->key;
			if (ch < 0 || ch >= channels)
				continue;
			const std::int32_t count = std::min(length - written[ch], m_outputProcess->blockFrames);
			if (count <= 0)
				continue;
			if (void* destination = target(ch, position + written[ch]))
			{
				if (format.isDouble)
					writeChannel(record->buffer, static_cast<double*>(destination), stride, count);
				else
					writeChannel(record->buffer, static_cast<float*>(destination), stride, count);
			}
			written[ch] += count;
		}
	}
	m_outputProcess->releaseBuffers();
	for (std::int32_t ch = 0; ch < channels; ++ch)
	{
		if (written[ch] >= length)
			continue;
		if (void* destination = target(ch, position + written[ch]))
		{
			if (format.isDouble)
				zeroChannel(static_cast<double*>(destination), stride, length - written[ch]);
			else
				zeroChannel(static_cast<float*>(destination), stride, length - written[ch]);
		}
	}
}

bool CAudioWrapper::isActive() const
{
	if (m_env == nullptr)
		return false;
	CUnfairLockGuard guard(m_env->stateLock);
	return m_env->isActive;
}

bool CAudioWrapper::isProcessing() const
{
	return m_env != nullptr && m_env->isProcessing.load(std::memory_order_relaxed);
}

void CAudioWrapper::activate()
{
	if (m_env == nullptr)
		return;
	CDenormalModeGuard denormalMode;
	{
		CUnfairLockGuard guard(m_env->stateLock);
		if (m_env->isActive)
			return;
		m_env->isActive = true;
		m_env->isProcessing.store(true, std::memory_order_relaxed);
	}
	// What the first block needs is ready before it: the triode stages' rest states are searched
	// here, on this thread, in the flush below.
	updatePreparesInPlace(true);
	// The oversampling chains for the conditions of the new set-up (offline rendering chooses
	// its own mode) are built here, before the flush below takes them in.
	if (m_stagePreparer != nullptr)
		m_stagePreparer->prepareDue();
	// The pool is shared with every thread of the process: whatever drained it since the last
	// set-up, the graph's rebuilds on the audio thread find blocks waiting.
	CZemMemAllocator::reserveHeadroom(kPoolHeadroom);
	if (m_interfaceBase != nullptr)
	{
		m_interfaceBase->startViz(-1);
		if (!m_isVizAlwaysActive)
			m_interfaceBase->clearClient();
	}
	flushEvents();
	updatePreparesInPlace(false);
}

void CAudioWrapper::updatePreparesInPlace(bool isSettingUp)
{
	m_isSettingUp.store(isSettingUp, std::memory_order_release);
	m_env->preparesInPlace.store(isSettingUp || m_env->isOffline.load(std::memory_order_acquire), std::memory_order_release);
}

void CAudioWrapper::setProcessing(bool isOn)
{
	if (m_env == nullptr)
		return;
	bool isActive = false;
	{
		CUnfairLockGuard guard(m_env->stateLock);
		isActive = m_env->isActive;
		if (isActive && !isOn)
			m_env->isProcessing.store(false, std::memory_order_relaxed);
	}
	if (!isActive)
	{
		// A host that switches processing on without an activation gets one here.
		if (isOn)
			activate();
		return;
	}
	if (!isOn)
		return;
	// The audio starts afresh, as after the activation, however long the stream played before:
	// a render that follows is the same whatever preceded it.
	returnGraphToStart();
	CUnfairLockGuard guard(m_env->stateLock);
	m_env->isProcessing.store(true, std::memory_order_relaxed);
}

void CAudioWrapper::deactivate()
{
	if (m_env == nullptr)
		return;
	CDenormalModeGuard denormalMode;
	{
		CUnfairLockGuard guard(m_env->stateLock);
		if (!m_env->isActive)
			return;
		m_env->isActive = false;
		m_env->isProcessing.store(false, std::memory_order_relaxed);
	}
	flushEvents();
	returnGraphToStart();
	if (m_interfaceBase != nullptr && !m_isVizAlwaysActive)
		m_interfaceBase->stopViz(-1);
	if (m_vizCollector != nullptr)
		m_vizCollector->clearVizData();
	if (m_interfaceBase != nullptr && m_isVizAlwaysActive)
		m_interfaceBase->clearClient();
}

void CAudioWrapper::returnGraphToStart()
{
	CDenormalModeGuard denormalMode;
	m_env->hasPlayedSinceStart.store(false, std::memory_order_relaxed);
	if (m_mainProcess != nullptr)
		m_mainProcess->reset();
	if (m_outputSlot != nullptr)
		m_outputSlot->reset();
}

void CAudioWrapper::flushEvents()
{
	if (m_mainProcess == nullptr || m_env == nullptr)
		return;
	if (m_needsReconfigure.load(std::memory_order_acquire))
		applyChannelCountChange();
	sortEvents();
	std::int32_t length = 1;
	dispatchDueEvents(length);
	applyPendingChanges(true, 1);
	m_env->startSlice(true);
	if (m_inputLink != nullptr)
	{
		for (std::int32_t i = 0; i < m_inputLink->channelCount; ++i)
		{
			auto* buffer = static_cast<double*>(m_bufferCache->acquire(CAudioBufferCache::kClassBytes));
			if (buffer != nullptr)
				buffer[0] = 0.0;
			CAudioBufferCache::release(m_inputLink->channels[i].buffer);
			m_inputLink->channels[i].buffer = buffer;
		}
		m_inputLink->frames = 1;
	}
	const std::int32_t latency = m_env->latency;
	m_mainProcess->process();
	m_outputProcess->gatherInputs();
	m_outputProcess->releaseBuffers();
	m_env->time += 1.0 / m_env->sampleRate;
	if (m_env->latency != latency)
		onLatencyChange();
	clearEvents();
}

// Main thread, while connecting: silent blocks in the widest layout the host may choose (every
// internal channel in and out, a stereo side-chain), in both sample formats and every slice
// length class, so that the buffer cache, the graph's delay lines and the parameter pools hold
// what processing will ask for. The instance then returns to the state init left it in.
void CAudioWrapper::warmUp()
{
	if (m_mainProcess == nullptr || m_env == nullptr || m_bufferCache == nullptr)
		return;
	m_bufferCache->reserve(CAudioBufferCache::kClassBytes, kMaxHostChannels * 2);
	CDSPModDelay::reservePages(m_bufferCache, CAudioProcessBase::kDelayPageSize, kMaxHostChannels * 2);

	const double time = m_env->time;
	const std::int32_t sidechain = 2;
	const std::int32_t inputs = std::min(m_internalChannelCount + sidechain, kMaxHostChannels);
	const std::int32_t outputs = std::min(m_internalChannelCount, kMaxHostChannels);
	// The input stays silent in either sample format (all bits 0 reads as 0 in both): the graph
	// writes only into the output buffers, which are apart from it. A full slice of doubles per
	// channel holds the widest block in either format.
	CBuffer<double> silence;
	CBuffer<double> discarded;
	silence.resize(std::int32_t(kMaxSliceSamples) * kMaxHostChannels);
	discarded.resize(std::int32_t(kMaxSliceSamples) * kMaxHostChannels);
	for (std::int32_t i = 0; i < silence.size(); ++i)
		silence.data()[i] = 0.0;
	void* inputChannels[kMaxHostChannels];
	void* outputChannels[kMaxHostChannels];
	for (std::int32_t i = 0; i < kMaxHostChannels; ++i)
	{
		inputChannels[i] = silence.data() + std::int64_t(i) * kMaxSliceSamples;
		outputChannels[i] = discarded.data() + std::int64_t(i) * kMaxSliceSamples;
	}
	m_warmUpInputs = inputChannels;
	m_warmUpOutputs = outputChannels;
	const CBusFormat saved[3] = {m_busFormats[0], m_busFormats[1], m_busFormats[2]};
	setChannelCounts(inputs, sidechain, outputs);
	setSidechainBuffers(inputChannels + (inputs - sidechain));
	// A slice of every length class of the buffer cache (multiples of 64 samples up to a full
	// slice) takes what the graph holds at once in that class; the formats only matter to the
	// engine's own conversions.
	const auto runBlocks = [&] {
		for (const bool isDouble : {false, true})
		{
			for (const Bus bus : {kMainInputBus, kSidechainBus, kOutputBus})
				setBusFormat(bus, isDouble, false);
			const std::int32_t step = std::int32_t(CAudioBufferCache::kClassBytes / sizeof(double));
			for (std::int32_t length = isDouble ? kMaxSliceSamples : step; length <= kMaxSliceSamples; length += step)
				processBlock(inputChannels, outputChannels, length);
		}
	};
	runBlocks();
	warmUpStates(m_mainProcess, runBlocks, 0);
	warmUpHostParams(runBlocks);
	for (int i = 0; i < 3; ++i)
		m_busFormats[i] = saved[i];
	setSidechainBuffers(nullptr);
	m_warmUpInputs = nullptr;
	m_warmUpOutputs = nullptr;
	setChannelCounts(1, 0, 1);
	m_isRoutingDue.store(false, std::memory_order_release);
	if (m_stagePreparer != nullptr)
		m_stagePreparer->forgetRequests();
	m_env->time = time;
}

// Every bypass state of a container switched over and back, with blocks run in each position:
// a child that enters the graph is built, its buffers and pages taken, and nested containers
// that come with it are warmed in turn. Only the processing copies of the parameters change; the
// values the user sees stay as they are.
void CAudioWrapper::warmUpStates(CAudioProcessBase* process, const std::function<void()>& runBlocks, std::int32_t depth)
{
	auto* container = dynamic_cast<CAudioProcess*>(process);
	if (container == nullptr || depth > kMaxWarmUpDepth || m_collector == nullptr)
		return;
	const auto warmChildren = [&] {
		for (CAudioProcess::CChild* child : container->children)
			if (child->process != nullptr)
				warmUpStates(child->process, runBlocks, depth + 1);
	};
	warmChildren();
	for (CAudioProcess::CBypassState* state : container->bypassStates)
	{
		CAudioParam* param = m_collector->findParam(CAudioProcessDefBaseInit::resolveParamName(state->def->param, container->name()));
		if (param == nullptr || !param->processValues.isFormatSet || param->processValues.dataType != kParamDataReal)
			continue;
		const double before = CAudioProcessLinkStateDef::readValue(param->processValues, state->group, 0, 0.0);
		const double andValue =
			state->andValues != nullptr ? CAudioProcessLinkStateDef::readValue(*state->andValues, state->group, 0, 0.0) : 0.0;
		const bool wasActive = state->def->isActiveFor(before, andValue);
		double other = before;
		for (const double candidate : {state->def->value, double(state->def->range.low), double(state->def->range.high), 0.0, 1.0})
			if (state->def->isActiveFor(candidate, andValue) != wasActive)
			{
				other = candidate;
				break;
			}
		if (other == before)
			continue;
		const auto writeProcessing = [&](double value) {
			CAudioParamValueBlock block;
			param->processValues.setBlockFormat(block);
			block.group = param->processValues.isSingleGroup ? 0 : state->group;
			block.elementOffset = 0;
			block.elementCount = 1;
			block.values = &value;
			param->applyToProcessing(block);
		};
		writeProcessing(other);
		runBlocks();
		warmChildren();
		writeProcessing(before);
		runBlocks();
	}
}

// Every host parameter moved to the other end of its range at once, then back, with blocks run
// in between: the cross-fades and rebuilds that automation starts take their modules, timers and
// buffers now. Only the processing copies change.
void CAudioWrapper::warmUpHostParams(const std::function<void()>& runBlocks)
{
	if (m_extParams == nullptr)
		return;
	struct CMove
	{
		CAudioParam* param;
		std::int32_t group;
		std::int32_t element;
		double before;
		double other;
	};
	CArray<CMove> moves;
	for (std::int32_t i = 0; i < m_extParams->count(); ++i)
	{
		const CAudioExtParam* ext = m_extParams->at(i);
		CAudioParam* param = ext->getParam();
		const CAudioParamInfo* info = param != nullptr ? param->getInfo() : nullptr;
		if (info == nullptr || !param->processValues.isFormatSet || param->processValues.dataType != kParamDataReal ||
			param->processValues.elementSize != 1 || info->minValues.isEmpty() || info->maxValues.isEmpty())
			continue;
		const std::int32_t element = ext->getElementIndex();
		const std::int32_t group = param->processValues.isSingleGroup ? 0 : ext->getGroup();
		const double* current = param->processValues.getElement(group, element);
		if (current == nullptr)
			continue;
		const std::int32_t bound = std::min(element, info->minValues.count() - 1);
		const double low = info->minValues[std::min(bound, info->minValues.count() - 1)];
		const double high = info->maxValues[std::min(bound, info->maxValues.count() - 1)];
		moves.add({param, group, element, *current, *current - low < (high - low) / 2 ? high : low});
	}
	const auto apply = [&](bool toOther) {
		for (const CMove& move : moves)
		{
			const double value = toOther ? move.other : move.before;
			CAudioParamValueBlock block;
			move.param->processValues.setBlockFormat(block);
			block.group = move.group;
			block.elementOffset = move.element;
			block.elementCount = 1;
			block.values = &value;
			move.param->applyToProcessing(block);
		}
	};
	// Changes that come faster than a cross-fade lasts overlap it: each of the first rounds gets a
	// short block only.
	for (int round = 0; round < kWarmUpOverlaps; ++round)
	{
		apply(round % 2 == 0);
		processBlock(m_warmUpInputs, m_warmUpOutputs, 64);
	}
	apply(true);
	runBlocks();
	apply(false);
	runBlocks();
}

} // namespace zem
