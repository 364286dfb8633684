#pragma once

#include <cstdint>

namespace zem {

// One channel of a process output's format.
struct CAudioChannelFormat
{
	// Output number × 16 + channel key (0..15).
	std::int32_t id = 0;
	// The parameter channel group whose values the channel follows.
	std::int32_t group = 0;
	// Samples of delay gathered since the graph input.
	std::int32_t latency = 0;
};

} // namespace zem
