#pragma once

#include "Audio/Processes/CModRateStage.h"

namespace zem {

// "audio:modInterpolator": doubles the sample rate by inserting a zero after every sample; the
// kept samples are doubled so that the pass band keeps its level once the following filter has
// removed the images. Latencies double with the rate. Audio thread.
class CModInterpolator final : public CModRateStage
{
public:
	void update() override;
	void process() override;

	// Tells the filter right behind an interpolator (when both could be built) that its input is
	// zero-stuffed.
	static void markFedFilter(const CAudioProcessBase* interpolator, CAudioProcessBase* filter);
};

} // namespace zem
