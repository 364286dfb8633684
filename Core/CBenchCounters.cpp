/*
 * Adds up calls, total ticks and the longest single call per numbered slot in one static table,
 * which report() writes to the log with averages per call. The table is shared by all callers and
 * updated without a lock.
 */
#include "Core/CBenchCounters.h"

#include "Core/CLogWriter.h"

#include <cstdio>

namespace zem {

namespace {

constinit CBenchCounters::CEntry entries[CBenchCounters::kCount] = {};

} // namespace

void CBenchCounters::clear()
{
	for (CEntry& counter : entries)
		counter = {};
}

void CBenchCounters::add(int index, std::uint64_t ticks)
{
	if (index < 0 || index >= kCount)
		return;
	CEntry& counter = entries[index];
	++counter.calls;
	counter.totalTicks += ticks;
	if (ticks > counter.peakTicks)
		counter.peakTicks = ticks;
}

const CBenchCounters::CEntry& CBenchCounters::entry(int index)
{
	// The index must lie within 0 to kCount - 1.
	return entries[index];
}

void CBenchCounters::report()
{
	for (int i = 0; i < kCount; ++i)
	{
		const CEntry& counter = entries[i];
		// Skipping unused slots also keeps the averages below from dividing by zero.
		if (counter.calls == 0)
			continue;
		const double calls = static_cast<double>(counter.calls);
		const double ms = static_cast<double>(counter.totalTicks) / kTicksPerSecond * 1000.0;
		char line[160];
		std::snprintf(line, sizeof(line), "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk", i,
			ms, calls, ms / calls, static_cast<double>(counter.totalTicks) / calls, static_cast<double>(counter.peakTicks));
		writeLog(line);
	}
}

} // namespace zem
