#pragma once

#include "Audio/CAudioProcessBase.h"

#include <cstdint>

namespace zem {

// Base of the octave stages of oversampling: a plain process whose one output carries port 0's
// channels at another sample rate. Audio thread, except creation and destruction.
class CModRateStage : public CAudioProcessBase
{
protected:
	// After a relink: port 0's channels at rate inputSampleRate × rateFactor, each channel's
	// latency given by outputLatency, on every output link.
	void publishFormat(double rateFactor, std::int32_t outputLatency);
	// Port 0's channel count of the current layout (0 without a port).
	std::int32_t channelCount() const { return port0 != nullptr ? port0->channelCount : 0; }
	// Port 0's channel i (its buffer may be null when the source did not run).
	const CAudioChannelSource* channelAt(std::int32_t i) const { return port0->slots[i]; }
	double* acquire(std::int32_t frames) const;
};

} // namespace zem
