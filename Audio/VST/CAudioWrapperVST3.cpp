#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Audio/VST/CVSTRunLoopBridge.h"
#include "Audio/VST/VSTSpeakers.h"
#include "Audio/VST/VSTStrings.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CString.h"
#include "Core/CSystem.h"

#include <chrono>
#include <new>
#include <thread>

namespace zem {

ZEM_ERROR_SOURCE("Audio/VST/CAudioWrapperVST3");

using namespace vst;

FUnknown* CAudioWrapperVST3::create()
{
	auto* instance = new (std::nothrow) CAudioWrapperVST3();
	return instance != nullptr ? static_cast<IComponent*>(static_cast<CVSTComponentPart*>(instance)) : nullptr;
}

CAudioWrapperVST3::CAudioWrapperVST3() = default;

CAudioWrapperVST3::~CAudioWrapperVST3()
{
	// The engine's task thread tells restarts and reaches this object: it stops first, and no
	// restart it told is still reading values when they go.
	if (m_engine != nullptr)
		m_engine->stopThreads();
	// A host that releases without terminate still gets its references back.
	replaceComponentHandler(nullptr);
	waitForRestartsInFlight();
	m_parameters.removeAll();
	if (m_hostContext != nullptr)
		m_hostContext->release();
	if (m_runLoopAttached)
		CVSTRunLoopBridge::detach(this);
	delete m_engine;
}

tresult CAudioWrapperVST3::queryInterface(const char* iidBytes, void** obj)
{
	if (obj == nullptr)
		return kInvalidArgument;
	void* found = nullptr;
	// FUnknown and IPluginBase answer with the component part, whichever interface is asked.
	if (FUnknown::iid.matches(iidBytes) || IPluginBase::iid.matches(iidBytes) || IComponent::iid.matches(iidBytes))
		found = static_cast<IComponent*>(static_cast<CVSTComponentPart*>(this));
	else if (IAudioProcessor::iid.matches(iidBytes))
		found = static_cast<IAudioProcessor*>(this);
	else if (IEditController::iid.matches(iidBytes))
		found = static_cast<IEditController*>(static_cast<CVSTControllerPart*>(this));
	else if (IEditController2::iid.matches(iidBytes))
		found = static_cast<IEditController2*>(this);
	else if (IConnectionPoint::iid.matches(iidBytes))
		found = static_cast<IConnectionPoint*>(this);
	else if (IUnitInfo::iid.matches(iidBytes))
		found = static_cast<IUnitInfo*>(this);
	else if (IInfoListener::iid.matches(iidBytes))
		found = static_cast<IInfoListener*>(this);
	*obj = found;
	if (found == nullptr)
		return kNoInterface;
	addReference();
	return kResultOk;
}

tresult CAudioWrapperVST3::initialize(FUnknown* context)
{
	CVSTCallTrace::enableFromEnvironment();
	trace(CVSTCallTrace::kInitialize, m_initializeCount);
	if (m_initializeCount > 0)
	{
		++m_initializeCount;
		return kResultOk;
	}
	if (const tresult result = initializeEngine(); result != kResultOk)
		return result;
	if (context != nullptr)
		context->addRef();
	m_hostContext = context;
	// Edits that arise off the main thread wait in the module's main loop for the host's loop.
	if (!m_runLoopAttached)
		m_runLoopAttached = CVSTRunLoopBridge::attach(this, context);
	declareBuses();
	// Parameters the last terminate left to a block still inside process() (or to a restart that
	// read them) belong to this same engine: they are taken over, never freed beneath their
	// reader, with the event buffers that block fills.
	if (m_parameters.count() == 0)
	{
		declareParameters();
		reserveEvents();
	}
	m_hostEdits.setUp(m_engine->hostParamCount());
	m_initializeCount = 1;
	m_isInitialised.store(true, std::memory_order_seq_cst);
	return kResultOk;
}

tresult CAudioWrapperVST3::initializeEngine()
{
	if (m_engineInitialised)
		return kResultOk;
	CErrorChain* error = nullptr;
	if (m_engine == nullptr)
	{
		const CVSTEngineFactory factory = vstEngineFactory();
		m_engine = factory != nullptr ? factory() : nullptr;
		if (m_engine == nullptr)
			error = ZEM_ERROR(nullptr, "@zemstr_CAudioWrapperVST3_initialize_NoEngine The audio engine of this plug-in is not available.");
	}
	if (error == nullptr)
		error = m_engine->init(*this);
	if (error != nullptr)
	{
		// Shown (and freed) here: the host only learns that initialize failed.
		CSystem::showErrorMessage(&error);
		return kResultFalse;
	}
	m_engine->connectInterface();
	m_engineInitialised = true;
	return kResultOk;
}

tresult CAudioWrapperVST3::terminate()
{
	trace(CVSTCallTrace::kTerminate, m_initializeCount);
	CVSTCallTrace::flush();
	if (m_initializeCount == 0)
		return kResultOk;
	if (--m_initializeCount > 0)
		return kResultOk;
	// A host that terminates while its audio thread still plays: blocks from now on touch nothing
	// of the instance, and one inside process() ends before anything goes. When it does not end
	// in time the parameters it reads stay until the instance goes; the next initialize takes
	// them over.
	m_isInitialised.store(false, std::memory_order_seq_cst);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_graphWaitMs.load(std::memory_order_relaxed));
	bool isGraphTaken = takeGraph(true);
	// A block that met the graph taken by another change may still pass its automation to the
	// parameters that go below.
	if (isGraphTaken && !waitForBlocksToLeave(deadline))
	{
		releaseGraph();
		isGraphTaken = false;
	}
	m_isEngineActive.store(false, std::memory_order_release);
	m_putOffChanges.store(0, std::memory_order_release);
	m_isActivationDue = true;
	if (isGraphTaken)
	{
		m_engine->deactivate();
		releaseGraph();
	}
	// The SDK's own hosting code terminates without dropping the handler first: a restart told
	// meanwhile has the host read values back, so the handler goes before anything it reads.
	replaceComponentHandler(nullptr);
	if (isGraphTaken)
		removeParametersUnlessRead();
	m_audioInputCount = 0;
	m_hasAudioOutput = false;
	m_hasEventInput = false;
	if (m_hostContext != nullptr)
	{
		m_hostContext->release();
		m_hostContext = nullptr;
	}
	if (m_runLoopAttached)
	{
		CVSTRunLoopBridge::detach(this);
		m_runLoopAttached = false;
	}
	return kResultOk;
}

void CAudioWrapperVST3::declareBuses()
{
	m_audioInputs[0] = {"Audio In", kAudio, kInput, kMain, kDefaultActive, speaker::kStereo, true};
	m_audioInputCount = 1;
	if (m_engine->usesSidechain())
		m_audioInputs[m_audioInputCount++] = {"Sidechain", kAudio, kInput, kAux, 0, speaker::kStereo, false};
	m_audioOutput = {"Audio Out", kAudio, kOutput, kMain, kDefaultActive, speaker::kStereo, true};
	m_hasAudioOutput = true;
	// Declared for hosts that route MIDI to effects; its events are never read.
	m_eventInput = {"MIDI In", kEvent, kInput, kMain, kDefaultActive, 0, true};
	m_hasEventInput = true;
	publishBusLayout();
}

void CAudioWrapperVST3::declareParameters()
{
	// Parameters a restart of the last initialisation still read (the host's reads end with it).
	waitForRestartsInFlight();
	m_parameters.removeAll();
	const int32 count = m_engine->hostParamCount();
	for (int32 i = 0; i < count; ++i)
		m_parameters.add(new CAudioWrapperVST3Parameter(*m_engine, i));
	m_programParameter = new CAudioWrapperVST3ProgramParameter(*m_engine);
	m_parameters.add(m_programParameter);
}

void CAudioWrapperVST3::reserveEvents()
{
	const int32 count = m_engine->hostParamCount();
	// One full block of every queue and a program fit; more waits compacted (newest per
	// parameter, the program's after the host parameters').
	m_events.resize((count > 0 ? count : 1) * kMaxPointsPerQueue + 1);
	m_eventSeen.resize((count > 0 ? count : 1) + 1);
	m_eventCount = 0;
	if (m_toldControllerCount != count && count > 0)
	{
		m_isToldController = std::make_unique<std::atomic<bool>[]>(std::size_t(count));
		m_toldControllerCount = count;
	}
}

// Component

tresult CAudioWrapperVST3::getControllerClassId(char*)
{
	// One object is both: hosts ask it for IEditController.
	return kNotImplemented;
}

tresult CAudioWrapperVST3::setIoMode(IoMode)
{
	return kNotImplemented;
}

CVSTBus* CAudioWrapperVST3::findBus(MediaType type, BusDirection dir, int32 index)
{
	if (type == kAudio && dir == kInput && index >= 0 && index < m_audioInputCount)
		return &m_audioInputs[index];
	if (type == kAudio && dir == kOutput && index == 0 && m_hasAudioOutput)
		return &m_audioOutput;
	if (type == kEvent && dir == kInput && index == 0 && m_hasEventInput)
		return &m_eventInput;
	return nullptr;
}

int32 CAudioWrapperVST3::getBusCount(MediaType type, BusDirection dir)
{
	if (type == kAudio)
		return dir == kInput ? m_audioInputCount : (dir == kOutput && m_hasAudioOutput ? 1 : 0);
	if (type == kEvent)
		return dir == kInput && m_hasEventInput ? 1 : 0;
	return 0;
}

tresult CAudioWrapperVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
	const CVSTBus* found = findBus(type, dir, index);
	if (found == nullptr)
		return kInvalidArgument;
	bus.mediaType = found->mediaType;
	bus.direction = found->direction;
	bus.channelCount = found->mediaType == kEvent ? 1 : channelCount(found->arrangement);
	copyText16(bus.name, 128, found->name);
	bus.busType = found->busType;
	bus.flags = found->flags;
	return kResultOk;
}

tresult CAudioWrapperVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
	return kNotImplemented;
}

tresult CAudioWrapperVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
	CVSTBus* found = findBus(type, dir, index);
	if (found == nullptr)
		return kInvalidArgument;
	found->active = state != 0;
	publishBusLayout();
	return kResultOk;
}

// What processing needs is built and allocated here (and in setupProcessing), so that
// setProcessing, which hosts may call on the audio thread, stays light.
// setupProcessing leaves the engine active: what the host changed since (a state it loaded
// between the set-up and this call) would otherwise reach the graph only in the first block, in
// real time with the triode stage still searched by its worker. The activation is then run anew,
// so the first block plays as that of a fresh instance set up with the same state. With nothing
// new since the last activation the call changes nothing: a reset would cut into the sound. A
// state loaded while processing is on has reached the graph through its blocks already.
tresult CAudioWrapperVST3::setActive(TBool state)
{
	if (m_engine == nullptr || !m_engineInitialised)
		return kResultOk;
	trace(CVSTCallTrace::kSetActive, state, 0);
	if (state == 0)
		deactivateEngine();
	else
	{
		const bool isInactive = !m_isEngineActive.load(std::memory_order_acquire);
		const bool isNewSetUpIdle = m_isActivationDue && !m_isProcessingOn.load(std::memory_order_acquire);
		if (isInactive || isNewSetUpIdle || (m_putOffChanges.load(std::memory_order_acquire) & kPutOffActivation) != 0)
			reactivateEngine();
	}
	trace(CVSTCallTrace::kSetActive, state, 1);
	return kResultOk;
}

// VST3 asks hosts to stop processing first; one that does not still has its block end before
// the graph is flushed and reset here.
void CAudioWrapperVST3::deactivateEngine()
{
	m_putOffChanges.fetch_and(~kPutOffActivation, std::memory_order_acq_rel);
	m_isActivationDue = true;
	if (!takeGraph(true))
	{
		// The graph is left alone: blocks play silence from now on, the engine is deactivated
		// once the block has ended, and the next activation deactivates before it activates.
		m_isEngineActive.store(false, std::memory_order_release);
		m_putOffChanges.fetch_or(kPutOffDeactivation, std::memory_order_acq_rel);
		return;
	}
	m_putOffChanges.fetch_and(~(kPutOffDeactivation | kPutOffProcessing), std::memory_order_acq_rel);
	m_engine->deactivate();
	m_isEngineActive.store(false, std::memory_order_release);
	releaseGraph();
}

bool CAudioWrapperVST3::reactivateEngine()
{
	if (!takeGraph(false))
	{
		m_putOffChanges.fetch_or(kPutOffActivation, std::memory_order_acq_rel);
		return false;
	}
	reactivateTakenEngine();
	m_isActivationDue = false;
	releaseGraph();
	return true;
}

void CAudioWrapperVST3::reactivateTakenEngine()
{
	m_putOffChanges.fetch_and(~(kPutOffActivation | kPutOffDeactivation | kPutOffProcessing), std::memory_order_acq_rel);
	applyBusLayout();
	m_engine->runMainThreadTasks();
	m_engine->deactivate();
	applyPendingSetUp();
	m_engine->activate();
	// A host that left processing on sends no setProcessing(true) after this: the graph starts
	// afresh here as it would then, so that a value at the start of the next block is heard from
	// its first sample rather than faded in from the activation's own block.
	if (m_isProcessingOn.load(std::memory_order_acquire))
		m_engine->setProcessing(true);
	m_isEngineActive.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::applyPendingSetUp()
{
	if (!m_isSetUpPending.exchange(false, std::memory_order_acq_rel))
		return;
	{
		const std::lock_guard setUp(m_pendingSetUpMutex);
		m_processSetup = m_pendingSetUp;
	}
	m_engine->setSampleRate(m_processSetup.sampleRate);
	m_engine->setOffline(m_processSetup.processMode == kOffline);
}

void CAudioWrapperVST3::onMainThreadTick()
{
	runPutOffChanges();
	CVSTCallTrace::flush();
}

void CAudioWrapperVST3::onTaskThreadTick()
{
	runPutOffChanges();
	CVSTCallTrace::flush();
}

void CAudioWrapperVST3::runPutOffChanges()
{
	// A switch of processing alone is left to the next block, which takes it at its start: taken
	// here, between two blocks at a moment the host never chose, the guard would also silence a
	// block that came meanwhile.
	const int pending = m_putOffChanges.load(std::memory_order_acquire);
	if (pending == 0 || pending == kPutOffProcessing || !m_isInitialised.load(std::memory_order_acquire))
		return;
	if (!takeGraphWithin(std::chrono::milliseconds(kPutOffWaitMilliseconds), false))
		return;
	// A terminate waits for the graph; what it ends runs no more.
	if (m_isInitialised.load(std::memory_order_acquire))
	{
		const int putOff = m_putOffChanges.load(std::memory_order_acquire);
		if ((putOff & kPutOffActivation) != 0)
		{
			reactivateTakenEngine();
			m_isActivationDue = false;
		}
		else if ((putOff & kPutOffDeactivation) != 0)
		{
			m_putOffChanges.fetch_and(~(kPutOffDeactivation | kPutOffProcessing), std::memory_order_acq_rel);
			m_engine->deactivate();
		}
		else if ((putOff & kPutOffProcessing) != 0)
			takePutOffProcessing();
	}
	releaseGraph();
}

void CAudioWrapperVST3::takePutOffProcessing()
{
	m_putOffChanges.fetch_and(~kPutOffProcessing, std::memory_order_acq_rel);
	const bool isOn = m_isProcessingOn.load(std::memory_order_acquire);
	if (m_isEngineActive.load(std::memory_order_acquire) && m_engine->isProcessing() != isOn)
		m_engine->setProcessing(isOn);
}

bool CAudioWrapperVST3::isInsideOwnBlock() const
{
	return m_blocksInProcess.load(std::memory_order_seq_cst) > 0 &&
		m_processThread.load(std::memory_order_seq_cst) == std::this_thread::get_id();
}

// The two sides announce themselves with sequentially consistent operations before each looks
// for the other: a block that misses the taken graph was seen here, and is waited for.
bool CAudioWrapperVST3::takeGraph(bool isWaiting)
{
	const std::chrono::milliseconds bound(isWaiting ? m_graphWaitMs.load(std::memory_order_relaxed) : 0);
	return takeGraphWithin(bound, isWaiting);
}

bool CAudioWrapperVST3::takeGraphWithin(std::chrono::microseconds bound, bool isLateLogged)
{
	if (isInsideOwnBlock())
		return false;
	const auto deadline = std::chrono::steady_clock::now() + bound;
	const auto isOver = [&](const char* what) {
		if (std::chrono::steady_clock::now() < deadline)
			return false;
		if (isLateLogged)
			writeLog((CString("Activation change put off: ") + what + " did not end within " +
				CString::fromInt64(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()) + " ms")
					.toNarrow()
					.c_str(),
				true);
		return true;
	};
	for (bool isFree = false; !m_isGraphTaken.compare_exchange_strong(isFree, true, std::memory_order_seq_cst); isFree = false)
	{
		if (isOver("another activation change"))
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(kGraphPollMicroseconds));
	}
	while (m_blocksInGraph.load(std::memory_order_seq_cst) > 0)
	{
		if (isOver("a block inside process()"))
		{
			releaseGraph();
			return false;
		}
		std::this_thread::sleep_for(std::chrono::microseconds(kGraphPollMicroseconds));
	}
	return true;
}

bool CAudioWrapperVST3::waitForBlocksToLeave(std::chrono::steady_clock::time_point deadline) const
{
	while (m_blocksInProcess.load(std::memory_order_seq_cst) > 0)
	{
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(kGraphPollMicroseconds));
	}
	return true;
}

void CAudioWrapperVST3::releaseGraph()
{
	m_isGraphTaken.store(false, std::memory_order_seq_cst);
}

void CAudioWrapperVST3::notifyLatencyChange()
{
	m_dueRestartFlags.fetch_or(kLatencyChanged, std::memory_order_acq_rel);
	deliverDueRestarts();
}

tresult CAudioWrapperVST3::componentGetState(IBStream* state)
{
	if (state == nullptr || m_engine == nullptr || !m_engineInitialised)
		return kResultFalse;
	// Values the audio thread could not write yet belong to the state.
	m_engine->runMainThreadTasks();
	COutputStreamVST stream(state);
	// State errors go back to the host as a refusal; the user is not bothered with them.
	if (CErrorChain* error = m_engine->savePresetState(stream))
	{
		CErrorChain::release(error);
		return kResultFalse;
	}
	return kResultOk;
}

// A state the engine refuses changes nothing; the log says why (the host only learns of a
// refusal), once per restore.
tresult CAudioWrapperVST3::componentSetState(IBStream* state)
{
	if (state == nullptr || m_engine == nullptr || !m_engineInitialised)
		return kResultFalse;
	trace(CVSTCallTrace::kSetState, 0);
	CHostCallScope hostCall(*this);
	CInputStreamVST stream(state);
	if (CErrorChain* error = m_engine->loadPresetState(stream))
	{
		CString reason;
		CErrorChain::takeText(error, reason, true);
		reason = reason.trimmed();
		stringReplaceAll(reason, "\n", " / ");
		writeLog((CString("Component state refused, nothing changed: ") + reason).toNarrow().c_str(), true);
		return kResultFalse;
	}
	m_engine->runMainThreadTasks();
	syncParametersFromEngine();
	m_isActivationDue = true;
	// The host reads every value back after a restore: telling it later that values changed would
	// only mark its freshly loaded session as modified.
	m_hasValuesChangedInHostCall = false;
	return kResultOk;
}

void CAudioWrapperVST3::syncParametersFromEngine()
{
	const int32 count = m_engine->hostParamCount();
	for (int32 i = 0; i < count; ++i)
		if (CVSTParameter* parameter = m_parameters.find(static_cast<ParamID>(i)))
			parameter->storeNormalized(m_engine->hostParamValue(i));
	if (m_programParameter != nullptr)
		m_programParameter->storeNormalized(m_programParameter->toNormalized(m_engine->currentProgram()));
}

// IConnectionPoint

tresult CAudioWrapperVST3::connect(IConnectionPoint* other)
{
	return other != nullptr ? kResultOk : kInvalidArgument;
}

tresult CAudioWrapperVST3::disconnect(IConnectionPoint* other)
{
	return other != nullptr ? kResultOk : kInvalidArgument;
}

tresult CAudioWrapperVST3::notify(IMessage*)
{
	return kResultFalse;
}

// IInfoListener

tresult CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list)
{
	if (list == nullptr || m_engine == nullptr || !m_engineInitialised)
		return kResultOk;
	char16 name[128] = {};
	if (list->getString("channel name", name, sizeof(name)) == kResultOk)
		m_engine->setHostTrackName(stringFromText16(name, 128));
	return kResultOk;
}

} // namespace zem
