#pragma once

#include "Core/CCheckedObject.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioVizData;

// The packets of one stream that wait for the editor's next request, at most kCapacity, oldest
// first. A ring of atomic slots made at full size up front: the audio thread appends with one
// exchange and never waits, allocates or locks; a full ring hands the oldest packet back to it.
// Takers (the request, a clear, the audio thread dropping the stream) empty slots with an exchange
// each, so every packet has exactly one owner whoever runs at the same time.
class CAudioVizQueue : public CCheckedObject
{
public:
	static constexpr std::int32_t kCapacity = 1024;

	CAudioVizQueue();
	~CAudioVizQueue() override;
	CAudioVizQueue(const CAudioVizQueue&) = delete;
	CAudioVizQueue& operator=(const CAudioVizQueue&) = delete;

	// Audio thread (the one producer): appends; returns the packet that a full ring pushed out
	// (the oldest), which the caller releases, or null.
	CAudioVizData* push(CAudioVizData* packet);

	// The producer, when its packets run short: takes the oldest packet still queued (which goes
	// back to its pool), or null when none is.
	CAudioVizData* takeOldest();

	// Any thread: calls take(packet) for each packet appended before the call, oldest first. Packets
	// appended meanwhile stay for the next taker.
	template <typename F>
	void takeEach(F take);

	// Number of packets appended before the call and not yet taken (an upper bound while other
	// threads take).
	std::int32_t pendingCount() const;

private:
	static std::uint64_t sequenceOf(const CAudioVizData* packet);
	// The oldest sequence number that may still be queued when end is the next one.
	std::uint64_t firstPending(std::uint64_t end) const
	{
		const std::uint64_t start = m_taken.load(std::memory_order_acquire);
		if (start <= end && end - start <= static_cast<std::uint64_t>(kCapacity))
			return start;
		return end > static_cast<std::uint64_t>(kCapacity) ? end - kCapacity : 0;
	}

	std::atomic<CAudioVizData*>* m_slots = nullptr;
	// Packets ever appended; written by the producer only.
	std::atomic<std::uint64_t> m_written{0};
	// Everything below this sequence number has been taken or pushed out.
	std::atomic<std::uint64_t> m_taken{0};
};

template <typename F>
void CAudioVizQueue::takeEach(F take)
{
	const std::uint64_t end = m_written.load(std::memory_order_acquire);
	const std::uint64_t start = firstPending(end);
	for (std::uint64_t s = start; s < end; ++s)
	{
		// A slot may already hold a newer packet when the ring was full and the producer went on
		// meanwhile: that one belongs to the next taker.
		std::atomic<CAudioVizData*>& slot = m_slots[s % kCapacity];
		CAudioVizData* packet = slot.load(std::memory_order_acquire);
		if (packet == nullptr || sequenceOf(packet) >= end)
			continue;
		if (slot.compare_exchange_strong(packet, nullptr, std::memory_order_acq_rel))
			take(packet);
	}
	// Moves the mark forward only; another taker may already be further.
	std::uint64_t mark = m_taken.load(std::memory_order_relaxed);
	while (mark < end && !m_taken.compare_exchange_weak(mark, end, std::memory_order_acq_rel))
	{
	}
}

} // namespace zem
