#pragma once

#include "Audio/MIRVO/MIRVORampOscillator.h"

#include <cstdint>

namespace zem {

// State of a biquad stage (224 bytes): the active coefficients in feedback-negated form
// (A1 = -a1, A2 = -a2), the direct-form II memory, the outgoing filter's memory during a glide,
// the glide's target, its oscillator and remaining samples, and one waiting set.
struct MIRVOBiquadState
{
	double b0, b1, b2, A1, A2;
	double w1, w2;
	double m1, m2;
	double target[5];
	MIRVORampOscillator ramp;
	std::int32_t n;
	double pending[5];
	std::uint8_t hasPending;
	std::int32_t length;
};
static_assert(sizeof(MIRVOBiquadState) == 224);

} // namespace zem
