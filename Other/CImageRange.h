#pragma once

#include <cstdint>

namespace zem {

// A named run of image indices of an image set, both ends inclusive.
struct CImageRange
{
	std::int32_t first = 0;
	std::int32_t last = -1;
};

} // namespace zem
