#pragma once

#include <cstdint>

namespace zem {

// Where a port slot or a module input reads one channel: a link channel or a port channel, so
// that readers take the buffer through the same pointer whichever sits in the slot.
struct CAudioChannelSource
{
	std::int32_t key = -1;
	std::int32_t group = 0;
	std::int32_t latency = 0;
	// A link channel: the source's output number. A port channel: the number of feeding sources.
	std::int32_t aux = 0;
	// Next port channel of the node's combine list.
	CAudioChannelSource* next = nullptr;
	// The block's buffer (data of a CAudioBufferCache buffer); null when none is held.
	double* buffer = nullptr;
};

} // namespace zem
