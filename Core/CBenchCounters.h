#pragma once

#include <cstdint>

namespace zem {

// Ten process-wide timing counters for profiling builds: code under study adds calls and
// ticks; at unload every counter that was used writes one line to the log.
class CBenchCounters
{
public:
	static constexpr int kCount = 10;
	static constexpr double kTicksPerSecond = 3.5e9;

	struct CEntry
	{
		std::uint64_t calls;
		std::uint64_t totalTicks;
		std::uint64_t peakTicks;
	};

	static void clear();
	// Not thread-safe: one profiled code path per entry.
	static void add(int index, std::uint64_t ticks);
	static const CEntry& entry(int index);
	// One log line per entry with calls.
	static void report();
};

} // namespace zem
