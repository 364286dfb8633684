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
class CAudioParamDeferredValues
{
public:
	static constexpr int kCapacity = 512;

	// Audio thread. False when the table is full (the value is dropped).
	bool put(CAudioParam* param, std::int32_t group, std::int32_t element, const void* source, double value);
	// Main thread: calls replay(param, group, element, source, value) for every value waiting.
	template <typename Replay>
	void takeAll(Replay&& replay)
	{
		for (CSlot& slot : m_slots)
		{
			std::uint32_t expected = kFilled;
			if (!slot.state.compare_exchange_strong(expected, kTaking))
				continue;
			const double value = slot.value.load();
			CAudioParam* param = slot.param;
			const std::int32_t group = slot.group;
			const std::int32_t element = slot.element;
			const void* source = slot.source;
			slot.state.store(kFree);
			replay(param, group, element, source, value);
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
		CAudioParam* param = nullptr;
		std::int32_t group = 0;
		std::int32_t element = -1;
		const void* source = nullptr;
		std::atomic<double> value{0.0};
	};

	CSlot m_slots[kCapacity];
};

} // namespace zem
