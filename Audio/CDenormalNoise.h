#pragma once

#include <cstdint>

namespace zem {

// Very low-level noise that keeps filters and envelopes out of denormal numbers: uniform values
// on the 2^-57 grid from -2^-42 up to 2^-42 - 2^-57 (about -253 dB below full scale). One step
// of the generator yields four 16-bit lanes, one sample each. Every generator of the process is
// seeded from one shared counter, so no two start alike. A generator belongs to one thread.
class CDenormalNoise
{
public:
	static constexpr double kLaneScale = 0x1p-57;
	static constexpr double kOffset = -0x1p-42;
	static constexpr std::int32_t kLanesPerStep = 4;

	// Any thread: seeds from the next value of the process-wide counter (first value 1). No lock:
	// it runs on the audio thread whenever a module is rebuilt.
	void seed() { seedWith(takeCounterValue()); }
	// x = value, w = a = 0, then five steps whose output is dropped.
	void seedWith(std::uint64_t value);
	// One step of the generator: four lanes of 16 bits, lane i in bits 16i … 16i + 15.
	std::uint64_t step();

	// The counter's next value; the first call in a process returns 1.
	static std::uint64_t takeCounterValue();
	// The value the last seed took (0 before any).
	static std::uint64_t lastCounterValue();

	std::uint64_t x = 0;
	std::uint64_t w = 0;
	std::uint64_t a = 0;
};

// Audio thread. Each call uses ceil(count / 4) steps and drops the lanes its last step leaves.
// destination = (lane × 2^-57) + (−2^-42).
void fillAntiDenormalNoise(CDenormalNoise& state, double* destination, std::int32_t count);
// destination = (lane × 2^-57 + source) + (−2^-42); source and destination may be one buffer.
void addAntiDenormalNoise(CDenormalNoise& state, const double* source, double* destination, std::int32_t count);
// As addAntiDenormalNoise with each float widened to double first.
void addAntiDenormalNoiseFloat(CDenormalNoise& state, const float* source, double* destination, std::int32_t count);

} // namespace zem
