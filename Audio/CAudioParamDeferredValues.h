#pragma once

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioParam;

// Single values the audio thread could not write because a lock was held: a fixed table made
// with the collector, filled without locks or allocation by the audio thread and replayed by
// the main thread through the ordinary write path. The latest value per parameter, group and
// element wins. Element -1 stands for a value that leaves its group with exactly that element
// (CAudioParam::setValue); 0 and up for one element among the others (setElementValue).
//
// Order against direct writes: a slot of a parameter is taken for replay, and cancelled by a
// newer value the audio thread managed to write directly, only by a thread that holds that
// parameter's lock. So a parked value is either replayed before the newer direct write, or
// dropped by it; it never lands after it.
class CAudioParamDeferredValues
{
public:
	static constexpr int kCapacity = 512;

	// Audio thread. False when the table is full (the value is dropped).
	bool put(CAudioParam* param, std::int32_t group, std::int32_t element, const void* source, double value);
	// Audio thread, holding the parameter's lock after writing a value directly: a parked value
	// of the same parameter, group and element is older and goes.
	void cancel(const CAudioParam* param, std::int32_t group, std::int32_t element);
	// Main thread: for every waiting value, lock(param) returns a lock object held while the
	// slot is taken and replay(param, group, element, source, value, lockObject) runs.
	template <typename Lock, typename Replay>
	void takeAll(Lock&& lock, Replay&& replay)
	{
		if (m_filled.load() == 0)
			return;
		for (CSlot& slot : m_slots)
		{
			if (slot.state.load() != kFilled)
				continue;
			CAudioParam* param = slot.param.load();
			if (param == nullptr)
				continue; // reused meanwhile
			auto held = lock(param);
			// Under the parameter's lock a filled slot of that parameter stays filled and stays
			// its own: only the audio thread cancels, and only under the same lock.
			if (slot.param.load() != param)
				continue;
			std::uint32_t expected = kFilled;
			if (!slot.state.compare_exchange_strong(expected, kTaking))
				continue;
			const double value = slot.value.load();
			const std::int32_t group = slot.group.load();
			const std::int32_t element = slot.element.load();
			const void* source = slot.source.load();
			release(slot);
			replay(param, group, element, source, value, held);
		}
	}

private:
	enum : std::uint32_t
	{
		kFree = 0,
		kWriting = 1,
		kFilled = 2,
		kTaking = 3,
	};
	struct CSlot
	{
		std::atomic<std::uint32_t> state{kFree};
		std::atomic<CAudioParam*> param{nullptr};
		std::atomic<std::int32_t> group{0};
		std::atomic<std::int32_t> element{-1};
		std::atomic<const void*> source{nullptr};
		std::atomic<double> value{0.0};
	};

	void release(CSlot& slot);

	CSlot m_slots[kCapacity];
	// Slots filled or being taken: direct writes skip the scan while there are none.
	std::atomic<std::int32_t> m_filled{0};
};

} // namespace zem
