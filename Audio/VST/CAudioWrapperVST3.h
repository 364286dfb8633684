#pragma once

#include "Audio/VST/CVSTBus.h"
#include "Audio/VST/CVSTCallTrace.h"
#include "Audio/VST/CVSTComponentPart.h"
#include "Audio/VST/CVSTControllerPart.h"
#include "Audio/VST/CVSTEngine.h"
#include "Audio/VST/CVSTHostEditQueue.h"
#include "Audio/VST/CVSTObject.h"
#include "Audio/VST/CVSTParameterContainer.h"
#include "Core/CBuffer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zem {

class CAudioWrapperVST3ProgramParameter;

// One plug-in instance as the host sees it: component, audio processor and edit controller in
// one object, with unit information and the channel-context listener. The engine of the
// instance sits behind CVSTEngine; this class speaks VST3 to the host and the engine's terms to
// the engine.
class CAudioWrapperVST3 final : public CVSTComponentPart,
								public vst::IAudioProcessor,
								public CVSTControllerPart,
								public vst::IEditController2,
								public vst::IConnectionPoint,
								public vst::IUnitInfo,
								public vst::IInfoListener,
								public CVSTEngineHost,
								private CVSTHostEditQueue::CSink,
								public CVSTObject
{
public:
	using tresult = vst::tresult;
	using int32 = vst::int32;

	static constexpr vst::ParamID kProgramParamId = 999;
	static constexpr vst::ProgramListID kProgramListId = 999;
	// Timed events taken from one parameter queue of a block.
	static constexpr int32 kMaxPointsPerQueue = 32;
	// The editor's size until the engine's editor-size logic exists (units of the main window).
	static constexpr int32 kDefaultEditorWidth = 598;
	static constexpr int32 kDefaultEditorHeight = 296;

	// The factory's create function: a new instance with one reference, as FUnknown.
	static vst::FUnknown* create();

	// FUnknown
	tresult queryInterface(const char* iidBytes, void** obj) override;
	ZEM_VST_REFERENCE_COUNTING

	// IPluginBase (main thread). Hosts may call both twice (as component and as controller):
	// the first initialize builds, the last terminate tears down. The last terminate takes the
	// graph as a deactivation does (waiting for a block inside process() a few seconds at most)
	// before anything goes; blocks after it play silence and touch nothing of the instance.
	tresult initialize(vst::FUnknown* context) override;
	tresult terminate() override;

	// IComponent (main thread)
	tresult getControllerClassId(char* classId) override;
	tresult setIoMode(vst::IoMode mode) override;
	int32 getBusCount(vst::MediaType type, vst::BusDirection dir) override;
	tresult getBusInfo(vst::MediaType type, vst::BusDirection dir, int32 index, vst::BusInfo& bus) override;
	tresult getRoutingInfo(vst::RoutingInfo& inInfo, vst::RoutingInfo& outInfo) override;
	tresult activateBus(vst::MediaType type, vst::BusDirection dir, int32 index, vst::TBool state) override;
	// Activates the engine anew only when it is inactive, or when a set-up or a state load came
	// since the last activation and processing is off; otherwise the graph plays on untouched.
	// With a block inside process() the activation is put off (see runPutOffChanges). A
	// deactivation waits for a block inside process() to end (a few seconds at most) before it
	// touches the graph; when the wait expires the instance plays silence and the engine is
	// deactivated once the block has ended.
	//
	// A call the host makes from inside process() on the same thread (an offline render on the
	// host's main thread answering the latency notice, which process() gives after the block
	// has left the graph) never waits for that block: after the block it runs at once; from
	// inside the block (a host edit told on the main thread) it is put off to the end of that
	// process() call.
	tresult setActive(vst::TBool state) override;

	// IAudioProcessor: process on the audio thread, setProcessing on either, the rest on the
	// main thread. A block that finds the engine inactive, or its activation changing, plays
	// silence and applies only its parameter changes.
	tresult setBusArrangements(
		vst::SpeakerArrangement* inputs, int32 numIns, vst::SpeakerArrangement* outputs, int32 numOuts) override;
	tresult getBusArrangement(vst::BusDirection dir, int32 index, vst::SpeakerArrangement& arr) override;
	tresult canProcessSampleSize(int32 symbolicSampleSize) override;
	// Any thread: off the main thread it allocates nothing and waits for no lock.
	vst::uint32 getLatencySamples() override;
	// A set-up that cannot run at once (a block inside process() that does not end) is kept and
	// applied by the activation put off with it, once the block has ended; blocks until then
	// play silence.
	tresult setupProcessing(vst::ProcessSetup& setup) override;
	// Both ways through the same guard as the activation. Switching on starts the stream afresh:
	// on the main thread it activates anew; off it nothing is waited for and nothing heavy runs:
	// switching on only starts the graph afresh (no heap call, no lock); an activation still to
	// run is left to a thread that may block. Switching off waits for nothing on any thread. A
	// switch that meets a block inside process() (or another change) takes effect at the start of
	// the next block, unless the host switched back meanwhile.
	tresult setProcessing(vst::TBool state) override;
	tresult process(vst::ProcessData& data) override;
	vst::uint32 getTailSamples() override;

	// IEditController (main thread)
	tresult setComponentState(vst::IBStream* state) override;
	int32 getParameterCount() override;
	tresult getParameterInfo(int32 paramIndex, vst::ParameterInfo& info) override;
	tresult getParamStringByValue(vst::ParamID id, vst::ParamValue valueNormalized, vst::char16* string) override;
	tresult getParamValueByString(vst::ParamID id, vst::TChar* string, vst::ParamValue& valueNormalized) override;
	vst::ParamValue normalizedParamToPlain(vst::ParamID id, vst::ParamValue valueNormalized) override;
	vst::ParamValue plainParamToNormalized(vst::ParamID id, vst::ParamValue plainValue) override;
	vst::ParamValue getParamNormalized(vst::ParamID id) override;
	tresult setParamNormalized(vst::ParamID id, vst::ParamValue value) override;
	tresult setComponentHandler(vst::IComponentHandler* handler) override;
	vst::IPlugView* createView(vst::FIDString name) override;

	// IEditController2
	tresult setKnobMode(vst::KnobMode mode) override;
	tresult openHelp(vst::TBool onlyCheck) override;
	tresult openAboutBox(vst::TBool onlyCheck) override;

	// IConnectionPoint: a single object has no peer to talk to; nothing is held.
	tresult connect(vst::IConnectionPoint* other) override;
	tresult disconnect(vst::IConnectionPoint* other) override;
	tresult notify(vst::IMessage* message) override;

	// IUnitInfo (main thread)
	int32 getUnitCount() override { return 1; }
	tresult getUnitInfo(int32 unitIndex, vst::UnitInfo& info) override;
	int32 getProgramListCount() override { return 1; }
	tresult getProgramListInfo(int32 listIndex, vst::ProgramListInfo& info) override;
	tresult getProgramName(vst::ProgramListID listId, int32 programIndex, vst::char16* name) override;
	tresult getProgramInfo(vst::ProgramListID listId, int32 programIndex, const vst::char8* attributeId,
		vst::char16* attributeValue) override;
	tresult hasProgramPitchNames(vst::ProgramListID listId, int32 programIndex) override;
	tresult getProgramPitchName(
		vst::ProgramListID listId, int32 programIndex, vst::int16 midiPitch, vst::char16* name) override;
	vst::UnitID getSelectedUnit() override { return m_selectedUnit; }
	tresult selectUnit(vst::UnitID unitId) override;
	tresult getUnitByBus(vst::MediaType type, vst::BusDirection dir, int32 busIndex, int32 channel,
		vst::UnitID& unitId) override;
	tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, vst::IBStream* data) override;

	// IInfoListener (main thread): the host's track name goes to the engine.
	tresult setChannelContextInfos(vst::IAttributeList* list) override;

	// CVSTEngineHost
	void processParamEvent(const CVSTBlockEvent& event) override;
	void performHostEdit(int32 index, double normalized) override;
	void beginHostEdit(int32 index) override;
	void endHostEdit(int32 index) override;
	void updateHostProgram() override;
	// The host's component handler hears restartComponent with the latency flag.
	void notifyLatencyChange() override;
	// On the main thread's timer tick, or on the engine's task thread while no host run loop
	// drives the module (Ardour hands one out only to an open editor). While one does, the task
	// thread leaves the restarts to the host's UI thread, as VST3 asks. No lock of ours is held
	// while the host runs restartComponent. While the host's audio thread plays, a notice is left
	// for a tick in the gap right after a block (see isMomentToTellHost); nothing waits.
	void deliverDueRestarts() override;
	// Changes put off while a block was inside process() run now if none is: on the main
	// thread's timer tick, and on the engine's task thread where no main loop serves.
	void onMainThreadTick() override;
	void onTaskThreadTick() override;

	// For the adapter's own parts and tests.
	CVSTEngine* engine() const { return m_engine; }
	const CVSTParameterContainer& parameters() const { return m_parameters; }
	// Whether a block that came now would run the graph: the engine is active and no change of
	// its activation runs (any thread).
	bool runsTheGraph() const
	{
		return !m_isGraphTaken.load(std::memory_order_seq_cst) && m_isEngineActive.load(std::memory_order_seq_cst);
	}
	// For tests: how long a change on the main thread waits for a block inside process() before
	// it is put off (kGraphWaitSeconds unless set).
	void setGraphWaitBound(std::chrono::milliseconds bound) { m_graphWaitMs.store(bound.count(), std::memory_order_relaxed); }

private:
	CAudioWrapperVST3();
	~CAudioWrapperVST3() override;

	tresult componentSetState(vst::IBStream* state) override;
	tresult componentGetState(vst::IBStream* state) override;
	tresult controllerSetState(vst::IBStream* state) override;
	tresult controllerGetState(vst::IBStream* state) override;

	// CVSTHostEditQueue::CSink: the host's component handler, on the main thread.
	void deliverPerform(int32 index, double normalized) override;
	void deliverBegin(int32 index) override;
	void deliverEnd(int32 index) override;
	void deliverProgramChange() override;

	// A call of the host's that changes values (state restore, program or parameter change): the
	// host knows of it, so the changes it makes are no edits of the plug-in. Inside one, the
	// host parameters only take the new values (also where the collector hands its batch over on
	// the audio thread meanwhile); values it did not set make restartComponent(kParamValuesChanged)
	// due, told at the next main-thread timer tick or by the engine's task thread, never inside
	// the host's call: the host may hold a lock there that its restartComponent takes too (the
	// task thread's call then waits until the host's call returned). Opened and closed on the
	// main thread.
	class CHostCallScope
	{
	public:
		explicit CHostCallScope(CAudioWrapperVST3& owner) : m_owner(owner) { ++m_owner.m_hostCallDepth; }
		~CHostCallScope() { m_owner.endHostCall(); }
		CHostCallScope(const CHostCallScope&) = delete;
		CHostCallScope& operator=(const CHostCallScope&) = delete;

	private:
		CAudioWrapperVST3& m_owner;
	};
	void endHostCall();
	// Ardour holds the lock its processing only tries for the whole of restartComponent (it reads
	// every value back there): a period that starts meanwhile skips the plug-in and passes the
	// track's input on unprocessed. Right after a block has left process() the next one is a
	// whole period away, so a due notice is told at a tick that falls in the first half of the
	// gap after a block, or once no block has come for one and a half periods of the set-up (a
	// host that stopped sending them); never while a block is inside process(). Otherwise it
	// stays due for a later tick: the thread that tells never waits for the audio thread. At
	// once on the thread that plays the blocks (between two of its own blocks) and while
	// processing is off.
	bool isMomentToTellHost();
	static std::int64_t steadyNowNs();
	// Main thread: a restart being told on another thread keeps its own reference to the old
	// handler; the call does not wait for it.
	void replaceComponentHandler(vst::IComponentHandler* handler);
	// Main thread: waits until the restarts told on the task thread have returned (the host may
	// read values back in them).
	void waitForRestartsInFlight();
	// Main thread, with the handler dropped: the host parameters go, unless a restart still
	// reads them (its host may wait for a lock it holds through this call): then they stay until
	// the instance goes, or the next initialize takes them over.
	void removeParametersUnlessRead();
	bool isInHostCall() const { return m_hostCallDepth.load(std::memory_order_acquire) > 0; }

	tresult initializeEngine();
	// With the graph taken, on a thread that may block: the engine takes the channel counts of
	// the buses the host arranged and activated, so that an activation builds the graph (a
	// triode stage per channel, at rest) for the layout the first block brings.
	void applyBusLayout();
	// Main thread, whenever the host declares, arranges or (de)activates a bus: the counts
	// applyBusLayout gives, for whichever thread runs the activation.
	void publishBusLayout();
	// The graph taken for a change of the activation (any thread): no other change runs and no
	// block is inside process() until releaseGraph; blocks that come meanwhile play silence.
	// Waiting, it waits for both a few seconds at most (logged when they expire); false, nothing
	// taken, when they do not end in time or, not waiting, when either is there. A caller whose
	// own block is inside process() never waits (it would wait for itself).
	bool takeGraph(bool isWaiting);
	// As takeGraph, waiting at most `bound` for a block that runs the graph, unlogged: what was
	// put off must not starve behind a host that plays blocks back to back (an offline render
	// on another thread), and once the graph is taken the blocks that follow leave it at once.
	bool takeGraphWithin(std::chrono::microseconds bound, bool isLateLogged);
	static constexpr int kGraphWaitSeconds = 5;
	static constexpr int kGraphPollMicroseconds = 200;
	static constexpr int kPutOffWaitMilliseconds = 50;
	// With the graph taken (terminate): every block, also one that met the graph taken and only
	// passes its automation on, has left process(); false when one stays past the deadline.
	bool waitForBlocksToLeave(std::chrono::steady_clock::time_point deadline) const;
	void releaseGraph();
	// Whether the calling thread is the one whose block is inside process().
	bool isInsideOwnBlock() const;
	// Main thread: the engine deactivated once no block is inside process().
	void deactivateEngine();
	// Main thread: the engine deactivated and activated again for the current set-up, buses and
	// state, unless a block is inside process(): then it is put off (false).
	bool reactivateEngine();
	// With the graph taken: the engine deactivated and activated again (also after a deactivation
	// whose wait expired), with a set-up that was put off, for the current bus layout and after
	// the main thread's work (on the task thread too). Every change put off before is in it.
	void reactivateTakenEngine();
	// With the graph taken: the set-up put off (if any) reaches the engine.
	void applyPendingSetUp();
	// A thread that may block (the main thread's tick or the end of a block it processed, the
	// engine's task thread): what was put off runs now, unless a block is inside process() or
	// another change runs; then it waits for the next of these points. Never on the audio thread.
	void runPutOffChanges();
	// With the graph to itself (a block at its start, or a thread that took the guard): the
	// host's last switch of processing that was put off reaches the engine, unless the engine is
	// already where the host left it. An off and an on that both waited for a block make no
	// switch: the stream the engine never saw stop plays on untouched.
	void takePutOffProcessing();
	// The block itself, while it is announced inside process().
	CVSTCallTrace::EProcessOutcome processInGraph(vst::ProcessData& data);
	// Between the first initialize and the last terminate (any thread).
	bool isInstanceThere() const;
	// Audio thread, for a block that does not run the graph: its parameter changes (and those
	// kept from calls without audio) still reach the parameters.
	void applyParameterChangesOnly(vst::ProcessData& data);
	void declareBuses();
	void declareParameters();
	// Main thread: the host parameters take the engine's values (after a state load).
	void syncParametersFromEngine();
	void reserveEvents();
	// A stream of blocks runs: processing is on and the engine active (any thread).
	bool isPlaying() const
	{
		return m_isProcessingOn.load(std::memory_order_acquire) && m_isEngineActive.load(std::memory_order_acquire);
	}
	// A value the host sets on the controller, it often sends in a block's queue at a sample of
	// that block too (Ardour does both for a change of the user's): there it is heard from that
	// sample, not from the block's first, as a program the host sends inside a block is. The
	// controller's call marks the parameter (main thread); a block that holds points for a marked
	// parameter marks its last point's sample as the one where the block takes the changes other
	// threads made, and the point's value as the one that stays after them (audio thread, once
	// the block's queues are taken). The mark goes with the block that looked for it.
	void markValuesToldToController();
	CVSTBus* findBus(vst::MediaType type, vst::BusDirection dir, int32 index);
	void takeParameterChanges(vst::IParameterChanges* changes, int32 numSamples);
	void takeProgramChange(vst::IParamValueQueue* queue, int32 last, int32 lastOffset);
	static bool readPointInBlock(vst::IParamValueQueue* queue, int32 index, int32 lastOffset, int32& offset, vst::ParamValue& value);
	void appendEvent(const CVSTBlockEvent& event);
	void keepNewestEventPerParameter();
	void takeInputs(vst::ProcessData& data, bool isDouble);
	static void silenceOutputs(vst::ProcessData& data, int32 firstChannel);
	void clampEventOffsets(int32 frames);

	static constexpr int kMaxAudioInputs = 2;

	CVSTEngine* m_engine = nullptr;
	bool m_engineInitialised = false;
	int m_initializeCount = 0;
	vst::FUnknown* m_hostContext = nullptr;
	vst::IComponentHandler* m_componentHandler = nullptr;
	// Whether this instance has the host's run loop driving the module's main loop.
	bool m_runLoopAttached = false;

	CVSTBus m_audioInputs[kMaxAudioInputs];
	int m_audioInputCount = 0;
	CVSTBus m_audioOutput;
	bool m_hasAudioOutput = false;
	CVSTBus m_eventInput;
	bool m_hasEventInput = false;
	// The channel counts of the buses (main and side-chain, side-chain, output; 16 bits each).
	std::atomic<std::uint64_t> m_busLayout{0};

	CVSTParameterContainer m_parameters;
	CAudioWrapperVST3ProgramParameter* m_programParameter = nullptr;
	vst::UnitID m_selectedUnit = vst::kRootUnitId;
	vst::KnobMode m_knobMode = 0;
	// The set-up in effect in the engine; written with the graph taken.
	vst::ProcessSetup m_processSetup{vst::kRealtime, vst::kSample32, 1024, 44100.0};
	// The host's last set-up while it has not reached the engine yet.
	std::mutex m_pendingSetUpMutex;
	vst::ProcessSetup m_pendingSetUp{vst::kRealtime, vst::kSample32, 1024, 44100.0};
	std::atomic<bool> m_isSetUpPending{false};
	// A set-up, a state load or a deactivation came since the last activation (or none happened
	// yet).
	std::atomic<bool> m_isActivationDue{true};
	// The host's setProcessing (any thread).
	std::atomic<bool> m_isProcessingOn{false};
	// Between the first initialize and the last terminate: blocks may touch the instance.
	std::atomic<bool> m_isInitialised{false};
	// Blocks inside process(), and a change of the activation in progress: each side announces
	// itself, then looks for the other, so that the two never run at once (a block that meets a
	// change plays silence). The audio thread never waits for the other side.
	std::atomic<int> m_blocksInProcess{0};
	// Of those, the blocks that may run the graph: a block that met a change taking it leaves
	// this count at once, so that a change waits only for the block that was there before it.
	std::atomic<int> m_blocksInGraph{0};
	// The thread of the last block that entered process().
	std::atomic<std::thread::id> m_processThread{};
	std::atomic<bool> m_isGraphTaken{false};
	std::atomic<std::int64_t> m_graphWaitMs{kGraphWaitSeconds * 1000};
	// Whether blocks may run the graph: the engine is active. Written with the graph taken (or
	// cleared when a change that would deactivate could not take it).
	std::atomic<bool> m_isEngineActive{false};
	// Changes the host asked for while a block was inside process() (or another change ran), to
	// run at the next safe point (runPutOffChanges): a bit each.
	static constexpr int kPutOffActivation = 1;
	static constexpr int kPutOffDeactivation = 2;
	static constexpr int kPutOffProcessing = 4;
	std::atomic<int> m_putOffChanges{0};

	// Events taken from the host's queues, kept until a block with audio consumes them. Reserved
	// on the main thread; the audio thread never grows it.
	CBuffer<CVSTBlockEvent> m_events;
	int32 m_eventCount = 0;
	CBuffer<std::uint8_t> m_eventSeen;
	// Host parameters the host told the controller since the last block looked (see
	// markValuesToldToController); sized once, at the first initialize.
	std::unique_ptr<std::atomic<bool>[]> m_isToldController;
	int32 m_toldControllerCount = 0;

	CVSTHostEditQueue m_hostEdits{*this};
	std::atomic<int> m_hostCallDepth{0};
	std::atomic<bool> m_hasValuesChangedInHostCall{false};
	// restartComponent flags owed to the host, told outside its calls.
	std::atomic<int32> m_dueRestartFlags{0};
	// Blocks the host has passed to process(), and the ones that have left it again.
	std::atomic<std::int64_t> m_blockCount{0};
	std::atomic<std::int64_t> m_blocksEnded{0};
	// The longest block of the host's set-up, in nanoseconds (0 before the first set-up).
	std::atomic<std::int64_t> m_blockPeriodNs{0};
	// The monotonic clock when the last block left process() while a notice was due, and when the
	// thread that tells the host first found the notice due (0: none due).
	std::atomic<std::int64_t> m_lastBlockEndNs{0};
	std::atomic<std::int64_t> m_restartDueSinceNs{0};
	// The call log's record of a host call, with the block count (any thread).
	void trace(CVSTCallTrace::EEvent event, std::int64_t a = 0, std::int64_t b = 0) const
	{
		CVSTCallTrace::note(event, this, m_blockCount.load(std::memory_order_relaxed), a, b);
	}
	// Audio thread: the block's parameter queues and their points in the call log.
	void traceParameterChanges(const vst::ProcessData& data) const;
	// Audio thread: the process mode of the block the call log saw last.
	int32 m_tracedProcessMode = vst::kRealtime;
	// Guards the handler's exchange and the count of restarts in flight; never held across a
	// call into the host.
	std::mutex m_restartMutex;
	std::condition_variable m_restartsEnded;
	int m_restartsInFlight = 0;
};

} // namespace zem
