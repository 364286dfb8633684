#pragma once

#include "Audio/CAudioChannelSource.h"
#include "Audio/CDSPModDelay.h"

#include <cstdint>

namespace zem {

// The latency alignment of one link channel, owned by its link.
struct CAudioLinkDelay
{
	std::int32_t key = -1;
	std::int32_t group = 0;
	CAudioChannelSource* channel = nullptr;
	CDSPModDelay line;
};

} // namespace zem
