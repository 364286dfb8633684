#pragma once

#include <cstdint>

namespace zem {

// Optional settings of one resampling; a null pointer stands for these defaults.
struct CImageResamplerParams
{
	// Bytes from one row to the next; 0 or less: width × channels.
	std::int32_t srcStride = 0;
	std::int32_t dstStride = 0;
	// Source samples per destination sample. Positive: as given, the start shifted so that
	// pixel centres meet; 0: source size / destination size, shifted the same way; negative:
	// its absolute value with the start used as given.
	double ratioX = 0.0;
	double ratioY = 0.0;
	// Source position of destination sample 0 (source sample k is centred on k).
	double startX = 0.0;
	double startY = 0.0;
	// The Lanczos parameter a; below 2 nothing is resampled.
	double support = 3.0;
};

} // namespace zem
