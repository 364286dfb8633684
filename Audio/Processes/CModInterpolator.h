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
};

} // namespace zem
