#pragma once

#include <cstdint>

namespace zem {

// One timed event of a host block, collected by the host adapter before the block is processed.
struct CAudioBlockEvent
{
	enum Kind : std::int32_t
	{
		kHostEvent = 0,
		kParamEvent = 1,
	};

	// Samples from the first sample of the block.
	std::int32_t offset = 0;
	// kHostEvent, kParamEvent; other kinds are skipped.
	std::int32_t kind = kParamEvent;
	// Position of the host parameter in the ext-param list.
	std::int32_t index = 0;
	// Normalised value, 0…1.
	double value = 0.0;
};

} // namespace zem
