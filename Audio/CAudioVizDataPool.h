#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CLockFreeStack.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioVizData;

// Packets made once, outside the audio thread, for one producing module: the module takes them
// on the audio thread and whoever ends a packet's journey (the collector after writing it, a
// dropped queue entry) gives it back from any thread. Neither side allocates, locks or waits.
// The pool lives until its owner has detached and every packet is back.
class CAudioVizDataPool : public CCheckedObject
{
public:
	// Makes a packet of the pool's kind and size; called count times by create.
	using FMake = CAudioVizData* (*)(void* context);

	// Main thread (or wherever the module is set up).
	static CAudioVizDataPool* create(std::int32_t count, FMake make, void* context);

	// Producer thread: a free packet (refCount 1, slot -1, next null), or null when all are out.
	CAudioVizData* take();
	// Any thread.
	void give(CAudioVizData* packet);
	// The owner's release: the pool goes with its last packet.
	void detach();

	std::int32_t size() const { return m_count; }
	// Packets out of the pool now, while the owner is attached; for tests and checks.
	std::int32_t outstanding() const { return m_references.load(std::memory_order_acquire) - 1; }

	// Made by create, destroyed by the last of detach and give.
	CAudioVizDataPool() = default;
	~CAudioVizDataPool() override;

private:
	struct CNode
	{
		void* link;
		CAudioVizData* packet;
	};

	void dropReference();

	CLockFreeStack m_free;
	CNode* m_nodes = nullptr;
	std::int32_t m_count = 0;
	// 1 for the owner while attached, plus one per packet out.
	std::atomic<std::int32_t> m_references{1};
};

} // namespace zem
