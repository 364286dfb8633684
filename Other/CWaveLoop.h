#pragma once

#include <cstdint>

namespace zem {

// One sampler loop of a "smpl" chunk; start and end are frames, the end inclusive.
struct CWaveLoop
{
	std::int64_t cuePointId = 0;
	std::int64_t type = 0;
	std::int64_t start = 0;
	std::int64_t end = 0;
	std::int64_t fraction = 0;
	std::int64_t playCount = 0;
};

} // namespace zem
