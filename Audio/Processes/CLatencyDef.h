#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

// A table of path latencies by sample rate: pairs (rate in hertz, latency in samples) in the
// order of a "latencies" attribute such as "44100=10;768000=584". Each rate is the upper bound
// of the rates its latency serves.
class CLatencyDef
{
public:
	struct CEntry
	{
		std::int32_t rate = 0;
		std::int32_t latency = 0;
	};

	// Items "rate=latency" separated by ";"; items without both numbers, with a rate of 0 or
	// less or a negative latency are skipped.
	void parseLatencies(const CString& text);
	// The first entry whose rate is at least `rate`, or null.
	const CEntry* find(std::int32_t rate) const;

	CArray<CEntry> latencies;
};

} // namespace zem
