#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

// "audio:modSpectrum": a spectrum analyser sink (CModSpectrum, one CModSpectrumModule per channel).
class CModSpectrumDef : public CAudioProcessDefBase
{
public:
	// Plans of this many transforms per order wait in the pool after the definition loads.
	static constexpr std::int32_t kReservedPlansPerOrder = 4;

	// Main thread, once with the shared tree: reserves the FFT plans its modules use.
	[[nodiscard]] CErrorChain* init() override;
	CAudioProcessBase* createProcess() const override;
};

} // namespace zem
