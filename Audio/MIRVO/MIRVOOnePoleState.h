#pragma once

#include "Audio/MIRVO/MIRVORampOscillator.h"

#include <cstdint>

namespace zem {

// State of a one-pole stage (128 bytes): z tracks the low-passed input with factor k; g scales
// the gain-normalised high-pass.
struct MIRVOOnePoleState
{
	double k, g, z;
	double targetK, targetG;
	// c, cp, 0.5, q, pi/L, pi/2, 0.
	MIRVORampOscillator ramp;
	std::int32_t n;
	double pendingK, pendingG;
	std::uint8_t hasPending;
	std::int32_t length;
};
static_assert(sizeof(MIRVOOnePoleState) == 128);

} // namespace zem
