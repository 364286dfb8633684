#pragma once

#include "Audio/CAudioChannelSource.h"
#include "Audio/CAudioProcessLink.h"
#include "Core/CArray.h"
#include "Core/CPtrList.h"

#include <cstdint>

namespace zem {

class CAudioProcessBase;

// One input port of a node: the links that feed it, its pass-through routes and its channels
// in channel-key order. Audio thread.
struct CAudioProcessPort
{
	static constexpr std::int32_t kMaxChannels = 16;

	struct CPassThrough
	{
		CAudioProcessBase* destination;
		std::int32_t port;
		CAudioProcessLink* link;
	};

	CAudioProcessPort()
	{
		for (CAudioChannelSource& channel : channels)
			channel.key = -1;
	}

	std::int32_t number = 0;
	CPtrList<CAudioProcessLink> links;
	CArray<CPassThrough> passThroughs;
	// Slot i reads the i-th channel: a link channel (one source) or channels[i] (combined).
	CAudioChannelSource* slots[kMaxChannels] = {};
	CAudioChannelSource channels[kMaxChannels];
	std::int32_t channelCount = 0;
	std::int32_t changes = 0;
};

} // namespace zem
