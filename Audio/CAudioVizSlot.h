#pragma once

#include "Audio/CAudioVizSlotItem.h"
#include "Audio/CAudioVizSlotName.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CAudioVizData;

// One of the process-wide export slots: its owner, the names offered for it, and per stream name
// the packets its owner pushed for instances that listen on it.
class CAudioVizSlot
{
public:
	// A stream's items, oldest at the head.
	struct CQueue
	{
		CAudioVizSlotItem* head = nullptr;
		CAudioVizSlotItem* tail = nullptr;
	};
	using CQueueMap = CTreeMap<CString, CQueue>;
	using CCountMap = CTreeMap<CString, std::int32_t>;

	// Seconds an item waits for its readers at most.
	static constexpr double kExpirySeconds = 0.75;

	CAudioVizSlot() = default;
	~CAudioVizSlot();
	CAudioVizSlot(const CAudioVizSlot&) = delete;
	CAudioVizSlot& operator=(const CAudioVizSlot&) = delete;

	// Owner's audio thread: appends an item that takes over the caller's reference of packet.
	void pushItem(const CString& name, CAudioVizData* packet, std::int32_t limit, double time);
	// Owner's audio thread, once per block: items older than kExpirySeconds go.
	void expireItems(double now);
	// Releases every item of a map detached from this slot's queues, then the map.
	void releaseItems(CQueueMap* detached);
	// Takes every queue out under mutex; the caller releases them with releaseItems.
	CQueueMap* detachQueues();
	// Takes one name's queue out under mutex and releases its items.
	void dropQueue(const CString& name);
	// Releases one item; its packet reference is dropped under mutex.
	void releaseItem(CAudioVizSlotItem* item);
	// Under mutex: unlinks an item from its queue.
	static void unlink(CQueue& queue, CAudioVizSlotItem* item);

	std::recursive_mutex mutex;
	std::recursive_mutex listenerMutex;
	// Registrations (+1) and removals (-1) by listening instances not yet taken by the owner.
	CCountMap* listenerChanges = nullptr;
	// Registrations per stream name as the owner took them; owner's audio thread only.
	CCountMap* listenerCounts = nullptr;
	// Owning instance number, -1 while free.
	std::int32_t owner = -1;
	// In the order added; the first is the slot's shown name.
	CArray<CAudioVizSlotName*> names;
	CQueueMap* queues = nullptr;
};

} // namespace zem
