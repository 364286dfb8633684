#pragma once

#include "Audio/CAudioRoutingProcess.h"

#include <cstdint>

namespace zem {

// Chooses each channel's key signal: channel c carries the input channel named by "source"[c]
// (itself when unbound), noise when no input carries that channel, and nothing at all when
// "mute"[c] is on. Audio thread, except binding and init.
class CModSidechain : public CAudioRoutingProcess
{
public:
	enum : std::int32_t
	{
		kParamSource = 0,
		kParamMute = 1,
		kParamCount = 2,
	};

	struct CForward
	{
		CAudioChannelFormat channel;
		// Port slot of the source channel.
		std::int32_t source = 0;
	};

	void bindParams() override;
	// Rebuilds both lists and publishes the channels on every call.
	void update() override;
	void process() override;

	CParamSlot params[kParamCount];
	CForward forwarded[kMaxEntries];
	std::int32_t forwardedCount = 0;
	CAudioChannelFormat noiseChannels[kMaxEntries];
	std::int32_t noiseCount = 0;
};

} // namespace zem
