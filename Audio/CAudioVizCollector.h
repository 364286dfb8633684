#pragma once

#include "Audio/CAudioVizEntry.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CWriteSeqBuffer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zem {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
class CAudioVizData;
class CAudioVizSlot;
class COutputStream;

// The visualisation data of one instance on the audio side ("plugin.viz-collector"). Modules
// publish packets to named streams; editors listen to streams through the interface base; once per
// block the collector applies the listener changes, switching a stream's "<stream>-enable"
// parameter on with its first listener and off with its last; each "request-viz-data" writes the
// packets queued since the previous one.
//
// The audio thread never waits for another thread here: listener changes reach it as atomic
// deltas, packets leave it through lock-free per-stream rings, and enable parameters are resolved
// when their stream is first named, so the audio thread only writes their value.
//
// With a non-empty "export-slot-param" the instance also takes part in the process-wide export
// slots: its groups offer their streams in slots that other instances' editors can listen on.
// Raises update key 0 of its notifier when the slots' names changed.
class CAudioVizCollector : public CObject, public CUpdateNotifier
{
public:
	static constexpr std::int32_t kGroupCount = CAudioVizEntry::kGroupCount;

	CAudioVizCollector();
	~CAudioVizCollector() override;

	// Set-up thread: resolves "env", "param-collector" and the enable definition
	// "shared::audio.param-enable-viz", then the export slot binding when asked for.
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* deinit() override;

	// Any thread but the audio thread: the stream's entry, made with its queue and enable
	// parameter the first time the name is seen.
	CAudioVizEntry* acquireVizEntry(const CString& name);
	// Interface thread: a client starts or stops listening; applied at the next block step.
	void addVizListener(CAudioVizEntry* entry);
	void removeVizListener(CAudioVizEntry* entry);

	// Audio thread: takes the packet over (it goes back to its pool when nobody wants it).
	void publishVizData(CAudioVizEntry* entry, CAudioVizData* packet);
	// Audio thread, once per host block before the first slice: records the reply time, puts the
	// requested frame rate in effect and applies the listener changes.
	void runBlockStep(double blockVizTime);
	// Audio thread: the export slot work (with the slot check flag) and the client changes.
	void processVizBlock(bool slotCheck);
	// Audio thread: a change of a stream's listener count (group -1: this instance's clients,
	// else the export listeners of that group).
	void changeVizListeners(CAudioVizEntry* entry, std::int32_t delta, std::int32_t group);

	// Interface thread: the "viz-data" body (time, stream records, export slot records, 0).
	[[nodiscard]] CErrorChain* writeVizData(COutputStream& stream, double requestedFrameRate);
	// Deactivating thread: drops every queued packet (and those of the claimed export slots).
	void clearVizData();

	// Interface thread: a client listens on another instance's export slot; indices outside the
	// table are ignored.
	void addExportSlotListener(std::int32_t slot, const CString& name);
	void removeExportSlotListener(std::int32_t slot, const CString& name);
	// Interface thread: the "export-slot-names" body (the int32 0 alone without export slots).
	[[nodiscard]] CErrorChain* writeExportSlotNames(COutputStream& stream);
	// Any thread that changes a slot, option or name parameter: the labels of this instance.
	void updateExportSlotNames();
	// Audio thread: binds each group to the slot its parameter selects.
	void updateExportSlots();

	// A new packet of the same kind with every field copied (a kind the format does not know
	// becomes a plain packet), refCount 1; from the source's pool when it has a free packet.
	static CAudioVizData* createVizDataCopy(const CAudioVizData& packet);

	CAudioEnv* getEnv() const { return env; }
	CAudioVizSlotManager* getSlotManager() const { return slotManager; }
	std::int32_t getInstanceId() const { return instanceId; }
	std::int32_t getGroupSlot(std::int32_t group) const { return groupSlots[group]; }
	bool isGroupSlotClaimed(std::int32_t group) const { return groupSlotRecords[group] != nullptr; }
	// Packets dropped because a stream's queue was full; any thread.
	std::int64_t droppedPacketCount() const { return droppedPackets.load(std::memory_order_relaxed); }

private:
	class CExportSlotParamListener : public CUpdateListener
	{
	public:
		explicit CExportSlotParamListener(CAudioVizCollector* collector) : owner(collector) {}
		~CExportSlotParamListener() override { setNotifier(nullptr); }
		void onUpdate(const CUpdateInfo* info) override;
		CAudioVizCollector* owner;
	};
	class CNameParamListener : public CUpdateListener
	{
	public:
		CNameParamListener(CAudioVizCollector* collector, CAudioParam* watched) : owner(collector), param(watched) {}
		~CNameParamListener() override { setNotifier(nullptr); }
		void onUpdate(const CUpdateInfo* info) override;
		CAudioVizCollector* owner;
		CAudioParam* param;
	};
	// What the labels and the binding read of the six parameters. A notification runs with the
	// changed parameter's lock and the notifier's mutex held, so a listener may read only that
	// parameter (taking another's lock there would invert the order of a thread changing that
	// one); the others come from here.
	struct CExportValues
	{
		std::int32_t slots[kGroupCount] = {};
		std::int32_t options1[kGroupCount] = {};
		std::int32_t options2[kGroupCount] = {};
		CString groupNames[kGroupCount];
		CString instanceName;
		CString hostTrackName;
	};
	struct CSlotCount
	{
		std::int32_t slot;
		std::int32_t count;
	};
	using CSlotCountMap = CTreeMap<CString, CArray<CSlotCount>>;
	struct CSlotPacket
	{
		CAudioVizSlot* slot;
		CAudioVizData* packet;
	};

	void resolveEnableParam(CAudioVizEntry& entry);
	void dropQueue(CAudioVizEntry& entry);
	void queuePacket(CAudioVizEntry& entry, CAudioVizData* packet);
	[[nodiscard]] CErrorChain* writeEntryPackets(COutputStream& stream, CAudioVizEntry& entry, CErrorChain* failed);

	// Export slot binding.
	[[nodiscard]] CErrorChain* setUpExportSlots();
	void changeSlotListener(std::int32_t slot, const CString& name, std::int32_t delta);
	void processExportBlock(bool slotCheck);
	void takeSlotListenerChanges(std::int32_t group, CAudioVizSlot& slot);
	bool publishToExportSlot(CAudioVizEntry& entry, CAudioVizData*& packet);
	// Writes the export slot records; true when the slot names changed since the last request.
	bool writeExportSlotData(COutputStream& stream);
	void writeExportSlotStream(COutputStream& stream, const CString& name, const CArray<CSlotCount>& slots);
	void releaseClaimedSlots();
	// Reads one of the six parameters (null: all) into exportValues.
	void refreshExportValues(const CAudioParam* changed);
	void readRoundedValues(CAudioParam* param, std::int32_t* target);
	std::int32_t wantedSlot(std::int32_t group);
	static CString readText(CAudioParam* param, std::int32_t element);

	CAudioVizSlotManager* slotManager = nullptr;
	std::recursive_mutex mutex;
	std::int32_t requestSlotGeneration = -1;
	std::int32_t blockSlotGeneration = -1;
	const CAudioParamInfo* enableVizDefinition = nullptr;
	std::int32_t groupSlots[kGroupCount];
	CAudioVizSlot* groupSlotRecords[kGroupCount] = {};
	std::int32_t claimedSlotCount = 0;
	std::atomic<bool> slotCheckRequested{true};
	std::int32_t instanceId = 0;
	bool slotClaimPending = false;
	CAudioEnv* env = nullptr;
	CAudioParamCollector* paramCollector = nullptr;

	// Entries by name; taken by the threads that name streams, never by the audio thread.
	std::mutex entriesMutex;
	CTreeMap<CString, CAudioVizEntry> entries;
	// Every entry, newest first, for walks without a lock.
	std::atomic<CAudioVizEntry*> firstEntry{nullptr};
	// Set when some entry's pendingDelta may be non-zero.
	std::atomic<bool> hasListenerChanges{false};

	CUnfairLock slotListenerChangesLock;
	CTreeMap<CString, CTreeMap<std::int32_t, std::int32_t>>* slotListenerChanges = nullptr;
	CSlotCountMap slotListeners;

	CExportSlotParamListener* exportSlotParamListener = nullptr;
	CAudioParam* exportSlotParam = nullptr;
	CAudioParam* groupNamesParam = nullptr;
	CAudioParam* instanceNameParam = nullptr;
	CAudioParam* hostTrackNameParam = nullptr;
	CAudioParam* exportOptParam1 = nullptr;
	CAudioParam* exportOptParam2 = nullptr;
	CNameParamListener* nameParamListeners[5] = {};
	// Leaf lock: nothing else is taken while it is held.
	std::mutex exportValuesMutex;
	CExportValues exportValues;

	// A request's scratch, under mutex: the packets taken from one stream and the record buffer.
	CArray<CAudioVizData*> requestPackets;
	CArray<CSlotPacket> requestSlotPackets;
	CWriteSeqBuffer requestScratch;
	std::atomic<std::int64_t> droppedPackets{0};
};

} // namespace zem
