/*
 * Carries visualization packets from the processing side to a stream that a reader requests, one
 * queue per named entry. Listeners are counted by atomic deltas on the entry, and the block step
 * applies them and switches the entry's enable parameter on or off. Published packets go to an
 * export slot, to the entry's queue or straight back by release, depending on who listens. A
 * request then drains the queues into the stream. Entries form a linked list that is read without
 * the mutex guarding their creation.
 */
#include "Audio/CAudioVizCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizDataVScope.h"
#include "Audio/CAudioVizQueue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/COutputStream.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizCollector");

CAudioVizCollector::CAudioVizCollector()
{
	for (std::int32_t& slot : groupSlots)
		slot = -1;
}

CAudioVizCollector::~CAudioVizCollector()
{
	zemDelete(exportSlotParamListener);
	for (CNameParamListener* listener : nameParamListeners)
		zemDelete(listener);
	zemDelete(slotListenerChanges);
	// The entries' queues release their packets with them.
	entries.clear();
}

CErrorChain* CAudioVizCollector::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAudioParamDef* definition = nullptr;
	if (CErrorChain* error = findObjectChecked(CString("shared::audio.param-enable-viz"), definition))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	enableVizDefinition = &definition->getInfo();
	if (CErrorChain* error = findObjectByAttr(CString("env"), env, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectByAttr(CString("param-collector"), paramCollector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Reserved up front so that gathering a full queue of one entry in writeEntryPackets need not
	// grow the array.
	requestPackets.ensureCapacity(CAudioVizQueue::kCapacity);
	// Registered after the lookups have succeeded, so an init that fails in one of them leaves no
	// pointer to this collector in the environment.
	env->vizCollector = this;
	if (!getAttrString("export-slot-param").isEmpty())
		if (CErrorChain* error = setUpExportSlots())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CAudioVizCollector::deinit()
{
	// Another collector may have registered itself since, and its pointer has to stay.
	if (env != nullptr && env->vizCollector == this)
		env->vizCollector = nullptr;
	// The listeners are detached here but deleted in the destructor.
	if (exportSlotParamListener != nullptr)
		exportSlotParamListener->setNotifier(nullptr);
	for (CNameParamListener* listener : nameParamListeners)
		if (listener != nullptr)
			listener->setNotifier(nullptr);
	releaseClaimedSlots();
	// A released instance offers nothing any more, also in slots it never got to claim.
	if (slotManager != nullptr)
		slotManager->setSlotNames(CAudioVizSlotManager::CLabelMap(), instanceId);
	return ZEM_PASS_UP(CObject::deinit());
}

CAudioVizEntry* CAudioVizCollector::acquireVizEntry(const CString& name)
{
	// Serialises creation, so two callers asking for the same new name get the same entry.
	std::lock_guard guard(entriesMutex);
	auto* node = entries.findOrInsert(name);
	CAudioVizEntry& entry = node->value;
	// A null owner marks an entry that was just inserted; a later call with the same name skips
	// the set-up.
	if (entry.owner == nullptr)
	{
		entry.owner = this;
		// Points into the map node, as does the returned entry, so nodes must keep their address
		// when other names are inserted.
		entry.name = &node->key;
		entry.queue = zemNew<CAudioVizQueue>();
		resolveEnableParam(entry);
		entry.nextEntry = firstEntry.load(std::memory_order_relaxed);
		// The release store comes last: a walk that loads firstEntry with acquire sees the entry
		// with its queue, name and link already filled in.
		firstEntry.store(&entry, std::memory_order_release);
	}
	return &entry;
}

void CAudioVizCollector::resolveEnableParam(CAudioVizEntry& entry)
{
	if (paramCollector == nullptr)
		return;
	// An entry named "level" is switched by the parameter "level-enable".
	CAudioParam* param = paramCollector->getParam(*entry.name + "-enable");
	{
		CAudioParamLock scope(param, nullptr);
		// A parameter that already has a definition keeps it.
		if (param->getInfo() == nullptr && enableVizDefinition != nullptr)
			param->setInfo(enableVizDefinition, &scope, CAudioParamApplyContext{nullptr, nullptr, true});
	}
	entry.enableParam = param;
}

void CAudioVizCollector::addVizListener(CAudioVizEntry* entry)
{
	// The delta is added before the flag is raised. processVizBlock clears the flag before it
	// takes the deltas, so a change arriving during its walk is either taken at once or found at
	// the next block.
	entry->pendingDelta.fetch_add(1, std::memory_order_relaxed);
	hasListenerChanges.store(true, std::memory_order_release);
}

void CAudioVizCollector::removeVizListener(CAudioVizEntry* entry)
{
	entry->pendingDelta.fetch_sub(1, std::memory_order_relaxed);
	hasListenerChanges.store(true, std::memory_order_release);
}

void CAudioVizCollector::runBlockStep(double blockVizTime)
{
	bool slotCheck = false;
	if (env != nullptr)
	{
		env->vizTime.store(blockVizTime, std::memory_order_relaxed);
		// A rate requested by writeVizData takes effect here, at the start of a block step.
		env->frameRate.store(env->requestedFrameRate.load(std::memory_order_relaxed), std::memory_order_relaxed);
	}
	if (slotManager != nullptr)
		slotCheck = slotCheckRequested.exchange(false, std::memory_order_acq_rel);
	processVizBlock(slotCheck);
}

void CAudioVizCollector::processVizBlock(bool slotCheck)
{
	if (slotManager != nullptr)
		processExportBlock(slotCheck);
	if (!hasListenerChanges.exchange(false, std::memory_order_acq_rel))
		return;
	for (CAudioVizEntry* entry = firstEntry.load(std::memory_order_acquire); entry != nullptr; entry = entry->nextEntry)
	{
		// Takes the sum of the changes since the last walk: one listener added and one removed
		// give 0, and the entry is left alone.
		const std::int32_t delta = entry->pendingDelta.exchange(0, std::memory_order_acq_rel);
		// Group -1 stands for listeners of this instance, which stay out of the export counts.
		if (delta != 0)
			changeVizListeners(entry, delta, -1);
	}
}

// Applies a change of listeners and acts when the count leaves or reaches zero. From 0, a delta of
// 2 switches the entry on; a further 1 makes 3 and changes nothing else; then -3 switches it off.
// listenerCount includes the export listeners, which are also counted in total and per group.
void CAudioVizCollector::changeVizListeners(CAudioVizEntry* entry, std::int32_t delta, std::int32_t group)
{
	const std::int32_t before = entry->listenerCount;
	const std::int32_t after = before + delta;
	const bool switchesOn = delta > 0 && before == 0;
	const bool switchesOff = !switchesOn && delta != 0 && after == 0;
	entry->listenerCount = after;
	if (group >= 0 && group < kGroupCount)
	{
		entry->exportListenerCount += delta;
		entry->groupExportListeners[group] += delta;
	}
	if (entry->listenerCount < 0)
		entry->listenerCount = 0;
	if (!switchesOn && !switchesOff)
		return;
	// Packets nobody will fetch go back now, and a later listener does not start with old ones.
	if (entry->listenerCount == 0)
		dropQueue(*entry);
	if (entry->enableParam != nullptr)
		entry->enableParam->setValue(0, this, nullptr, switchesOn ? 1.0 : 0.0);
}

void CAudioVizCollector::dropQueue(CAudioVizEntry& entry)
{
	entry.queue->takeEach([](CAudioVizData* packet) { CAudioVizData::release(packet); });
}

// Takes over the caller's reference to the packet: it ends up queued, released or with the export
// slot.
void CAudioVizCollector::publishVizData(CAudioVizEntry* entry, CAudioVizData* packet)
{
	const std::int32_t group = packet->group;
	// The range check comes first because group indexes both arrays.
	if (group >= 0 && group < kGroupCount && entry->groupExportListeners[group] > 0 && groupSlotRecords[group] != nullptr)
	{
		// False means the packet is not to be queued for this instance as well.
		if (!publishToExportSlot(*entry, packet))
			return;
	}
	else if (entry->listenerCount == entry->exportListenerCount)
	{
		// Nobody of this instance listens.
		CAudioVizData::release(packet);
		return;
	}
	queuePacket(*entry, packet);
}

void CAudioVizCollector::queuePacket(CAudioVizEntry& entry, CAudioVizData* packet)
{
	// Clears any slot number, since the packet now travels in the instance's own queue.
	packet->slot = -1;
	// A push may hand back an older packet that had to make room; it is counted as dropped and
	// released here.
	if (CAudioVizData* oldest = entry.queue->push(packet))
	{
		droppedPackets.fetch_add(1, std::memory_order_relaxed);
		CAudioVizData::release(oldest);
	}
}

// Writes the time as 8 bytes, then a record for each entry that has packets, then the export
// slots' data, and a 4-byte zero as the end mark. Entries without packets write nothing, so a
// count of 0 cannot be mistaken for a record.
CErrorChain* CAudioVizCollector::writeVizData(COutputStream& stream, double requestedFrameRate)
{
	// Requests share requestPackets and requestScratch, so they run one at a time.
	std::lock_guard guard(mutex);
	double time = 0.0;
	if (env != nullptr)
	{
		time = env->vizTime.load(std::memory_order_relaxed);
		env->requestedFrameRate.store(requestedFrameRate, std::memory_order_relaxed);
	}
	CErrorChain* failed = stream.write(&time, 8);
	// The walk goes on after an error, so the remaining queues are emptied too.
	for (CAudioVizEntry* entry = firstEntry.load(std::memory_order_acquire); entry != nullptr; entry = entry->nextEntry)
		failed = writeEntryPackets(stream, *entry, failed);
	bool namesChanged = false;
	if (failed == nullptr && slotManager != nullptr)
		namesChanged = writeExportSlotData(stream);
	if (failed == nullptr)
	{
		const std::int32_t end = 0;
		failed = stream.write(&end, 4);
	}
	// Sent after the end mark, and not for a stream that failed.
	if (failed == nullptr && namesChanged)
	{
		CUpdateInfo info;
		info.sender = this;
		info.key = 0;
		notify(&info);
	}
	return ZEM_PASS_UP_OBJ(failed, getFullName());
}

// Takes the entry's queued packets and, while nothing failed, writes them as one stream record.
// The packets go back to their pools either way.
CErrorChain* CAudioVizCollector::writeEntryPackets(COutputStream& stream, CAudioVizEntry& entry, CErrorChain* failed)
{
	requestPackets.clear();
	// The queue is emptied before counting, so the count written matches the packets that follow
	// even if more are published meanwhile.
	entry.queue->takeEach([this](CAudioVizData* packet) { requestPackets.add(packet); });
	const std::int32_t count = requestPackets.count();
	if (count > 0 && failed == nullptr)
	{
		failed = stream.write(&count, 4);
		if (failed == nullptr)
			failed = stream.writeString(*entry.name);
		for (std::int32_t i = 0; i < count && failed == nullptr; ++i)
			failed = writeVizDataPacket(stream, *requestPackets[i], requestScratch);
	}
	for (CAudioVizData* packet : requestPackets)
		CAudioVizData::release(packet);
	requestPackets.clear();
	return failed;
}

void CAudioVizCollector::clearVizData()
{
	for (CAudioVizEntry* entry = firstEntry.load(std::memory_order_acquire); entry != nullptr; entry = entry->nextEntry)
		dropQueue(*entry);
	for (CAudioVizSlot* slot : groupSlotRecords)
		if (slot != nullptr)
			slot->releaseItems(slot->detachQueues());
}

// Returns a copy that the caller owns. A packet from the source's pool is preferred, and a new one
// is allocated when there is no pool or it has none to give.
CAudioVizData* CAudioVizCollector::createVizDataCopy(const CAudioVizData& packet)
{
	if (packet.pool != nullptr)
		if (CAudioVizData* pooled = packet.pool->take())
		{
			pooled->assignFrom(packet);
			return pooled;
		}
	CAudioVizData* copy = nullptr;
	switch (packet.type)
	{
	case CAudioVizData::kMeter:
		copy = zemNew<CAudioVizDataMeter>();
		copy->assignFrom(packet);
		break;
	case CAudioVizData::kInfo:
		copy = zemNew<CAudioVizDataInfo>();
		copy->assignFrom(packet);
		break;
	case CAudioVizData::kSpectrum:
		// The type field decides the cast, so it must match the packet's real class.
		copy = zemNew<CAudioVizDataSpectrum>(static_cast<const CAudioVizDataSpectrum&>(packet));
		break;
	case CAudioVizData::kScope:
		copy = zemNew<CAudioVizDataVScope>(static_cast<const CAudioVizDataVScope&>(packet));
		break;
	default:
		copy = zemNew<CAudioVizData>();
		// The qualified call copies the base part alone, and the type is then set to plain, so a
		// reader does not expect fields the copy lacks.
		copy->CAudioVizData::assignFrom(packet);
		copy->type = CAudioVizData::kPlain;
		break;
	}
	// Whatever was copied from the source, the new packet starts with one reference and outside
	// any list.
	copy->refCount = 1;
	copy->next = nullptr;
	return copy;
}

} // namespace zem
