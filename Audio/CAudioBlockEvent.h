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
		// A host parameter's value the host also told the controller (on another thread, whose
		// change waits for the audio thread) is set at this sample by the block's own event: as at
		// a program event, the block takes the changes other threads made at this event's slice,
		// so the controller's copy is heard from that sample too, not from the block's first; then
		// the event's value (the queue's) is written again, so that the queue's value wins.
		kControllerValueEvent = 3,
	};

	// Samples from the first sample of the block.
	std::int32_t offset = 0;
	// kHostEvent, kParamEvent, kProgramEvent, kControllerValueEvent; other kinds are skipped.
	std::int32_t kind = kParamEvent;
	// Position of the host parameter in the ext-param list (not read for a program event).
	std::int32_t index = 0;
	// Normalised value, 0…1.
	double value = 0.0;
};

} // namespace zem
