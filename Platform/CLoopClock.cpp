/*
 * Reads CLOCK_MONOTONIC as one nanosecond count, for example 2 s and 5 ns as 2000000005, through a
 * shared instance created on first use.
 */
#include "Platform/CLoopClock.h"

#include <time.h>

namespace zem {

namespace {

class CMonotonicClock final : public CLoopClock
{
public:
	std::int64_t nowNs() const override
	{
		timespec now{};
		clock_gettime(CLOCK_MONOTONIC, &now);
		return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
	}
};

} // namespace

CLoopClock& CLoopClock::system()
{
	static CMonotonicClock clock;
	return clock;
}

} // namespace zem
