#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

// One cue point or region of a WAVE file.
struct CWaveMarker
{
	std::int64_t id = 0;
	// As stored in the file, not converted.
	std::int64_t position = 0;
	std::int64_t chunkId = 0;
	// Stored as byte offsets; in frames once opening ends.
	std::int64_t blockStart = 0;
	std::int64_t sampleOffset = 0;
	// Region length in frames; 0 for a plain point.
	std::int64_t length = 0;
	CString label;
};

} // namespace zem
