#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

// One cue point or region of a WAVE file.
struct CWaveMarker
{
	std::int64_t id = 0;
	// The frame of the point: a cue point's position, or its sample offset when the position is 0.
	std::int64_t position = 0;
	std::int64_t chunkId = 0;
	// As stored (0 for plain PCM data).
	std::int64_t blockStart = 0;
	// Frames, like the position (0 in Wave64 markers).
	std::int64_t sampleOffset = 0;
	// Region length in frames; 0 for a plain point.
	std::int64_t length = 0;
	CString label;
};

} // namespace zem
