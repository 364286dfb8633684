// The audio-processor side of CAudioWrapperVST3: bus arrangements, processing set-up and the
// block call.
#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/CAudioThreadScope.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/VST/VSTSpeakers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace zem {

using namespace vst;

tresult CAudioWrapperVST3::setBusArrangements(
	SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
{
	if (numIns <= 0 || numOuts <= 0 || inputs == nullptr || outputs == nullptr || m_engine == nullptr ||
		!m_engineInitialised)
		return kResultFalse;
	m_engine->runMainThreadTasks();
	int32 nIn = channelCount(inputs[0]);
	int32 nOut = channelCount(outputs[0]);
	SpeakerArrangement sidechain = 0;
	if (numIns >= 2 && m_engine->usesSidechain() && inputs[1] != 0)
		sidechain = inputs[1];
	const int32 nSidechain = channelCount(sidechain);

	bool accepted = true;
	const int32 limit = m_engine->internalChannelCount();
	SpeakerArrangement inArrangement = inputs[0];
	SpeakerArrangement outArrangement = outputs[0];
	if (nIn <= 0 || nIn > limit)
	{
		nIn = limit;
		inArrangement = defaultSpeakerArrangement(limit);
		accepted = false;
	}
	if (nOut > limit)
	{
		nOut = limit;
		outArrangement = defaultSpeakerArrangement(limit);
		accepted = false;
	}
	if (nSidechain >= 3)
	{
		sidechain = speaker::kStereo;
		accepted = false;
	}
	// A mono track's offer stands: the engine's automatic routing feeds the one input to both
	// outputs.
	const bool isMonoToStereo = nIn == 1 && nOut == 2;
	if (nIn != nOut && !isMonoToStereo)
	{
		if (m_engine->isSymmetricIO())
		{
			inArrangement = outArrangement = defaultSpeakerArrangement(nIn > nOut ? nIn : nOut);
			accepted = false;
		}
		else if (nIn != 1 && nOut != 2)
		{
			// A mono input, or a stereo output, goes with any count on the other side.
			inArrangement = speaker::kMono;
			outArrangement = speaker::kStereo;
			accepted = false;
		}
	}

	m_audioInputs[0] = {"Audio In", kAudio, kInput, kMain, kDefaultActive, inArrangement, m_audioInputs[0].active};
	m_audioInputCount = 1;
	if (nSidechain > 0)
		m_audioInputs[m_audioInputCount++] = {"Sidechain", kAudio, kInput, kAux, 0, sidechain, false};
	m_audioOutput = {"Audio Out", kAudio, kOutput, kMain, kDefaultActive, outArrangement, m_audioOutput.active};
	m_hasAudioOutput = true;
	publishBusLayout();
	m_engine->setHostOutputChannels(channelCount(outArrangement));
	m_engine->setHostSpeakerNames(inArrangement, sidechain);
	return accepted ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
	const CVSTBus* bus = findBus(kAudio, dir, index);
	if (bus == nullptr)
		return kInvalidArgument;
	arr = bus->arrangement;
	return kResultOk;
}

tresult CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
	return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 CAudioWrapperVST3::getLatencySamples()
{
	if (m_engine == nullptr || !m_engineInitialised)
		return 0;
	// The host hears the value now: a notice still due is dropped.
	m_engine->resetLatencyChange();
	m_dueRestartFlags.fetch_and(~kLatencyChanged, std::memory_order_acq_rel);
	// Ardour asks on its process thread after a latency notice: there the work the engine leaves
	// for the main thread waits for its timer or task thread, and the latency is the one the
	// engine reports now.
	if (m_hostEdits.isMainThread())
		m_engine->runMainThreadTasks();
	const uint32 latency = m_engine->latencySamples();
	trace(CVSTCallTrace::kGetLatency, latency);
	return latency;
}

uint32 CAudioWrapperVST3::getTailSamples()
{
	if (m_engine == nullptr || !m_engineInitialised)
		return kNoTail;
	const double samples = m_engine->tailSeconds() * m_engine->sampleRate();
	if (!(samples > 0.0))
		return kNoTail;
	if (samples >= 4294967294.0)
		return kInfiniteTail - 1;
	return static_cast<uint32>(std::floor(samples + 0.5));
}

tresult CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
{
	if (m_engine == nullptr || !m_engineInitialised)
		return kNotInitialized;
	// A rate the DSP cannot run at is refused rather than passed on.
	if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock < 0)
		return kInvalidArgument;
	trace(CVSTCallTrace::kSetupProcessing, setup.maxSamplesPerBlock, setup.processMode);
	m_blockPeriodNs.store(static_cast<std::int64_t>(setup.maxSamplesPerBlock * 1e9 / setup.sampleRate), std::memory_order_relaxed);
	{
		const std::lock_guard setUp(m_pendingSetUpMutex);
		m_pendingSetUp = setup;
	}
	m_isSetUpPending.store(true, std::memory_order_release);
	m_engine->refreshSettings();
	m_isActivationDue = true;
	if (!takeGraph(true))
	{
		// A block that does not end (logged), or one this thread is inside: the set-up is applied
		// by an activation once the block has ended. Until then blocks play silence rather than
		// the old rate.
		m_isEngineActive.store(false, std::memory_order_release);
		m_putOffChanges.fetch_or(kPutOffActivation, std::memory_order_acq_rel);
		return kResultOk;
	}
	m_putOffChanges.fetch_and(~(kPutOffActivation | kPutOffDeactivation | kPutOffProcessing), std::memory_order_acq_rel);
	applyBusLayout();
	m_engine->runMainThreadTasks();
	m_engine->deactivate();
	applyPendingSetUp();
	m_engine->activate();
	m_isEngineActive.store(true, std::memory_order_release);
	releaseGraph();
	return kResultOk;
}

// The counts process() passes for blocks with these buses: a bus the host switched off brings
// no channels.
void CAudioWrapperVST3::publishBusLayout()
{
	const auto channelsOf = [](const CVSTBus& bus) { return bus.active ? channelCount(bus.arrangement) : 0; };
	const auto main = static_cast<std::uint64_t>(channelsOf(m_audioInputs[0]));
	const auto sidechain = static_cast<std::uint64_t>(m_audioInputCount >= 2 ? channelsOf(m_audioInputs[1]) : 0);
	const auto outputs = static_cast<std::uint64_t>(m_hasAudioOutput ? channelsOf(m_audioOutput) : 0);
	m_busLayout.store((main + sidechain) | (sidechain << 16) | (outputs << 32), std::memory_order_release);
}

void CAudioWrapperVST3::applyBusLayout()
{
	const std::uint64_t layout = m_busLayout.load(std::memory_order_acquire);
	const auto field = [layout](int shift) { return static_cast<int32>((layout >> shift) & 0xFFFFu); };
	m_engine->updateChannelCounts(field(0), field(16), field(32));
}

tresult CAudioWrapperVST3::setProcessing(TBool state)
{
	if (m_engine == nullptr || !m_engineInitialised)
		return kNotInitialized;
	const bool isOn = state != 0;
	trace(CVSTCallTrace::kSetProcessing, state, 0);
	struct CTraceOnReturn
	{
		const CAudioWrapperVST3& owner;
		TBool state;
		~CTraceOnReturn() { owner.trace(CVSTCallTrace::kSetProcessing, state, 1); }
	} const traceOnReturn{*this, state};
	m_isProcessingOn.store(isOn, std::memory_order_release);
	// Either way the engine changes state: never beside a block or another change. Switching off
	// and any call off the main thread wait for nothing; what cannot run now runs at the next safe
	// point.
	const bool mayBlock = m_hostEdits.isMainThread();
	if (!takeGraph(isOn && mayBlock))
	{
		m_putOffChanges.fetch_or(kPutOffProcessing, std::memory_order_acq_rel);
		return kResultOk;
	}
	m_putOffChanges.fetch_and(~kPutOffProcessing, std::memory_order_acq_rel);
	const bool isActive = m_isEngineActive.load(std::memory_order_acquire);
	if (!isOn)
	{
		if (isActive)
			m_engine->setProcessing(false);
	}
	else if (mayBlock)
	{
		// The stream starts afresh as after an activation, since it is one: what the first block
		// needs (the oversampling chains, the triode stages' rest states) is ready before it, so
		// that it plays as a fresh instance's would, whatever was switched just before.
		reactivateTakenEngine();
	}
	else
	{
		// The host's audio thread: the graph only starts afresh; an activation still to run (a
		// host that switches processing on without one gets one) is left to a thread that may
		// block.
		if (isActive)
			m_engine->setProcessing(true);
		if (!isActive)
			m_putOffChanges.fetch_or(kPutOffActivation, std::memory_order_acq_rel);
	}
	releaseGraph();
	return kResultOk;
}

void CAudioWrapperVST3::keepNewestEventPerParameter()
{
	const int32 slots = m_eventSeen.size();
	for (int32 i = 0; i < slots; ++i)
		m_eventSeen.data()[i] = 0;
	// From the newest backwards: the first event met per parameter stays, packed at the end. The
	// program's events take the last slot.
	CVSTBlockEvent* events = m_events.data();
	int32 kept = m_eventCount;
	for (int32 i = m_eventCount - 1; i >= 0; --i)
	{
		// A value's mark of its sample goes with the value kept for it.
		if (events[i].kind == CVSTBlockEvent::kValueToldToController)
			continue;
		const int32 index = events[i].kind == CVSTBlockEvent::kProgramChange ? slots - 1 : events[i].index;
		if (index < 0 || index >= slots || m_eventSeen.data()[index] != 0)
			continue;
		m_eventSeen.data()[index] = 1;
		events[--kept] = events[i];
	}
	const int32 count = m_eventCount - kept;
	for (int32 i = 0; i < count; ++i)
		events[i] = events[kept + i];
	m_eventCount = count;
}

void CAudioWrapperVST3::appendEvent(const CVSTBlockEvent& event)
{
	if (m_eventCount >= m_events.size())
		keepNewestEventPerParameter();
	if (m_eventCount >= m_events.size())
		return;
	m_events.data()[m_eventCount++] = event;
}

void CAudioWrapperVST3::takeParameterChanges(IParameterChanges* changes, int32 numSamples)
{
	const int32 queues = changes->getParameterCount();
	const int32 hostParameters = m_engine->hostParamCount();
	const int32 lastOffset = numSamples > 0 ? numSamples - 1 : 0;
	for (int32 q = 0; q < queues; ++q)
	{
		IParamValueQueue* queue = changes->getParameterData(q);
		if (queue == nullptr)
			continue;
		const ParamID id = queue->getParameterId();
		const int32 n = queue->getPointCount();
		if (n <= 0)
			continue;
		if (id == kProgramParamId)
		{
			takeProgramChange(queue, n - 1, lastOffset);
			continue;
		}
		// Unknown ids are not automated.
		if (id >= static_cast<ParamID>(hostParameters))
			continue;
		const int32 m = n < kMaxPointsPerQueue ? n : kMaxPointsPerQueue;
		for (int32 j = 0; j < m; ++j)
		{
			// With more points than taken: evenly spread ones, and always the last.
			const int32 k = j < m - 1 ? static_cast<int32>((static_cast<int64>(j) * n) / m) : n - 1;
			int32 offset = 0;
			ParamValue value = 0.0;
			if (readPointInBlock(queue, k, lastOffset, offset, value))
				appendEvent({offset, CVSTBlockEvent::kParamChange, static_cast<int32>(id), value});
		}
	}
}

void CAudioWrapperVST3::markValuesToldToController()
{
	for (int32 index = 0; index < m_toldControllerCount; ++index)
	{
		if (!m_isToldController[std::size_t(index)].load(std::memory_order_relaxed) ||
			!m_isToldController[std::size_t(index)].exchange(false, std::memory_order_acq_rel))
			continue;
		int32 lastPoint = -1;
		double lastValue = 0.0;
		for (int32 i = 0; i < m_eventCount; ++i)
		{
			const CVSTBlockEvent& event = m_events.data()[i];
			if (event.kind == CVSTBlockEvent::kParamChange && event.index == index && event.sampleOffset >= lastPoint)
			{
				lastPoint = event.sampleOffset;
				lastValue = event.value;
			}
		}
		if (lastPoint > 0)
			appendEvent({lastPoint, CVSTBlockEvent::kValueToldToController, index, lastValue});
	}
}

// The program parameter is not automated: the host picks a program through the controller,
// whose registry sets the program's values. Its point in the block's queue tells the engine the
// sample the program belongs at; only the last counts, the program the block ends with.
void CAudioWrapperVST3::takeProgramChange(IParamValueQueue* queue, int32 last, int32 lastOffset)
{
	int32 offset = 0;
	ParamValue value = 0.0;
	if (readPointInBlock(queue, last, lastOffset, offset, value))
		appendEvent({offset, CVSTBlockEvent::kProgramChange, static_cast<int32>(kProgramParamId), value});
}

// A host may give offsets outside the block: they are held to its first and last sample.
bool CAudioWrapperVST3::readPointInBlock(IParamValueQueue* queue, int32 index, int32 lastOffset, int32& offset, ParamValue& value)
{
	if (queue->getPoint(index, offset, value) != kResultOk)
		return false;
	offset = offset < 0 ? 0 : (offset > lastOffset ? lastOffset : offset);
	return true;
}

void CAudioWrapperVST3::clampEventOffsets(int32 frames)
{
	// Events kept from calls without audio belong at the start of this block.
	const int32 lastOffset = frames > 0 ? frames - 1 : 0;
	for (int32 i = 0; i < m_eventCount; ++i)
		if (m_events.data()[i].sampleOffset > lastOffset)
			m_events.data()[i].sampleOffset = lastOffset;
}

void CAudioWrapperVST3::takeInputs(ProcessData& data, bool isDouble)
{
	// A bus without channel buffers counts as one without channels, whatever count it claims.
	const bool hasMain = data.numInputs > 0 && data.inputs != nullptr;
	const bool hasMainBuffers = hasMain && data.inputs[0].channelBuffers32 != nullptr;
	const int32 mainChannels = hasMainBuffers && data.inputs[0].numChannels > 0 ? data.inputs[0].numChannels : 0;
	int32 sidechain = 0;
	void** sidechainBuffers = nullptr;
	if (hasMain && data.numInputs >= 2 && data.inputs[1].numChannels > 0)
	{
		const int32 s = data.inputs[1].numChannels;
		sidechainBuffers = reinterpret_cast<void**>(data.inputs[1].channelBuffers32);
		const uint64 lowBits = s >= 64 ? ~uint64(0) : (uint64(1) << s) - 1;
		// A side-chain the host flags silent on every channel counts as absent.
		if (sidechainBuffers != nullptr && (data.inputs[1].silenceFlags & lowBits) != lowBits)
			sidechain = s;
	}
	m_engine->setSidechainBuffers(sidechain > 0 ? sidechainBuffers : nullptr);
	m_engine->setSampleFormats(isDouble, sidechain > 0 && isDouble, isDouble);
	const bool hasOutputBuffers = data.outputs[0].channelBuffers32 != nullptr;
	const int32 outputs = hasOutputBuffers && data.outputs[0].numChannels > 0 ? data.outputs[0].numChannels : 0;
	m_engine->updateChannelCounts(mainChannels + sidechain, sidechain, outputs);
}

// Every channel of every output bus the host hands over, silent from `from` on.
void CAudioWrapperVST3::silenceOutputs(ProcessData& data, int32 firstChannel)
{
	if (data.outputs == nullptr || data.numSamples <= 0)
		return;
	const bool isDouble = data.symbolicSampleSize == kSample64;
	for (int32 bus = 0; bus < data.numOutputs; ++bus)
	{
		AudioBusBuffers& buffers = data.outputs[bus];
		if (buffers.channelBuffers32 == nullptr)
			continue;
		for (int32 c = bus == 0 ? firstChannel : 0; c < buffers.numChannels; ++c)
		{
			void* channel = isDouble ? static_cast<void*>(buffers.channelBuffers64[c]) : static_cast<void*>(buffers.channelBuffers32[c]);
			if (channel != nullptr)
				std::memset(channel, 0, static_cast<std::size_t>(data.numSamples) * (isDouble ? sizeof(double) : sizeof(float)));
		}
	}
}

void CAudioWrapperVST3::applyParameterChangesOnly(ProcessData& data)
{
	if (data.inputParameterChanges != nullptr)
		takeParameterChanges(data.inputParameterChanges, data.numSamples > 0 ? data.numSamples : 0);
	if (m_eventCount == 0)
		return;
	keepNewestEventPerParameter();
	// Parameter writes that meet a held lock wait for the main thread instead.
	const CAudioThreadScope audioThread;
	for (int32 i = 0; i < m_eventCount; ++i)
		processParamEvent(m_events.data()[i]);
	m_eventCount = 0;
}

namespace {

// The block's presence inside process(), and its thread, until it has left; and its claim on
// the graph until it leaves that, at the latest with process().
class CBlockInProcess
{
public:
	CBlockInProcess(std::atomic<int>& inProcess, std::atomic<int>& inGraph, std::atomic<std::thread::id>& thread)
		: m_inProcess(inProcess), m_inGraph(inGraph)
	{
		thread.store(std::this_thread::get_id(), std::memory_order_seq_cst);
		m_inProcess.fetch_add(1, std::memory_order_seq_cst);
		m_inGraph.fetch_add(1, std::memory_order_seq_cst);
	}
	~CBlockInProcess()
	{
		leaveGraph();
		m_inProcess.fetch_sub(1, std::memory_order_seq_cst);
	}
	CBlockInProcess(const CBlockInProcess&) = delete;
	CBlockInProcess& operator=(const CBlockInProcess&) = delete;

	void leaveGraph()
	{
		if (m_isInGraph)
			m_inGraph.fetch_sub(1, std::memory_order_seq_cst);
		m_isInGraph = false;
	}

private:
	std::atomic<int>& m_inProcess;
	std::atomic<int>& m_inGraph;
	bool m_isInGraph = true;
};

} // namespace

tresult CAudioWrapperVST3::process(ProcessData& data)
{
	const std::int64_t block = m_blockCount.fetch_add(1, std::memory_order_relaxed) + 1;
	const bool isTraced = CVSTCallTrace::isOn();
	const uint32 latencyBefore = isTraced && isInstanceThere() ? m_engine->latencySamples() : 0;
	CVSTCallTrace::EProcessOutcome outcome = CVSTCallTrace::kSilenceGraphTaken;
	{
		CBlockInProcess inProcess(m_blocksInProcess, m_blocksInGraph, m_processThread);
		if (isInstanceThere() && m_isGraphTaken.load(std::memory_order_seq_cst))
		{
			// A change of the activation rebuilds the graph: the block touches nothing of it and
			// the change need not wait for it.
			inProcess.leaveGraph();
			applyParameterChangesOnly(data);
			silenceOutputs(data, 0);
		}
		else
			outcome = processInGraph(data);
	}
	m_blocksEnded.fetch_add(1, std::memory_order_acq_rel);
	// The gap after this block is the moment to tell the host a due notice. The monotonic clock
	// is read in user space (the vDSO): no system call.
	if (m_dueRestartFlags.load(std::memory_order_relaxed) != 0)
		m_lastBlockEndNs.store(steadyNowNs(), std::memory_order_release);
	if (isTraced)
	{
		if (data.processMode != m_tracedProcessMode)
			CVSTCallTrace::note(CVSTCallTrace::kProcessMode, this, block, data.processMode, m_tracedProcessMode);
		m_tracedProcessMode = data.processMode;
		traceParameterChanges(data);
		CVSTCallTrace::note(CVSTCallTrace::kProcess, this, block, data.numSamples, outcome);
		const uint32 latencyAfter = isInstanceThere() ? m_engine->latencySamples() : 0;
		if (latencyAfter != latencyBefore)
			CVSTCallTrace::note(CVSTCallTrace::kBlockLatencyChange, this, block, latencyBefore, latencyAfter);
	}
	if (!m_hostEdits.isMainThread())
		return kResultOk;
	// A host that processes on its main thread (an offline renderer) hears of a new latency right
	// after the block that brought it; other notices wait for a timer tick. The block has left the
	// graph: the host may restart the component inside the call, as VST3 asks it to, and that
	// runs at once. What was put off meanwhile (a call of the host's from inside the block) runs
	// before the call returns.
	if (m_isInitialised.load(std::memory_order_acquire) && m_engine->takeLatencyNotice() && m_componentHandler != nullptr)
	{
		trace(CVSTCallTrace::kRestartComponent, kLatencyChanged, 0);
		m_componentHandler->restartComponent(kLatencyChanged);
		trace(CVSTCallTrace::kRestartComponent, kLatencyChanged, 1);
	}
	runPutOffChanges();
	return kResultOk;
}

void CAudioWrapperVST3::traceParameterChanges(const ProcessData& data) const
{
	if (data.inputParameterChanges == nullptr)
		return;
	const int32 queues = data.inputParameterChanges->getParameterCount();
	if (queues <= 0)
		return;
	int64 hasProgram = 0;
	for (int32 q = 0; q < queues; ++q)
	{
		IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
		if (queue != nullptr && queue->getParameterId() == kProgramParamId)
			hasProgram = 1;
	}
	trace(CVSTCallTrace::kProcessParameters, queues, hasProgram);
	// Every point: where in the block the host puts each value tells apart what it sends from
	// what the plug-in makes of it.
	for (int32 q = 0; q < queues; ++q)
	{
		IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
		if (queue == nullptr)
			continue;
		for (int32 p = 0; p < queue->getPointCount(); ++p)
		{
			int32 offset = 0;
			ParamValue value = 0.0;
			if (queue->getPoint(p, offset, value) == kResultOk)
				trace(CVSTCallTrace::kParameterPoint, queue->getParameterId(),
					int64(offset) * 10000000 + std::llround(std::clamp(value, 0.0, 1.0) * 1e6));
		}
	}
}

// Before the first initialize and after the last terminate the instance is not there.
bool CAudioWrapperVST3::isInstanceThere() const
{
	return m_engine != nullptr && m_engineInitialised && m_isInitialised.load(std::memory_order_seq_cst);
}

CVSTCallTrace::EProcessOutcome CAudioWrapperVST3::processInGraph(ProcessData& data)
{
	if (!isInstanceThere())
	{
		silenceOutputs(data, 0);
		return CVSTCallTrace::kSilenceNoInstance;
	}
	// A host that (de)activates while its audio thread plays: the graph is being rebuilt, or gone.
	if (m_isGraphTaken.load(std::memory_order_seq_cst) || !m_isEngineActive.load(std::memory_order_acquire))
	{
		applyParameterChangesOnly(data);
		silenceOutputs(data, 0);
		return CVSTCallTrace::kSilenceInactive;
	}
	// A switch of processing that came while the block before was inside takes effect here, at
	// the latest: the restart of the stream falls between the blocks the host made it between.
	if ((m_putOffChanges.load(std::memory_order_acquire) & kPutOffProcessing) != 0)
		takePutOffProcessing();
	m_engine->setOffline(data.processMode == kOffline);
	if (data.processContext != nullptr && m_engine->usesHostTempo())
		m_engine->setHostTempo(data.processContext->tempo);
	const int32 numSamples = data.numSamples > 0 ? data.numSamples : 0;
	if (data.inputParameterChanges != nullptr)
		takeParameterChanges(data.inputParameterChanges, numSamples);
	markValuesToldToController();
	// Without an output the events wait for the next block with audio; without an input bus the
	// outputs are still written (from silence).
	if (data.numOutputs <= 0 || data.outputs == nullptr)
		return CVSTCallTrace::kNoAudio;
	const bool isDouble = data.symbolicSampleSize == kSample64;
	takeInputs(data, isDouble);
	data.outputs[0].silenceFlags = 0;
	if (numSamples == 0 || data.outputs[0].channelBuffers32 == nullptr)
	{
		silenceOutputs(data, 0);
		return CVSTCallTrace::kNoAudio;
	}
	clampEventOffsets(numSamples);
	const bool hasInput = data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].numChannels > 0;
	void** inputs = hasInput ? reinterpret_cast<void**>(data.inputs[0].channelBuffers32) : nullptr;
	m_engine->processBlock(inputs,
		reinterpret_cast<void**>(data.outputs[0].channelBuffers32), numSamples, m_events.data(), m_eventCount);
	m_eventCount = 0;
	// The engine writes the channels it can count; the rest are silence, not the host's stale buffers.
	silenceOutputs(data, CAudioWrapper::kMaxHostChannels);
	return CVSTCallTrace::kRanGraph;
}

} // namespace zem
