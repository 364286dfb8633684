#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

// The time source of a CMainLoop's timers. Tests give the loop a clock they move by hand.
class CLoopClock : public CCheckedObject
{
public:
	// Monotonic nanoseconds; only differences matter.
	virtual std::int64_t nowNs() const = 0;

	// CLOCK_MONOTONIC, the clock the loop's timer descriptor counts in.
	static CLoopClock& system();
};

} // namespace zem
