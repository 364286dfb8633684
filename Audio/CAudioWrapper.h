#pragma once

#include "Audio/CAudioBlockEvent.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CDenormalNoise.h"
#include "Audio/CPairRecoding.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>

namespace zem {

class CAudioBufferCache;
class CAudioCCTable;
class CAudioEnv;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamCollector;
class CAudioProcessBase;
class CAudioProcessLink;
class CAudioVizCollector;
class CAudioWrapperTaskThread;
class CBucketTable;
class CInflatingReader;
class CInputStream;
class COutputStream;
class CMainLoop;
class CModOutput;
class CModStagePreparer;
class CObject;

// The host-independent engine of one plug-in instance. A host adapter derives from it, calls
// init and then connectInterface from its own set-up, and supplies the four host hooks. init
// builds the instance's objects from the run-time template the shared definition names, the
// process graph and the bindings; every step that fails returns its error and leaves the rest
// to the destructor, which copes with every partly built state. Main thread, unless a function
// says otherwise.
class CAudioWrapper : public CAudioExtParamHostBridge, public CAudioInterfaceDataProvider, public CAudioRoutingInfoProvider
{
public:
	// The zero bytes a memory state may carry before its block.
	static constexpr std::int32_t kStateHeaderBytes = 16;
	// What one preset of the definitions inflates to at most, with room to spare (every stored
	// parameter with the groups and elements a state may hold): larger state blocks are refused
	// before they are inflated. A bank may hold this per program (and a preset's record as much
	// again for the program bank it carries).
	static constexpr std::int32_t kMaxStateRecordBytes = 512 << 10;
	// A host block runs in slices of at most this many samples, cut at the event offsets.
	static constexpr std::int32_t kMaxSliceSamples = 512;
	// Events a block holds without growing the array: 32 per host parameter.
	static constexpr std::int32_t kReservedEvents = 32 * 39;
	// The project attributes init checks.
	static constexpr std::int32_t kMaxInternalChannels = 16;
	static constexpr std::int32_t kMaxGroups = 8;
	// The tail a "plugin-tail" text that is no number stands for, in seconds.
	static constexpr double kUnreadableTail = 0.4;
	// How often a main loop runs the work the audio thread left for the main thread: a task
	// waits at most this long (plus the loop's own delay) once a host loop drives ours.
	static constexpr std::int64_t kMainThreadTaskPeriodNs = 20'000'000;
	// The main loop counts as serving the tasks while its timer ticked within this time; else
	// the task thread runs them.
	static constexpr std::int64_t kMainLoopServingNs = 3 * kMainThreadTaskPeriodNs;

	CAudioWrapper();
	~CAudioWrapper() override;
	CAudioWrapper(const CAudioWrapper&) = delete;
	CAudioWrapper& operator=(const CAudioWrapper&) = delete;

	// Data provider of the interface base. The counts and the rate are read under the audio
	// environment's lock (any thread).
	std::int32_t getInternalChannelCount() override { return m_internalChannelCount; }
	std::int32_t getGroupCount() override { return m_groupCount; }
	std::int32_t getInputChannelCount() override;
	std::int32_t getOutputChannelCount() override;
	std::int32_t getSidechainChannelCount() override;
	double getSampleRate() override;
	// An editor's edit gesture: the host parameter bound to exactly that element, once connected.
	void beginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override;
	void endParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override;
	// The host's channel names become the input channel labels, as one undo step "Channel label
	// import"; nothing when they are the labels already.
	void importChannelLabels() override;

	[[nodiscard]] virtual CErrorChain* init();
	// The master registry applied values (a preset): the automatic routing checks them, within
	// the registry's undo step and change list.
	void getRoutingInfo(CAudioParamUndoData* undoData, CAudioParamChangeList* changes) override;

	// The adapter's host hooks.
	virtual void updateHostProgram(const CUpdateInfo* info) = 0;
	virtual void beginHostEdit(std::int32_t index) = 0;
	virtual void endHostEdit(std::int32_t index) = 0;
	// The editor asks the host for its new pixel size; the engine's own version declines.
	virtual bool requestEditorResize() { return false; }

	// After a successful init: the engine becomes the interface's data provider, the program
	// listener follows the master registry, the parameters are offered to the registries, and
	// one activation and deactivation settle the graph; then the engine warms what processing
	// will use, so that blocks take nothing from the system.
	void connectInterface();
	bool isConnected() const { return m_isConnected.load(std::memory_order_acquire); }

	// Editor size (pixels = the "main-window-size" units × the user's "ui-scale").
	void readMinWindowSize();
	bool updateWindowSizeLimits();
	void setWindowSize(std::int32_t width, std::int32_t height);
	// False, outputs untouched, unless both minimum attributes are positive.
	bool getMinWindowSize(std::int32_t& width, std::int32_t& height) const;
	std::int32_t getWindowWidth() const { return m_windowWidth; }
	std::int32_t getWindowHeight() const { return m_windowHeight; }

	// Instance state: the master registry's current preset ("aprs") or whole bank ("abnk") as one
	// compressed block. Loading decodes and checks everything before it applies anything, so a
	// failure leaves every parameter as it was. Main thread.
	[[nodiscard]] CErrorChain* savePresetState(COutputStream& stream);
	[[nodiscard]] CErrorChain* loadPresetState(CInputStream& stream);
	// bytes receives [16 zero bytes when withHeader] block.
	[[nodiscard]] CErrorChain* saveState(CBuffer<std::uint8_t>& bytes, bool preset, bool withHeader);
	// withHeader: 16 bytes or fewer succeed without a change; the first 16 bytes are skipped.
	[[nodiscard]] CErrorChain* loadState(const void* data, std::int32_t size, bool preset, bool withHeader);

	// Host conditions into the "plugin.modMain" parameters; each changes its parameter only
	// when the condition changed. Main thread or the adapter's processing set-up.
	void setHostTempo(double tempo);
	void setHostRecording(bool recording);
	// Also chooses the oversampling mode for the new condition. Any thread: the block call too.
	void setOffline(bool offline);
	// Offline: the user's level, one more below 72 kHz, one less from 144 kHz, within 0…3 (negated
	// when automatic oversampling is forced); real time: "auto-oversampling-rtmode" − 1.
	void updateOversampling(bool offline);
	// Main thread (init and the processing set-up): the user's "oversampling-level" and
	// "force-auto-oversampling" read from application data for the mode choices that follow.
	void refreshOversamplingSettings();
	std::int32_t getHostOversamplingMode() const { return m_hostOversamplingModeValue; }
	// Raises the editor's latency warning and makes the host's notice due (audio thread, after
	// the run that changed the latency).
	virtual void onLatencyChange();
	// The host asked for the latency: the warning and the due notice go, once per change. Any
	// thread; it allocates nothing and waits for no lock.
	void resetLatencyChange();
	// Main thread (a timer tick) or the task thread while no main loop serves, never inside a
	// call of the host's: the host learns of a latency change made since it last asked and of
	// what else the adapter owes it; nothing when none is due.
	void deliverHostNotices();
	bool isLatencyNoticeDue() const { return m_isLatencyNoticeDue.load(std::memory_order_acquire); }
	// Main thread: true once for each latency change the host has not heard of yet.
	bool takeLatencyNotice() { return m_isLatencyNoticeDue.exchange(false, std::memory_order_acq_rel); }

	// Block events (audio thread). The adapter adds a block's events before processing it;
	// sortEvents orders them by offset (negative offsets count as 0) and starts the block;
	// dispatchDueEvents dispatches those at the current block position and otherwise shortens
	// sliceLength to reach the next one, answering whether it dispatched any.
	void addBlockEvent(const CAudioBlockEvent& event);
	void sortEvents();
	bool dispatchDueEvents(std::int32_t& sliceLength);
	// The offset of the block's last program or controller-value event, -1 without one (after
	// sortEvents): the block takes the changes other threads made from there.
	std::int32_t lastChangesOffset() const;
	// After the changes of other threads a slice took: the values of its controller-value events
	// (the queue's own for the parameter) written again, straight to the host parameters, so that
	// a stale copy the controller had does not stay.
	void applyQueueValuesToldToController(std::int32_t firstEvent);
	// Events the block did not reach are dropped.
	void clearEvents();
	std::int32_t getBlockEventCount() const { return m_events.count(); }
	// Kind 1: the host parameter at the event's index takes its value; an index outside the list
	// does nothing.
	virtual void processParamEvent(const CAudioBlockEvent& event);
	// Kind 0: no meaning in the engine.
	virtual void processHostEvent(const CAudioBlockEvent& /*event*/) {}

	// Block processing. processBlock runs on the audio thread for every block of n > 0 samples:
	// slices of at most kMaxSliceSamples cut at the event offsets, the host's samples in (with
	// anti-denormal noise under "use-denorm"), the graph, the output written back. No lock is
	// waited for and nothing is allocated. inputs holds the main input's channel buffers (or one
	// interleaved buffer); a null array or channel reads as silence, a null output is skipped.
	void processBlock(void* const* inputs, void* const* outputs, std::int32_t frames);
	// Processing set-up and switch (main thread, never during a block). activate builds the
	// oversampling chains the current conditions choose and flushes when it switches processing
	// on; deactivate flushes and resets the graph when it switches it off.
	void activate();
	void deactivate();
	// Processing switched on or off by the host (any thread, the audio thread too): on is only
	// allowed after activate, which built and allocated what processing needs; this flips the flag
	// and, when switching on, returns the graph's states to their start, with no heap call and no
	// lock waited for. Without an activation, switching on activates (main thread). Switching on
	// starts the stream afresh, as the activation does, whatever played before: the states at
	// rest, and the first block's changes in effect from its first sample.
	void setProcessing(bool isOn);
	// Pending reconfiguration, the events at offset 0 and queued parameter changes, applied by a
	// run of one silent sample whose output goes nowhere.
	void flushEvents();
	bool isActive() const;
	// Any thread: processing is on (from the activation, or the last switch on, to a switch off).
	bool isProcessing() const;

	// The host's buses.
	enum Bus : std::int32_t
	{
		kMainInputBus = 0,
		kSidechainBus = 1,
		kOutputBus = 2,
	};
	// The input link carries at most this many channels (main and side-chain together); the
	// output stage writes at most this many.
	static constexpr std::int32_t kMaxHostChannels = 16;
	// Audio thread, before a block (or the adapter's set-up): the sample format of a bus.
	void setBusFormat(Bus bus, bool isDouble, bool isInterleaved);
	// Audio thread: the side-chain's buffers of the next block (or null).
	void setSidechainBuffers(void* const* buffers) { m_sidechainBuffers = buffers; }
	// Audio thread, before a block: the host's counts (all inputs, of them side-chain, outputs),
	// written under the environment's lock. A change marks the engine for reconfiguration and the
	// automatic routing as due on the main thread; true when anything changed.
	bool setChannelCounts(std::int32_t totalInputs, std::int32_t sidechain, std::int32_t outputs);
	// Audio thread: after a count change, the input link takes the new layout and the editors
	// learn the counts.
	void applyChannelCountChange();
	// Processing set-up: a new rate reconfigures the graph and is announced to the editors.
	void setSampleRate(double rate);

	// Main thread, under the engine mutex: the speaker names of the host's main input and
	// side-chain arrangements; forced automatic routing follows.
	void setHostSpeakerNames(const CStringList& main, const CStringList& sidechain);
	// Main thread, before the names: the host's output channel count (a mono input with a stereo
	// output is spread over both).
	void setHostOutputCount(std::int32_t count);
	// The automatic routing: rewrites the routing parameters for the host's layout, unless the
	// user customised them. Unforced it runs only after a forced run.
	void updateRoutingNames(bool force, CAudioParamUndoData* undoData, CAudioParamChangeList* changes);
	// Main thread: the host's channel name as "host-track-name".
	void setHostTrackName(const CString& name);
	// Main thread: the work the audio thread left for it: the routing after a count change, the
	// parameter values its writes could not take at once and the oversampling chains its
	// resamplers asked for. The adapter calls it from its main
	// thread calls; a main loop, when there is one, also runs it on a timer. Also delivers the
	// host notices that are due.
	void runMainThreadTasks();
	// Task thread: the same work, unless the main loop served it lately, then the adapter's work
	// put off (onTaskThreadTick) and the host notices that are due; nothing of the tasks in
	// offline processing, where the audio thread does the work before each block. Serialised with
	// runMainThreadTasks.
	void runDetachedTasks();
	// Main thread, after connectInterface: the task thread serves the main-thread work whenever
	// the main loop does not; stopped by the destructor, or before by stopTaskThread (which a
	// derived class whose overrides the thread calls does first in its own destructor). Stopping
	// joins the thread: a run in progress ends first.
	void startTaskThread();
	void stopTaskThread();
	bool isTaskThreadRunning() const;
	std::recursive_mutex& engineMutex() { return m_mutex; }

	// Values and objects after init.
	const CString& getPluginName() const { return m_pluginName; }
	const CString& getVendorName() const { return m_vendorName; }
	std::uint32_t getPluginCode() const { return m_pluginCode; }
	void getVersion(std::int32_t& major, std::int32_t& minor, std::int32_t& patch) const;
	double getTailSeconds() const { return m_tailSeconds; }
	CObject* getInstanceRoot() const { return m_root; }
	CAudioExtParamList* getExtParamList() const { return m_extParams; }
	CAudioParamRegistry* getMasterRegistry() const { return m_masterRegistry; }
	CAudioInterfaceBase* getInterfaceBase() const { return m_interfaceBase; }
	CAudioParamCollector* getCollector() const { return m_collector; }
	CAudioEnv* getEnv() const { return m_env; }
	CAudioProcessBase* getMainProcess() const { return m_mainProcess; }
	CModOutput* getOutputProcess() const { return m_outputProcess; }
	CModStagePreparer* getStagePreparer() const { return m_stagePreparer; }
	const CDenormalNoise& getNoise() const { return m_noise; }
	// The host parameter bound to (param, group, element); -1 when none.
	std::int32_t findHostIndex(const CAudioParam* param, std::int32_t group, std::int32_t element) const;

	// "plugin-code" and "app-version" as init reads them.
	[[nodiscard]] static CErrorChain* acquirePluginCode(const CString& text, std::uint32_t& code);
	[[nodiscard]] static CErrorChain* parseVersion(const CString& text, std::int32_t (&numbers)[3]);
	static double parseTail(const CString& text);

protected:
	// Reports the master registry's program changes made by others than this engine.
	class CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper>
	{
	public:
		void onUpdate(const CUpdateInfo* info) override;
	};
	// With "use-window-resizing": the pixel size follows the size parameter.
	class CWinSizeParamListener : public COwnedUpdateListener<CAudioWrapper>
	{
	public:
		~CWinSizeParamListener() override { setNotifier(nullptr); }
		void onUpdate(const CUpdateInfo* /*info*/) override { owner->updateWindowSizeLimits(); }
	};

	[[nodiscard]] CErrorChain* readProject();
	[[nodiscard]] CErrorChain* findInstanceObjects();
	[[nodiscard]] CErrorChain* buildGraph();
	void bindParams();
	void mapHostParams();
	CAudioParam* bind(const char* shortName);
	[[nodiscard]] CErrorChain* requireRegistry() const;
	void runTasks(bool onMainThread, bool isPeriodic);
	// The adapter tells the host that the latency changed (threads as deliverHostNotices).
	virtual void notifyHostLatency() {}
	// The adapter tells the host what else it owes it (threads as deliverHostNotices).
	virtual void deliverOtherHostNotices() {}
	// Main thread, after each timer tick's tasks, with no lock of the engine's held: work the
	// adapter put off until no block is inside its process call.
	virtual void onMainThreadTick() {}
	// Task thread, after each of its runs (while the main loop does not serve), with no lock of
	// the engine's held: the same work, for hosts that give no run loop.
	virtual void onTaskThreadTick() {}
	std::int32_t chooseOversamplingMode(bool offline);
	// The offline flag and oversampling mode into their parameters as the engine holds them.
	void publishHostConditions();
	// The valve stage starts empty ("korrenta-params.count" 0), which would leave the vintage
	// path without compression: the first entry of the valve-stage list is selected instead.
	void applyDefaultValveStage();
	[[nodiscard]] CErrorChain* captureState(bool preset, CBuffer<std::uint8_t>& record);
	[[nodiscard]] CErrorChain* applyState(CInputStream& stream, bool preset);
	// The record's structure, values present, the program it names (-1 when it names none) and,
	// after a preset, the program bank it carries (none in records written before it was added).
	// Reads the record only as far as it needs.
	[[nodiscard]] CErrorChain* checkStateRecord(
		CInflatingReader& reader, bool preset, std::int32_t& program, CAudioPresetBank& programs);
	void takeStateBank(CInflatingReader& reader, CAudioPresetBank& programs);
	// Block processing steps (audio thread). The changes other threads made are taken unless
	// takesChanges is false (they wait for a later slice).
	void applyPendingChanges(bool isFirstSlice, std::int32_t sliceLength, bool takesChanges = true);
	void readInputs(void* const* buffers, std::int32_t length, std::int32_t position, bool isInterleaved, bool isDouble,
		std::int32_t firstRecord, std::int32_t count);
	void writeOutputs(void* const* buffers, std::int32_t length, std::int32_t position);
	// The input link's layout for the total input count, and the editors told.
	void reconfigureInputLink();
	// Set-up: every buffer and page the first blocks would otherwise take from the system heap.
	void warmUp();
	void warmUpStates(CAudioProcessBase* process, const std::function<void()>& runBlocks, std::int32_t depth);
	void warmUpHostParams(const std::function<void()>& runBlocks);
	// Host parameter changes in quick succession the warm-up makes, so that cross-fades overlap.
	static constexpr int kWarmUpOverlaps = 6;
	// Blocks of every pool size class made to wait for the audio thread at each activation.
	static constexpr int kPoolHeadroom = 8;
	// During the warm-up: its silent input channels and the channels its output is written to.
	void* const* m_warmUpInputs = nullptr;
	void* const* m_warmUpOutputs = nullptr;
	// Containers nested deeper are not warmed.
	static constexpr std::int32_t kMaxWarmUpDepth = 6;
	static CErrorChain* onMainThreadTimer(void* context, std::uint64_t value);
	// Pixels from units: steps 2 to 4 of the editor size; false when the parameter has no values.
	bool computeWindowSize(double scale, std::int32_t& width, std::int32_t& height) const;

	CObject* m_root = nullptr;
	CObject* m_project = nullptr;
	CObject* m_plugin = nullptr;
	CAudioExtParamList* m_extParams = nullptr;
	CAudioParamRegistry* m_masterRegistry = nullptr;
	CAudioEnv* m_env = nullptr;
	CAudioParamCollector* m_collector = nullptr;
	CAudioVizCollector* m_vizCollector = nullptr;
	CAudioInterfaceBase* m_interfaceBase = nullptr;
	CAudioCCTable* m_ccTable = nullptr;

	CAudioProcessBase* m_mainProcess = nullptr;
	CAudioProcessBase* m_outputSlot = nullptr;
	CModOutput* m_outputProcess = nullptr;
	CAudioProcessLink* m_inputLink = nullptr;
	CBucketTable* m_bucketTable = nullptr;
	CAudioBufferCache* m_bufferCache = nullptr;
	CAudioProcessContext m_context;
	CPairRecoding m_pairRecoding;
	// Outlives the graph: its resamplers hand their chains back to it.
	CModStagePreparer* m_stagePreparer = nullptr;

	CString m_pluginName;
	CString m_vendorName;
	std::int32_t m_internalChannelCount = 1;
	std::int32_t m_groupCount = 1;
	std::uint32_t m_pluginCode = 0;
	std::int32_t m_version[3] = {};
	double m_tailSeconds = 0.0;
	std::int32_t m_autoOversamplingMode = 0;
	bool m_isVizAlwaysActive = false;
	bool m_isSymmetricIo = false;
	bool m_useHostBpm = false;
	bool m_useHostRecording = false;
	bool m_useWindowResizing = false;
	bool m_useSidechain = false;
	bool m_useRouting = false;
	bool m_useMidSide = false;
	bool m_useDenorm = false;
	double m_lastHostBpm = 0.0;
	bool m_lastHostRecording = false;
	bool m_lastOffline = false;
	std::int32_t m_hostOversamplingModeValue = 0;
	std::atomic<std::int32_t> m_offlineOversamplingLevel{1};
	std::atomic<bool> m_isAutoOversamplingForced{false};
	std::atomic<bool> m_isLatencyReported{false};
	std::atomic<bool> m_isLatencyNoticeDue{false};

	CAudioParam* m_hostOversamplingMode = nullptr;
	CAudioParam* m_hostOffline = nullptr;
	CAudioParam* m_hostLatencyChange = nullptr;
	CAudioParam* m_hostTrackName = nullptr;
	CAudioParam* m_bypassEnable = nullptr;
	CAudioParam* m_hostBpm = nullptr;
	CAudioParam* m_hostRecording = nullptr;
	CAudioParam* m_windowSizeParam = nullptr;
	CAudioParam* m_sidechain = nullptr;
	CAudioParam* m_sidechainMute = nullptr;
	CAudioParam* m_inChannelNames = nullptr;
	CAudioParam* m_groupNames = nullptr;
	CAudioParam* m_inRouting = nullptr;
	CAudioParam* m_grouping = nullptr;
	CAudioParam* m_outRouting = nullptr;
	CAudioParam* m_msPairs = nullptr;

	// Parameter → (element × 256 + group) → host index; constant after init.
	CTreeMap<const CAudioParam*, CTreeMap<std::int32_t, std::int32_t>> m_hostIndexMap;
	CProgramChangeListener m_programListener;
	CWinSizeParamListener* m_winSizeListener = nullptr;
	std::recursive_mutex m_mutex;
	std::atomic<bool> m_isConnected{false};

	// Channel layout (the block processing keeps it up to date under the environment's lock).
	std::int32_t m_inputChannelCount = 1;
	std::int32_t m_outputChannelCount = 1;
	std::int32_t m_sidechainChannelCount = 0;
	std::atomic<bool> m_needsReconfigure{false};
	std::atomic<bool> m_isRoutingDue{false};
	bool m_isRoutingEnabled = false;
	// Host speaker names (engine mutex).
	CStringList m_hostMainNames;
	CStringList m_hostSidechainNames;
	bool m_isArrangementKnown = false;
	std::int32_t m_hostOutputCount = 0;
	// Sample formats of the buses (audio thread).
	struct CBusFormat
	{
		bool isDouble = false;
		bool isInterleaved = false;
	};
	CBusFormat m_busFormats[3];
	void* const* m_sidechainBuffers = nullptr;
	// The main loop's timer that runs runMainThreadTasks, and its loop.
	std::uint64_t m_mainThreadTimer = 0;
	CMainLoop* m_timerLoop = nullptr;
	// Steady-clock nanoseconds of the timer's last tick (0: never).
	std::atomic<std::int64_t> m_lastTimerTickNs{0};
	// Serialises the runs of the main-thread work (main loop, host calls, task thread).
	std::recursive_mutex m_taskMutex;
	CAudioWrapperTaskThread* m_taskThread = nullptr;
	// Set up on the main thread with work done in place (see CAudioEnv::preparesInPlace).
	void updatePreparesInPlace(bool isSettingUp);
	std::atomic<bool> m_isSettingUp{false};
	// The graph's filter, envelope and delay states back to their start, and the fades ended with
	// the newest values taken, with no heap call and no lock waited for.
	void returnGraphToStart();

	// The current block's events, the next to dispatch and the block position in samples.
	CArray<CAudioBlockEvent> m_events;
	std::int32_t m_eventReadIndex = 0;
	std::int32_t m_blockPosition = 0;

	double m_uiScale = 1.0;
	std::int32_t m_windowWidth = 0;
	std::int32_t m_windowHeight = 0;
	CDenormalNoise m_noise;
};

} // namespace zem
