#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CAudioVizData;

// One packet waiting in an export slot, a link of its stream's queue. Guarded by the slot's mutex.
struct CAudioVizSlotItem
{
	// The owner's audio time at the start of the block that pushed it, in seconds.
	double time = 0.0;
	// Holds one reference of the packet.
	CAudioVizData* packet = nullptr;
	// Instance numbers that have taken the packet.
	CBuffer<std::int32_t> readers;
	std::int32_t readerCount = 0;
	// Registrations of the stream on the slot when pushed: the item goes once this many took it.
	std::int32_t limit = 0;
	CAudioVizSlotItem* next = nullptr;
	CAudioVizSlotItem* previous = nullptr;

	bool hasReader(std::int32_t instanceId) const
	{
		for (std::int32_t i = 0; i < readerCount; ++i)
			if (readers[i] == instanceId)
				return true;
		return false;
	}
	void addReader(std::int32_t instanceId)
	{
		if (readerCount == readers.size())
			readers.resize(readerCount + readerCount * 10 / 16 + 1);
		readers[readerCount++] = instanceId;
	}
};

} // namespace zem
