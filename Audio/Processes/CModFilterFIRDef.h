#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modFilterFIR": long FIR filtering through the partitioned convolver, the taps designed
// by the generator of "gen-array" that "index" chooses; "is-zero-latency" puts a 64-tap direct
// head in front (CModFilterFIR, CModFilterFIRModule).
class CModFilterFIRDef : public CAudioProcessDefBase
{
public:
	// Plans of this many transforms per order wait in the pool after the definition loads.
	static constexpr std::int32_t kReservedPlansPerOrder = 4;

	// Main thread, once with the shared tree: reserves the FFT plans its modules use.
	[[nodiscard]] CErrorChain* init() override;
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
