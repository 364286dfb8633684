/*
 * Holds the chunk's header numbers widened to 64 bits, beside its list of loops and its trailing
 * raw bytes, with no logic of its own.
 */
#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Other/CWaveLoop.h"

#include <cstdint>

namespace zem {

// Contents of a "smpl" chunk.
struct CWaveSamplerData
{
	std::int64_t manufacturer = 0;
	std::int64_t product = 0;
	std::int64_t samplePeriod = 0;
	std::int64_t midiUnityNote = 0;
	std::int64_t midiPitchFraction = 0;
	std::int64_t smpteFormat = 0;
	std::int64_t smpteOffset = 0;
	CArray<CWaveLoop> loops;
	CBuffer<std::uint8_t> samplerSpecificData;
};

} // namespace zem
