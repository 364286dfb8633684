/*
 * Queues packets per stream name in doubly linked lists: pushItem appends at the tail and
 * expireItems removes from the head. Lists are changed under mutex, but items are first taken out
 * of reach and then released after that guard ends. releaseItem locks again briefly for each
 * packet's reference.
 */
#include "Audio/CAudioVizSlot.h"

#include "Audio/CAudioVizData.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioVizSlot::~CAudioVizSlot()
{
	releaseItems(detachQueues());
	zemDelete(listenerChanges);
	zemDelete(listenerCounts);
	for (CAudioVizSlotName* name : names)
		zemDelete(name);
}

void CAudioVizSlot::pushItem(const CString& name, CAudioVizData* packet, std::int32_t limit, double time)
{
	// Built before the lock to keep the locked stretch short.
	auto* item = zemNew<CAudioVizSlotItem>();
	item->time = time;
	item->packet = packet;
	item->limit = limit;
	std::lock_guard guard(mutex);
	// Null before the first push and again after the queues were detached.
	if (queues == nullptr)
		queues = zemNew<CQueueMap>();
	CQueue& queue = queues->findOrInsert(name)->value;
	item->previous = queue.tail;
	if (queue.tail != nullptr)
		queue.tail->next = item;
	else
		queue.head = item;
	queue.tail = item;
}

void CAudioVizSlot::expireItems(double now)
{
	CAudioVizSlotItem* expired = nullptr;
	{
		std::lock_guard guard(mutex);
		if (queues == nullptr)
			return;
		for (auto& node : *queues)
		{
			CQueue& queue = node.value;
			// Items stand in push order, so the first one young enough ends the search. With now
			// at 10.0 the bound is 9.25: an item stamped 9.2 goes, one stamped 9.25 stays.
			while (queue.head != nullptr && queue.head->time < now - kExpirySeconds)
			{
				CAudioVizSlotItem* item = queue.head;
				unlink(queue, item);
				// unlink has cleared next, which is free to chain the item into the private list
				// released below.
				item->next = expired;
				expired = item;
			}
		}
	}
	while (expired != nullptr)
	{
		CAudioVizSlotItem* item = expired;
		expired = item->next;
		releaseItem(item);
	}
}

CAudioVizSlot::CQueueMap* CAudioVizSlot::detachQueues()
{
	std::lock_guard guard(mutex);
	CQueueMap* detached = queues;
	queues = nullptr;
	return detached;
}

void CAudioVizSlot::dropQueue(const CString& name)
{
	CQueue queue;
	{
		std::lock_guard guard(mutex);
		if (queues == nullptr)
			return;
		auto* node = queues->find(name);
		if (node == nullptr)
			return;
		// Head and tail are copied out first, because erasing the node ends the queue that held
		// them.
		queue = node->value;
		queues->erase(node);
	}
	while (queue.head != nullptr)
	{
		CAudioVizSlotItem* item = queue.head;
		queue.head = item->next;
		releaseItem(item);
	}
}

void CAudioVizSlot::releaseItems(CQueueMap* detached)
{
	if (detached == nullptr)
		return;
	for (auto& node : *detached)
	{
		CAudioVizSlotItem* item = node.value.head;
		while (item != nullptr)
		{
			// Read before releaseItem deletes the item.
			CAudioVizSlotItem* next = item->next;
			releaseItem(item);
			item = next;
		}
	}
	zemDelete(detached);
}

void CAudioVizSlot::releaseItem(CAudioVizSlotItem* item)
{
	bool isLast = false;
	{
		std::lock_guard guard(mutex);
		isLast = CAudioVizData::dropReference(item->packet);
	}
	// The final release of a packet runs after this method's own guard has ended.
	if (isLast)
		CAudioVizData::release(item->packet);
	zemDelete(item);
}

void CAudioVizSlot::unlink(CQueue& queue, CAudioVizSlotItem* item)
{
	// A missing neighbour means the item is at that end, so head or tail moves instead. Unlinking
	// a lone item leaves both null.
	if (item->previous != nullptr)
		item->previous->next = item->next;
	else
		queue.head = item->next;
	if (item->next != nullptr)
		item->next->previous = item->previous;
	else
		queue.tail = item->previous;
	item->next = nullptr;
	item->previous = nullptr;
}

} // namespace zem
