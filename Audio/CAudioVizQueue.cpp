/*
 * Keeps waiting packets in a ring where the packet with sequence number s sits in slot s %
 * kCapacity. Packets change hands by atomic operations on the slots, while m_written and m_taken
 * only bound the range worth searching.
 */
#include "Audio/CAudioVizQueue.h"

#include "Audio/CAudioVizData.h"
#include "Core/CZemMemAllocator.h"

#include <new>

namespace zem {

CAudioVizQueue::CAudioVizQueue()
{
	m_slots = static_cast<std::atomic<CAudioVizData*>*>(
		CZemMemAllocator::allocate(sizeof(std::atomic<CAudioVizData*>) * kCapacity));
	// The memory is raw, so each atomic is constructed in place.
	for (std::int32_t i = 0; i < kCapacity; ++i)
		new (&m_slots[i]) std::atomic<CAudioVizData*>(nullptr);
}

CAudioVizQueue::~CAudioVizQueue()
{
	for (std::int32_t i = 0; i < kCapacity; ++i)
		CAudioVizData::release(m_slots[i].exchange(nullptr));
	CZemMemAllocator::free(m_slots);
}

CAudioVizData* CAudioVizQueue::push(CAudioVizData* packet)
{
	const std::uint64_t sequence = m_written.load(std::memory_order_relaxed);
	// Stamped before the exchange below publishes the packet, since takers read the number once
	// they find it in a slot.
	packet->queueSequence.store(sequence, std::memory_order_relaxed);
	// Sequence 1024 falls on slot 0 again and pushes out packet 0 if nobody took it.
	CAudioVizData* pushedOut = m_slots[sequence % kCapacity].exchange(packet, std::memory_order_acq_rel);
	m_written.store(sequence + 1, std::memory_order_release);
	return pushedOut;
}

CAudioVizData* CAudioVizQueue::takeOldest()
{
	const std::uint64_t end = m_written.load(std::memory_order_relaxed);
	for (std::uint64_t s = firstPending(end); s < end; ++s)
	{
		std::atomic<CAudioVizData*>& slot = m_slots[s % kCapacity];
		CAudioVizData* packet = slot.load(std::memory_order_acquire);
		// The exchange fails if another taker emptied the slot first; the search then goes on to
		// the next oldest.
		if (packet != nullptr && sequenceOf(packet) < end && slot.compare_exchange_strong(packet, nullptr, std::memory_order_acq_rel))
			return packet;
	}
	return nullptr;
}

std::uint64_t CAudioVizQueue::sequenceOf(const CAudioVizData* packet)
{
	return packet->queueSequence.load(std::memory_order_relaxed);
}

std::int32_t CAudioVizQueue::pendingCount() const
{
	const std::uint64_t end = m_written.load(std::memory_order_acquire);
	const std::uint64_t start = m_taken.load(std::memory_order_acquire);
	// m_taken is read after m_written and may have moved past end by then.
	if (start >= end)
		return 0;
	return end - start > static_cast<std::uint64_t>(kCapacity) ? kCapacity : static_cast<std::int32_t>(end - start);
}

} // namespace zem
