/*
 * Gives the instances in the process one shared manager and lets them own export slots, listen on
 * them and name them. Each kind of state has its own lock: a slot's owner and queues use its
 * mutex, pending listener changes its listenerMutex, and the name lists with generation the
 * manager's mutex. generation rises when a slot's shown name may have changed, so a caller can
 * compare getGeneration with its last value before fetching names again.
 */
#include "Audio/CAudioVizSlotManager.h"

#include "Core/CErrorChain.h"
#include "Core/COutputStream.h"
#include "Core/CZemMemAllocator.h"

#include <memory>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioVizSlotManager");

namespace {

struct CManagerHolder
{
	std::recursive_mutex mutex;
	CAudioVizSlotManager* manager = nullptr;
	~CManagerHolder() { delete manager; }
};

CManagerHolder& holder()
{
	// Built on the first call, which the language makes safe from several threads at once, and
	// destroyed with the other statics, taking the manager along.
	static CManagerHolder theHolder;
	return theHolder;
}

} // namespace

CAudioVizSlotManager* CAudioVizSlotManager::join(std::int32_t* instanceId)
{
	CManagerHolder& shared = holder();
	std::lock_guard guard(shared.mutex);
	// Creation and numbering share one lock, so two instances joining together get the same
	// manager but different numbers.
	if (shared.manager == nullptr)
		shared.manager = new CAudioVizSlotManager();
	*instanceId = ++shared.manager->instanceCounter;
	return shared.manager;
}

CAudioVizSlot* CAudioVizSlotManager::claimSlot(std::int32_t index, std::int32_t instanceId)
{
	CAudioVizSlot* slot = slotAt(index);
	if (slot == nullptr)
		return nullptr;
	std::lock_guard guard(slot->mutex);
	// Any owner blocks the claim, even the calling instance itself.
	if (slot->owner != -1)
		return nullptr;
	slot->owner = instanceId;
	return slot;
}

void CAudioVizSlotManager::releaseSlot(std::int32_t index, std::int32_t instanceId)
{
	CAudioVizSlot* slot = slotAt(index);
	if (slot == nullptr)
		return;
	CAudioVizSlot::CQueueMap* detached = nullptr;
	{
		std::lock_guard guard(slot->mutex);
		// An instance that does not own the slot changes nothing here, its name included.
		if (slot->owner != instanceId)
			return;
		slot->owner = -1;
		// Detached under the same lock that frees the slot, so the next owner never starts with
		// these items.
		detached = slot->queues;
		slot->queues = nullptr;
	}
	slot->releaseItems(detached);
	// Taken only after the slot's mutex is let go; the two are not held together here.
	std::lock_guard guard(mutex);
	const std::int32_t at = findName(*slot, instanceId);
	if (at < 0)
		return;
	zemDelete(slot->names[at]);
	slot->names.removeAt(at);
	// The first name is the one shown. With names A, B and C, removing B changes nothing visible,
	// while removing A makes B the shown name.
	if (at == 0 || slot->names.isEmpty())
		++generation;
}

void CAudioVizSlotManager::addSlotListener(std::int32_t index, const CString& name)
{
	changeListener(index, name, 1);
}

void CAudioVizSlotManager::removeSlotListener(std::int32_t index, const CString& name)
{
	changeListener(index, name, -1);
}

void CAudioVizSlotManager::changeListener(std::int32_t index, const CString& name, std::int32_t delta)
{
	CAudioVizSlot* slot = slotAt(index);
	if (slot == nullptr)
		return;
	std::lock_guard guard(slot->listenerMutex);
	if (slot->listenerChanges == nullptr)
		slot->listenerChanges = zemNew<CAudioVizSlot::CCountMap>();
	// Keeps the net change per name and never stores a zero. Two adds give 2 and a removal then
	// leaves 1; an add followed by a removal erases the node.
	auto* node = slot->listenerChanges->find(name);
	if (node == nullptr)
		slot->listenerChanges->findOrInsert(name)->value = delta;
	else if (node->value == -delta)
		slot->listenerChanges->erase(node);
	else
		node->value += delta;
}

// Makes the instance's names match labels in two passes: the first withdraws its name from slots
// that labels leaves out, the second renames or adds. However many slots change, generation rises
// once at most.
void CAudioVizSlotManager::setSlotNames(const CLabelMap& labels, std::int32_t instanceId)
{
	std::lock_guard guard(mutex);
	bool changed = false;
	for (std::int32_t index = 0; index < kSlotCount; ++index)
	{
		CAudioVizSlot& slot = slots[index];
		if (slot.names.isEmpty() || labels.contains(index))
			continue;
		const std::int32_t at = findName(slot, instanceId);
		if (at < 0)
			continue;
		zemDelete(slot.names[at]);
		slot.names.removeAt(at);
		changed = changed || at == 0 || slot.names.isEmpty();
	}
	for (const auto& node : labels)
	{
		if (!isSlotIndex(node.key))
			continue;
		CAudioVizSlot& slot = slots[node.key];
		const std::int32_t at = findName(slot, instanceId);
		if (at >= 0)
		{
			if (!slot.names[at]->label.equals(node.value))
			{
				slot.names[at]->label = node.value;
				// A new label counts only in first place, where it is the shown one.
				changed = changed || at == 0;
			}
			continue;
		}
		// Tested before the add: a new name goes to the end, so it is shown only if the list was
		// empty.
		changed = changed || slot.names.isEmpty();
		auto* name = zemNew<CAudioVizSlotName>();
		name->instanceId = instanceId;
		name->label = node.value;
		slot.names.add(name);
	}
	if (changed)
		++generation;
}

// Writes the number of named slots, then index and shown label for each. With only slots 2 and 5
// named, that is a count of 2, then 2 with its label and 5 with its label. One lock spans both
// loops so the count matches the records.
CErrorChain* CAudioVizSlotManager::writeSlotNames(COutputStream& stream)
{
	std::lock_guard guard(mutex);
	std::int32_t count = 0;
	for (const CAudioVizSlot& slot : slots)
		count += slot.names.isEmpty() ? 0 : 1;
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	for (std::int32_t index = 0; index < kSlotCount; ++index)
	{
		if (slots[index].names.isEmpty())
			continue;
		if (CErrorChain* error = stream.write(&index, 4))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = stream.writeString(slots[index].names[0]->label))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

std::int32_t CAudioVizSlotManager::getGeneration()
{
	std::lock_guard guard(mutex);
	return generation;
}

// The caller holds the manager's mutex. One match is enough, since setSlotNames adds a name only
// where the instance has none.
std::int32_t CAudioVizSlotManager::findName(const CAudioVizSlot& slot, std::int32_t instanceId)
{
	for (std::int32_t i = 0; i < slot.names.count(); ++i)
		if (slot.names[i]->instanceId == instanceId)
			return i;
	return -1;
}

} // namespace zem
