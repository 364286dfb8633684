#pragma once

#include "Audio/CAudioChannelFormat.h"
#include "Audio/CAudioOutputRoute.h"
#include "Audio/CAudioProcessLink.h"
#include "Audio/CAudioProcessPort.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CAudioBufferCache;
class CAudioParamAllocDef;
class CObject;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamStorage;
class CAudioProcessDefBase;
class CErrorChain;
struct CAudioLinkDelay;
struct CAudioParamBinding;
struct CAudioProcessContext;

// A node of the audio process graph: input ports fed by links from other nodes, routes to the
// nodes its outputs feed, reference-counted buffers from the graph's cache, latency alignment
// of its inputs, and the bindings of its parameters. Everything runs on the audio thread
// without locks, except binding (set-up) and destruction.
class CAudioProcessBase
{
public:
	static constexpr std::int32_t kMaxRoutes = 17;
	static constexpr std::int32_t kMaxOutputChannels = 32;
	// Latency cross-fades last 15 ms.
	static constexpr double kDelayRampSeconds = 0.015;
	static constexpr std::int32_t kDelayPageSize = 1024;

	// A flag set after a number of seconds of processed audio.
	struct CProcessTimer
	{
		double secondsLeft = 0.0;
		bool* flag = nullptr;
		CProcessTimer* next = nullptr;
	};
	struct CPassThroughEntry
	{
		CAudioProcessLink* link;
		CAudioProcessPort* port;
	};

	CAudioProcessBase();
	virtual ~CAudioProcessBase();
	CAudioProcessBase(const CAudioProcessBase&) = delete;
	CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

	[[nodiscard]] virtual CErrorChain* init() { return nullptr; }
	// Resets the latency delay lines; overrides reset their modules or children as well.
	virtual void reset();
	// Parameter update, run by gatherInputs when a relink changed something, a bound parameter
	// changed or a timer is pending.
	virtual void update() {}
	// Audio thread, in a relink's update before every bound parameter is marked changed: the
	// changes that came with the relink, for a process that treats them apart.
	virtual void noteChangesOfRelink() {}
	virtual void process() {}
	// Takes the node out of the graph: routes, output sources and pass-through links.
	virtual void detach();
	// Audio thread, before the update that joins channels from another channel group: the modules
	// this node makes for them in that update start from what the matching ones of `donor` (a
	// node of the same definition that served the channels before) hold. Null forgets a donor
	// not used yet. Nodes without modules pass it to their children.
	virtual void carryStatesFrom(CAudioProcessBase* donor) { (void)donor; }
	virtual void bindParams() {}

	// Ports and links.
	CAudioProcessPort* getInputPort(std::int32_t number);
	CAudioProcessPort* findInputPort(std::int32_t number) const;
	CAudioProcessLink* addInputLink(std::int32_t port, std::int32_t output);
	// Destroys one of the node's input links; counts a link change.
	void removeInputLink(CAudioProcessLink* link);

	// Routing (containers, stacks, splits and the engine).
	void connectOutput(CAudioProcessBase* destination, std::int32_t port, std::int32_t output);
	void disconnectOutput(CAudioProcessBase* destination, std::int32_t port, std::int32_t output);
	void addPassThrough(std::int32_t port, CAudioProcessBase* destination, std::int32_t destinationPort);
	void removePassThrough(std::int32_t port, CAudioProcessBase* destination, std::int32_t destinationPort);
	void addOutputSource(CAudioProcessBase* child);
	void removeOutputSource(CAudioProcessBase* child);
	// Re-formats every output link from outputFormat, outputChannelCount and outputSampleRate.
	void updateOutputLinks();

	// Per block.
	void gatherInputs();
	void releaseBuffers();
	// Audio thread: gives a buffer that carries one reference of the caller's to the output
	// channel `id` of every output link (one reference per link; the caller's goes with the
	// first). Links without that channel drop their share. Null does nothing.
	void deliverOutput(std::int32_t id, double* buffer);

	// Parameters (set-up).
	void bindParam(const CAudioParamAllocDef& alloc, const CAudioParamStorage** valueOut, std::uint32_t* maskOut);
	void bindParamByIndex(std::int32_t index, const CAudioParamStorage** valueOut, std::uint32_t* maskOut);
	void bindParamByName(const CString& fullName, const CAudioParamStorage** valueOut, std::uint32_t* maskOut,
		bool allGroups, bool allElements);
	[[nodiscard]] CErrorChain* createParamFilter(const CAudioParamFilterDef& filterDef, const CString& prefix);
	// The next block relinks and updates as a node whose inputs are new (a process that
	// returns to a graph).
	void requestRelink();
	// Whether parameter changes mark this process's bindings. The thread that applies changes
	// (the audio thread) writes the marks, so a process that another thread runs meanwhile (a chain
	// primed aside) holds them; the thread that owns the process then lets them go, and the next
	// block updates every parameter, since the values may have changed while held. Takes only
	// the binding pool's spin lock. A process that builds processes of its own passes it on.
	virtual void holdParamMarks(bool isHeld);
	// Sets *flag to true in the first update after `seconds` of audio have run.
	void addTimer(double seconds, bool* flag);
	bool hasPendingTimers() const { return timers != nullptr; }

	CAudioParamCollector* collector() const;
	const CString& name() const;

	// Identity, set by instantiation.
	bool hasOwnOutputs = true;
	void* contextData = nullptr;
	CAudioBufferCache* bufferCache = nullptr;
	const CString* fullName = nullptr;
	const CAudioProcessDefBase* definition = nullptr;
	const CAudioProcessContext* context = nullptr;
	std::int32_t group = 0;
	bool isCopy = false;
	std::int32_t element = 0;
	// Set by the container that places a decimator right behind this process: only every second
	// output sample (the ones the decimator keeps) is read, so a filter may skip the others.
	bool isOutputDecimated = false;
	// Set by the container that places a zero-stuffing interpolator right in front of this
	// process: a constant x arrives as 2x, 0, 2x, 0, …, so a filter that starts in the steady
	// state of its input starts at the mean, half its first sample.
	bool isInputZeroStuffed = false;

	CPtrList<CAudioProcessPort> ports;
	CAudioProcessPort* port0 = nullptr;
	double inputSampleRate = 1.0;
	std::int32_t inputLatency = 0;
	bool relinked = false;
	std::int32_t blockFrames = 0;

	CArray<CAudioProcessBase*> outputSources;
	CAudioProcessLink* outputLinks[kMaxRoutes] = {};
	CArray<CAudioOutputRoute> outputRoutes;
	double outputSampleRate = 44100.0;
	CAudioChannelFormat outputFormat[kMaxOutputChannels] = {};
	std::int32_t outputChannelCount = 0;

	std::int32_t linkChanges = 1;
	// Every link of every port, port order then link order.
	CArray<CAudioProcessLink*> inputLinks;
	CArray<CAudioChannelSource*> combineSources;
	CAudioChannelSource* combineList = nullptr;
	CArray<CPassThroughEntry> passThroughList;
	CArray<CAudioLinkDelay*> delayLines;

	CAudioParamBinding* bindings = nullptr;
	CStringList remapNames;
	CPtrList<CAudioParamFilter> ownedFilters;
	bool masksDirty = false;
	std::uint8_t updatePending = 0;
	CProcessTimer* timers = nullptr;
	CArray<std::uint32_t*> unboundMasks;

protected:
	// Hands a block's buffer (reference count 1) to every output link that carries the channel
	// key, one reference each; without such a link it goes back to the cache.
	void handOutBuffer(std::int32_t key, double* buffer, std::int32_t frames);
	// Runs the update with its masks and timers.
	void runUpdate();
	// Every pending timer returns to the free chain; no update stays pending.
	void cancelTimers();

private:
	bool relink();
	// Rebuilds the port's channels from its links; true when its layout changed.
	bool relinkPort(CAudioProcessPort& port, bool& isFirstLink);
	void updateDelayLines(bool recreate);
	// Moves the link's delay record of `key` (if one from `at` on holds it) to index `at`.
	static void bringRecordOfKey(CAudioProcessLink& link, std::int32_t at, std::int32_t key);
	void processDelay(CAudioLinkDelay& record);
	void combine(CAudioChannelSource& portChannel, CAudioChannelSource* const* sources);
	void reformatPassThroughs(CAudioProcessPort& port);
	void rebuildInputLinks();
	void rebuildPassThroughList();
	void bindFound(const CString& name, const CAudioParamStorage** valueOut, std::uint32_t* maskOut, bool allGroups,
		bool allElements);
	void leaveUnbound(const CObject* paramDef, const CAudioParamStorage** valueOut, std::uint32_t* maskOut);
	void tickTimers();
	void freeTimers();

	bool m_isRelinkForced = false;
	CArray<CProcessTimer*> m_timerBlocks;
	CProcessTimer* m_freeTimers = nullptr;
};

} // namespace zem
