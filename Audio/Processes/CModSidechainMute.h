#pragma once

#include "Audio/CAudioRoutingProcess.h"

#include <cstdint>

namespace zem {

// Leaves out the channels whose "enable" value is on and hands the others on; with none left,
// one noise channel keeps the path alive under the first input channel's identifier. Audio
// thread, except binding and init.
class CModSidechainMute : public CAudioRoutingProcess
{
public:
	enum : std::int32_t
	{
		kParamEnable = 0,
		kParamCount = 1,
	};

	void bindParams() override;
	// Rebuilds the passed list and publishes the channels on every call.
	void update() override;
	void process() override;

	CParamSlot params[kParamCount];
	// Port slots of the passed channels.
	std::int32_t passed[kMaxEntries] = {};
	std::int32_t passedCount = 0;
	// Identifier of the noise channel: the first input channel's, (0, 0) until there is one.
	CAudioChannelFormat noiseChannel{0, 0, 0};
};

} // namespace zem
