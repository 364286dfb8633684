#pragma once

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

using CBuildInfoMap = CTreeMap<CString, CString>;

// Process-wide values that the library's start-up sets before anything else runs.

// Raw monotonic clock at load, in nanoseconds; timing log lines print seconds since it.
extern std::uint64_t startTimeNs;
// Processors online; 1 until start-up has read it.
extern std::int32_t processorCount;
// Items of the build-information text, by key. Made on first use, so that start-up owns its
// lifetime: a module-level map could be destroyed before the start-up's unwind reads it.
CBuildInfoMap& buildInfoMap();

std::uint64_t rawMonotonicNs();
// Seconds of the raw monotonic clock since startTimeNs (since the clock's origin before start-up).
double secondsSinceStart();

void initStartTime();
void initProcessorCount();

// "key=value;key=value": empty items are dropped, an item without '=' maps to the empty string,
// text after a second '=' is ignored and a later key replaces an earlier one. The map is cleared
// first; a null text leaves it empty.
void parseBuildInfo(CBuildInfoMap& target, const char* text);

} // namespace zem
