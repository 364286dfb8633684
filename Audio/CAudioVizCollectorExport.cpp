// The collector's side of the process-wide export slots: binding groups to slots, offering
// their names, pushing packets to listening instances and taking packets from other instances'
// slots for this instance's editors.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/COutputStream.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizCollector");

void CAudioVizCollector::CExportSlotParamListener::onUpdate(const CUpdateInfo* /*info*/)
{
	// The new slot numbers are stored before the flag is raised, so the check it asks for already
	// finds them. With the steps swapped, a block could use up the flag while still binding by the
	// old numbers.
	owner->refreshExportValues(owner->exportSlotParam);
	owner->slotCheckRequested.store(true, std::memory_order_release);
	owner->updateExportSlotNames();
}

void CAudioVizCollector::CNameParamListener::onUpdate(const CUpdateInfo* /*info*/)
{
	// No slot check is asked for here: names and options change what a label says, never which
	// slot a group is bound to.
	owner->refreshExportValues(param);
	owner->updateExportSlotNames();
}

CErrorChain* CAudioVizCollector::setUpExportSlots()
{
	// Joining comes first because it fills instanceId, under which labels are set, slots are
	// claimed and read items are marked. Until slotManager is set, updateExportSlotNames returns
	// without doing anything.
	slotManager = CAudioVizSlotManager::join(&instanceId);
	requestSlotGeneration = -1;
	blockSlotGeneration = -1;
	exportSlotParam = paramCollector->getParam(getAttrString("export-slot-param"));
	exportSlotParamListener = zemNew<CExportSlotParamListener>(this);
	exportSlotParamListener->setNotifier(paramCollector, exportSlotParam);
	groupNamesParam = paramCollector->getParam(CString("plugin.modMain.io-params.group-names"));
	instanceNameParam = paramCollector->getParam(CString("plugin.modMain.instance-name"));
	hostTrackNameParam = paramCollector->getParam(CString("plugin.modMain.host-track-name"));
	exportOptParam1 = paramCollector->getParam(getAttrString("export-opt-param1"));
	exportOptParam2 = paramCollector->getParam(getAttrString("export-opt-param2"));
	// The export slot parameter is not in this list: its own listener also has to raise the slot
	// check flag.
	CAudioParam* named[5] = {groupNamesParam, instanceNameParam, hostTrackNameParam, exportOptParam1, exportOptParam2};
	for (int i = 0; i < 5; ++i)
	{
		nameParamListeners[i] = zemNew<CNameParamListener>(this, named[i]);
		nameParamListeners[i]->setNotifier(paramCollector, named[i]);
	}
	// The full read follows the attaching of the listeners, so a change made before it is picked
	// up here and a later one by its listener. Reading first would leave a gap in which a change
	// is lost.
	refreshExportValues(nullptr);
	updateExportSlotNames();
	return nullptr;
}

// The nearest whole number of each group's value (element 0; a parameter without a description
// reads as 0), under the parameter's lock.
void CAudioVizCollector::readRoundedValues(CAudioParam* param, std::int32_t* target)
{
	// Values are gathered here and copied to target only after the parameter's lock is gone, as
	// exportValuesMutex is a leaf lock. A group without a readable real value stays 0, which as a
	// slot number means no slot.
	std::int32_t values[kGroupCount] = {};
	{
		CAudioParamLock scope(param, nullptr);
		if (param->getInfo() != nullptr && param->currentValues.dataType == kParamDataReal)
			for (std::int32_t group = 0; group < kGroupCount; ++group)
				if (const double* value = param->currentValues.getElement(group, 0))
					values[group] = roundToInt32(*value);
	}
	std::lock_guard guard(exportValuesMutex);
	for (std::int32_t group = 0; group < kGroupCount; ++group)
		target[group] = values[group];
}

CString CAudioVizCollector::readText(CAudioParam* param, std::int32_t element)
{
	CAudioParamLock scope(param, nullptr);
	if (param->getInfo() == nullptr)
		return CString();
	// Texts are the elements of group 0, so the caller passes a group's index as the element. The
	// number parameters are laid out the other way, with one value per group at element 0.
	return param->getString(0, element);
}

void CAudioVizCollector::refreshExportValues(const CAudioParam* changed)
{
	// These are separate tests rather than an else chain, so a parameter that serves in two roles
	// refreshes both copies. Null matches them all.
	if (changed == nullptr || changed == exportSlotParam)
		readRoundedValues(exportSlotParam, exportValues.slots);
	if (changed == nullptr || changed == exportOptParam1)
		readRoundedValues(exportOptParam1, exportValues.options1);
	if (changed == nullptr || changed == exportOptParam2)
		readRoundedValues(exportOptParam2, exportValues.options2);
	if (changed == nullptr || changed == groupNamesParam)
	{
		// All names are read before the mutex is taken, because readText takes the parameter's
		// lock and nothing may be locked under exportValuesMutex.
		CString names[kGroupCount];
		for (std::int32_t group = 0; group < kGroupCount; ++group)
			names[group] = readText(groupNamesParam, group);
		std::lock_guard guard(exportValuesMutex);
		for (std::int32_t group = 0; group < kGroupCount; ++group)
			exportValues.groupNames[group] = names[group];
	}
	if (changed == nullptr || changed == instanceNameParam)
	{
		CString name = readText(instanceNameParam, 0);
		std::lock_guard guard(exportValuesMutex);
		exportValues.instanceName = name;
	}
	if (changed == nullptr || changed == hostTrackNameParam)
	{
		CString name = readText(hostTrackNameParam, 0);
		std::lock_guard guard(exportValuesMutex);
		exportValues.hostTrackName = name;
	}
}

// The slot index a group's parameter selects (value 1 is slot 0); -1 for none and for values
// outside the table, which the parameter's range should never allow.
std::int32_t CAudioVizCollector::wantedSlot(std::int32_t group)
{
	std::lock_guard guard(exportValuesMutex);
	const std::int32_t slot = exportValues.slots[group] - 1;
	return CAudioVizSlotManager::isSlotIndex(slot) ? slot : -1;
}

void CAudioVizCollector::updateExportSlotNames()
{
	if (slotManager == nullptr)
		return;
	CAudioVizSlotManager::CLabelMap labels;
	{
		std::lock_guard guard(exportValuesMutex);
		// The instance's own name wins, with the host track name as fallback. The backtick
		// separates the label's fields, so one in the host track name becomes an apostrophe.
		const CString instanceName = !exportValues.instanceName.isEmpty()
			? exportValues.instanceName
			: exportValues.hostTrackName.replaceChar('`', '\'');
		for (std::int32_t group = 0; group < kGroupCount; ++group)
		{
			const std::int32_t slot = exportValues.slots[group] - 1;
			if (!CAudioVizSlotManager::isSlotIndex(slot))
				continue;
			// Slot value 1, instance "Bass", group "Main" and options 2 and 0 give "1: Bass
			// (Main)`opt1=2`opt2=0".
			CString label = CString::fromInt(slot + 1);
			label += ": ";
			label += instanceName;
			label += " (";
			label += exportValues.groupNames[group];
			label += ")`opt1=";
			label += CString::fromInt(exportValues.options1[group]);
			label += "`opt2=";
			label += CString::fromInt(exportValues.options2[group]);
			// When two groups select the same slot, the label of the later group replaces the
			// earlier one.
			labels.findOrInsert(slot)->value = label;
		}
	}
	// Called with exportValuesMutex already released, and also with an empty map when no group
	// selects a slot.
	slotManager->setSlotNames(labels, instanceId);
}

void CAudioVizCollector::updateExportSlots()
{
	std::int32_t wanted[kGroupCount];
	for (std::int32_t group = 0; group < kGroupCount; ++group)
		wanted[group] = wantedSlot(group);
	slotClaimPending = false;
	for (std::int32_t group = 0; group < kGroupCount; ++group)
	{
		CAudioVizSlot* claimed = groupSlotRecords[group];
		// A group is left alone when it holds the slot it wants or wants none and has none. A
		// group whose earlier claim failed has the wanted number but no record, so it falls
		// through and tries again.
		if (wanted[group] == groupSlots[group] && (claimed != nullptr || wanted[group] == -1))
			continue;
		if (claimed != nullptr)
		{
			--claimedSlotCount;
			// Takes back from this group exactly what the slot's listeners had added, so a stream
			// with count 2 gets -2. This has to precede the release, after which the slot is no
			// longer this instance's to read.
			if (claimed->listenerCounts != nullptr)
				for (const auto& node : *claimed->listenerCounts)
					changeVizListeners(acquireVizEntry(node.key), -node.value, group);
			// groupSlots still holds the old number here; it is overwritten only after the
			// release.
			slotManager->releaseSlot(groupSlots[group], instanceId);
			groupSlotRecords[group] = nullptr;
		}
		groupSlots[group] = wanted[group];
		if (wanted[group] == -1)
			continue;
		CAudioVizSlot* slot = slotManager->claimSlot(wanted[group], instanceId);
		if (slot == nullptr)
		{
			// The wanted number stays in groupSlots without a record, and the pending flag makes
			// processExportBlock watch for a change that may free the slot.
			slotClaimPending = true;
			continue;
		}
		groupSlotRecords[group] = slot;
		++claimedSlotCount;
		// The counts stay with the slot between claims, so listeners counted under an earlier
		// claim are added to this instance's streams now. Otherwise they would be missing until
		// they changed again.
		if (slot->listenerCounts != nullptr)
			for (const auto& node : *slot->listenerCounts)
				changeVizListeners(acquireVizEntry(node.key), node.value, group);
	}
}

void CAudioVizCollector::processExportBlock(bool slotCheck)
{
	if (slotClaimPending)
	{
		// While a claim is pending, a new generation of the manager is reason enough to try again.
		// It is noted before the attempt, so a change during the attempt still differs at the next
		// block.
		const std::int32_t generation = slotManager->getGeneration();
		slotCheck = slotCheck || generation != blockSlotGeneration;
		blockSlotGeneration = generation;
	}
	if (slotCheck)
		updateExportSlots();
	if (claimedSlotCount <= 0)
		return;
	const double now = env != nullptr ? env->time : 0.0;
	for (std::int32_t group = 0; group < kGroupCount; ++group)
	{
		CAudioVizSlot* slot = groupSlotRecords[group];
		if (slot == nullptr)
			continue;
		slot->expireItems(now);
		takeSlotListenerChanges(group, *slot);
	}
}

void CAudioVizCollector::takeSlotListenerChanges(std::int32_t group, CAudioVizSlot& slot)
{
	CAudioVizSlot::CCountMap* changes = nullptr;
	{
		// Only the pointer is swapped under the lock, so threads adding listeners are held up
		// briefly. The detached map then belongs to this method, which deletes it at the end.
		std::lock_guard guard(slot.listenerMutex);
		changes = slot.listenerChanges;
		slot.listenerChanges = nullptr;
	}
	if (changes == nullptr)
		return;
	if (slot.listenerCounts == nullptr)
		slot.listenerCounts = zemNew<CAudioVizSlot::CCountMap>();
	for (const auto& change : *changes)
	{
		// Changes are summed per stream and a count that returns to zero is erased: 1 with a
		// change of -1 removes the node, with +2 it becomes 3.
		auto* counted = slot.listenerCounts->find(change.key);
		if (counted == nullptr)
			slot.listenerCounts->findOrInsert(change.key)->value = change.value;
		else if ((counted->value += change.value) == 0)
			slot.listenerCounts->erase(counted);
		// Uses the change's key, since the counted node may just have been erased.
		CAudioVizEntry* entry = acquireVizEntry(change.key);
		changeVizListeners(entry, change.value, group);
		// Tested after changeVizListeners has applied the change; with no export listener left,
		// the packets still queued for this stream have no taker.
		if (entry->exportListenerCount == 0)
			slot.dropQueue(change.key);
	}
	zemDelete(changes);
}

// True when the packet also goes to the local queue (then a copy went to the slot).
bool CAudioVizCollector::publishToExportSlot(CAudioVizEntry& entry, CAudioVizData*& packet)
{
	// The packet's group must have a claimed slot, as its record is used below without a test. On
	// false the packet itself has gone to the slot and the caller must not use it again.
	const std::int32_t group = packet->group;
	// listenerCount includes the export listeners, so a difference means local clients: 3 in all
	// with 2 from export needs a copy, 2 and 2 does not.
	const bool alsoLocal = entry.listenerCount != entry.exportListenerCount;
	CAudioVizData* slotPacket = alsoLocal ? createVizDataCopy(*packet) : packet;
	slotPacket->slot = groupSlots[group];
	slotPacket->time = 0.0;
	groupSlotRecords[group]->pushItem(*entry.name, slotPacket, entry.groupExportListeners[group], env != nullptr ? env->time : 0.0);
	return alsoLocal;
}

void CAudioVizCollector::addExportSlotListener(std::int32_t slot, const CString& name)
{
	changeSlotListener(slot, name, 1);
}

void CAudioVizCollector::removeExportSlotListener(std::int32_t slot, const CString& name)
{
	changeSlotListener(slot, name, -1);
}

void CAudioVizCollector::changeSlotListener(std::int32_t slot, const CString& name, std::int32_t delta)
{
	if (!CAudioVizSlotManager::isSlotIndex(slot))
		return;
	// The change is recorded twice: with the manager at once, for the instance that holds the
	// slot, and below as a delta that this instance's next request merges into slotListeners.
	if (slotManager != nullptr)
	{
		if (delta > 0)
			slotManager->addSlotListener(slot, name);
		else
			slotManager->removeSlotListener(slot, name);
	}
	CUnfairLockGuard guard(slotListenerChangesLock);
	if (slotListenerChanges == nullptr)
		slotListenerChanges = zemNew<CTreeMap<CString, CTreeMap<std::int32_t, std::int32_t>>>();
	// Deltas add up until the request takes them, so a start and a stop in between leave 0, which
	// the merge skips.
	slotListenerChanges->findOrInsert(name)->value.findOrInsert(slot)->value += delta;
}

CErrorChain* CAudioVizCollector::writeExportSlotNames(COutputStream& stream)
{
	if (slotManager != nullptr)
		return ZEM_PASS_UP_OBJ(slotManager->writeSlotNames(stream), getFullName());
	const std::int32_t none = 0;
	return ZEM_PASS_UP_OBJ(stream.write(&none, 4), getFullName());
}

// Under mutex (writeVizData's).
bool CAudioVizCollector::writeExportSlotData(COutputStream& stream)
{
	// Read before anything is written, so a name change during this request shows up as a new
	// generation in the next one.
	const std::int32_t generation = slotManager->getGeneration();
	const bool namesChanged = generation != requestSlotGeneration;
	requestSlotGeneration = generation;
	CTreeMap<CString, CTreeMap<std::int32_t, std::int32_t>>* changes = nullptr;
	{
		CUnfairLockGuard guard(slotListenerChangesLock);
		changes = slotListenerChanges;
		slotListenerChanges = nullptr;
	}
	if (changes != nullptr)
	{
		for (const auto& change : *changes)
		{
			CArray<CSlotCount>& list = slotListeners.findOrInsert(change.key)->value;
			for (const auto& delta : change.value)
			{
				// For a listed slot with count 1, +1 gives 2 and -1 removes it. A negative delta
				// for a slot that is not listed has no effect.
				if (delta.value == 0)
					continue;
				std::int32_t at = 0;
				while (at < list.count() && list[at].slot != delta.key)
					++at;
				if (at < list.count())
				{
					if ((list[at].count += delta.value) <= 0)
						list.removeAt(at);
				}
				else if (delta.value > 0)
					list.add(CSlotCount{delta.key, delta.value});
			}
			// findOrInsert may have made this list just now, so an empty one is erased and the
			// loop below visits listened names only.
			if (list.isEmpty())
				slotListeners.erase(change.key);
		}
		zemDelete(changes);
	}
	for (const auto& node : slotListeners)
		writeExportSlotStream(stream, node.key, node.value);
	return namesChanged;
}

void CAudioVizCollector::writeExportSlotStream(COutputStream& stream, const CString& name, const CArray<CSlotCount>& slots)
{
	// Works in three steps: take packets under each slot's lock, write them with no lock held,
	// then drop the references. A slow stream therefore never blocks the instance that publishes
	// to the slot.
	requestSlotPackets.clear();
	for (const CSlotCount& listened : slots)
	{
		CAudioVizSlot* slot = slotManager->slotAt(listened.slot);
		CAudioVizSlotItem* finished = nullptr;
		{
			std::lock_guard guard(slot->mutex);
			auto* queueNode = slot->queues != nullptr ? slot->queues->find(name) : nullptr;
			CAudioVizSlotItem* item = queueNode != nullptr ? queueNode->value.tail : nullptr;
			// Newest first, down to the first item this instance took in an earlier request.
			while (item != nullptr && !item->hasReader(instanceId))
			{
				// Read before the item is unlinked, which may change its links.
				CAudioVizSlotItem* older = item->previous;
				requestSlotPackets.add(CSlotPacket{slot, item->packet});
				// This reference keeps the packet alive through the writing, even when the item
				// holding it is released meanwhile.
				++item->packet->refCount;
				// The reader that reaches the limit removes the item instead of being noted: with
				// limit 2 the first reader is added (0 + 1 < 2) and the second unlinks it.
				if (item->readerCount + 1 < item->limit)
					item->addReader(instanceId);
				else
				{
					CAudioVizSlot::unlink(queueNode->value, item);
					// Once out of the queue, the item's next link is free to chain it into a
					// private list, which is released after unlocking.
					item->next = finished;
					finished = item;
				}
				item = older;
			}
		}
		while (finished != nullptr)
		{
			CAudioVizSlotItem* item = finished;
			finished = item->next;
			slot->releaseItem(item);
		}
	}
	CErrorChain* failed = nullptr;
	for (const CSlotPacket& taken : requestSlotPackets)
	{
		if (failed != nullptr)
			break;
		// A leading 1 announces another record, then come the stream name and the packet; the
		// whole body ends with 0 instead.
		const std::int32_t one = 1;
		failed = stream.write(&one, 4);
		if (failed == nullptr)
			failed = stream.writeString(name);
		if (failed == nullptr)
			failed = writeVizDataPacket(stream, *taken.packet, requestScratch);
	}
	// Export records are best effort: a failure skips the rest of this name, unreported.
	CErrorChain::release(failed);
	// Runs over all taken packets, including those skipped after a failed write, or their
	// references would never be dropped.
	for (const CSlotPacket& taken : requestSlotPackets)
	{
		bool isLast = false;
		{
			std::lock_guard guard(taken.slot->mutex);
			isLast = CAudioVizData::dropReference(taken.packet);
		}
		if (isLast)
			CAudioVizData::release(taken.packet);
	}
	requestSlotPackets.clear();
}

void CAudioVizCollector::releaseClaimedSlots()
{
	// Only the slots are given back here; the listener counts that the claims added to the entries
	// are not withdrawn, unlike in updateExportSlots.
	if (slotManager == nullptr || claimedSlotCount <= 0)
		return;
	for (std::int32_t group = 0; group < kGroupCount; ++group)
	{
		if (groupSlotRecords[group] == nullptr)
			continue;
		slotManager->releaseSlot(groupSlots[group], instanceId);
		groupSlotRecords[group] = nullptr;
	}
	claimedSlotCount = 0;
}

} // namespace zem
