#pragma once

#include "Core/CArray.h"

#include <cstdint>

namespace zem {

class CAudioBufferCache;
class CMIRVOConvolverSegment;

// Long FIR filtering with a fixed delay of one small block: the impulse response is split into
// partitions that grow along it (sizes 16 … 16384, chosen by a cost search), each group of equal
// partitions run as a segment. y(t) = Σ h[k] x(t − first − k). Build and destroy off the sample
// path; process on the audio thread (no allocation).
class CMIRVOConvolver
{
public:
	static constexpr std::int32_t kLevelCount = 11;
	static constexpr std::int32_t kSmallestPartition = 16;

	// One run of equal partitions of the best split: level (size 16 << level) and count.
	struct CSplit
	{
		std::int32_t level;
		std::int32_t count;
	};

	CMIRVOConvolver() = default;
	~CMIRVOConvolver() { destroy(); }
	CMIRVOConvolver(const CMIRVOConvolver&) = delete;
	CMIRVOConvolver& operator=(const CMIRVOConvolver&) = delete;

	// The cheapest split of `count` taps with first partition `firstSize` (a power of two,
	// 16 … 16384); returns the number of runs written to `out` (room for kLevelCount).
	static std::int32_t planPartitions(std::int32_t count, std::int32_t firstSize, CSplit* out);
	// Builds the segments for the taps (read, not kept). A count below 1 builds none.
	void init(CAudioBufferCache* cache, std::int32_t firstSize, const double* taps, std::int32_t count);
	// out = the filtered input (every segment in order, the first writing, the others adding).
	void process(const double* in, double* out, std::int32_t count);
	// The next call starts in the steady state of its first sample times primeScale.
	void reset();
	void destroy();

	std::int32_t segmentCount() const { return segments.count(); }
	const CMIRVOConvolverSegment* segment(std::int32_t i) const { return segments[i]; }

	CArray<CMIRVOConvolverSegment*> segments;
	// 0.5 behind a zero-stuffing interpolator, whose steady state has the mean of half its
	// first sample; 1 elsewhere.
	double primeScale = 1.0;
};

} // namespace zem
