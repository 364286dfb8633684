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
		// The host's program parameter changed at this sample. The program's values come from
		// the controller's call on another thread, as changes pending for the audio thread: a
		// block holding such an event takes them at the event's slice instead of its first.
		kProgramEvent = 2,
	};

	// Samples from the first sample of the block.
	std::int32_t offset = 0;
	// kHostEvent, kParamEvent, kProgramEvent; other kinds are skipped.
	std::int32_t kind = kParamEvent;
	// Position of the host parameter in the ext-param list (not read for a program event).
	std::int32_t index = 0;
	// Normalised value, 0…1.
	double value = 0.0;
};

} // namespace zem
