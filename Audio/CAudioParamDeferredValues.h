#pragma once

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioParam;

// Single values the audio thread could not write because a lock was held: a fixed table made
// with the collector, filled without locks or allocation by the audio thread and replayed by
// the main thread through the ordinary write path. The latest value per parameter and group
// wins.
class CAudioParamDeferredValues
{
public:
	static constexpr int kCapacity = 512;

	// Audio thread. False when the table is full (the value is dropped).
	bool put(CAudioParam* param, std::int32_t group, double value);
	// Main thread: calls replay(param, group, value) for every value waiting.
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
			slot.state.store(kFree);
			replay(param, group, value);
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
		std::atomic<double> value{0.0};
	};

	CSlot m_slots[kCapacity];
};

} // namespace zem
