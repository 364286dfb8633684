#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modFilterFIR": long FIR filtering through the partitioned convolver, the taps designed
// by the generator of "gen-array" that "index" chooses; "is-zero-latency" puts a 64-tap direct
// head in front (CModFilterFIR, CModFilterFIRModule).
class CModFilterFIRDef : public CAudioProcessDefBase
{
public:
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
