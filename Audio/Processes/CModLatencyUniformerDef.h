#pragma once

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CLatencyDef.h"

namespace zem {

// "audio:modLatencyUniformer": pads a path to the latency its "latencies" table gives for the
// sample rate (CModLatencyUniformer, one CModLatencyUniformerModule per channel).
class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef
{
public:
	[[nodiscard]] CErrorChain* init() override;
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
