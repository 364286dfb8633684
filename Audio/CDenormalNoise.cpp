/*
 * Turns a small integer generator into noise far below audible level, either written alone or
 * added to a signal. Seeding takes a number from one process-wide counter and warms the state up;
 * the block functions then draw 64 bits per step and spread them over four samples. Generator
 * state carries on from block to block.
 */
#include "Audio/CDenormalNoise.h"

#include <atomic>
#include <bit>

namespace zem {

namespace {

std::atomic<std::uint64_t> g_noiseCounter{0};

constexpr std::int32_t kSeedSteps = 5;

inline double laneValue(std::uint64_t bits, std::int32_t lane)
{
	// Lane 0x8000 gives 2^-42, which the offset later cancels to exactly 0.
	return static_cast<double>((bits >> (16 * lane)) & 0xFFFFu) * CDenormalNoise::kLaneScale;
}

// Runs `sample(index, laneTimesScale)` for count samples, four per generator step.
template <typename Sample>
inline void forEachLane(CDenormalNoise& state, std::int32_t count, Sample sample)
{
	std::int32_t i = 0;
	for (; i + CDenormalNoise::kLanesPerStep <= count; i += CDenormalNoise::kLanesPerStep)
	{
		const std::uint64_t bits = state.step();
		sample(i, laneValue(bits, 0));
		sample(i + 1, laneValue(bits, 1));
		sample(i + 2, laneValue(bits, 2));
		sample(i + 3, laneValue(bits, 3));
	}
	// For count 6, samples 4 and 5 use lanes 0 and 1 of a second step.
	if (i < count)
	{
		const std::uint64_t bits = state.step();
		for (std::int32_t lane = 0; i < count; ++i, ++lane)
			sample(i, laneValue(bits, lane));
	}
}

} // namespace

std::uint64_t CDenormalNoise::takeCounterValue()
{
	// fetch_add returns the old value, hence + 1. Relaxed order is enough because only uniqueness
	// matters.
	return g_noiseCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t CDenormalNoise::lastCounterValue()
{
	return g_noiseCounter.load(std::memory_order_relaxed);
}

void CDenormalNoise::seedWith(std::uint64_t value)
{
	x = value;
	w = 0;
	a = 0;
	for (std::int32_t i = 0; i < kSeedSteps; ++i)
		step();
}

std::uint64_t CDenormalNoise::step()
{
	// The multiplier is odd, so multiplying modulo 2^64 loses no bits of x.
	x *= 2 * w + 1;
	const std::uint64_t r = std::rotl(x, 32);
	a += r + 0xAAAAAAAAAAAAAAAAull;
	// Uses x before a is mixed in below, so the order of these lines determines the sequence.
	w += x + 0x5555555555555555ull;
	const std::uint64_t out = r ^ w;
	x ^= a;
	return out;
}

void fillAntiDenormalNoise(CDenormalNoise& state, double* destination, std::int32_t count)
{
	forEachLane(state, count, [&](std::int32_t i, double lane) { destination[i] = lane + CDenormalNoise::kOffset; });
}

void addAntiDenormalNoise(CDenormalNoise& state, const double* source, double* destination, std::int32_t count)
{
	forEachLane(state, count,
		[&](std::int32_t i, double lane) { destination[i] = (lane + source[i]) + CDenormalNoise::kOffset; });
}

void addAntiDenormalNoiseFloat(CDenormalNoise& state, const float* source, double* destination, std::int32_t count)
{
	forEachLane(state, count, [&](std::int32_t i, double lane) {
		destination[i] = (lane + static_cast<double>(source[i])) + CDenormalNoise::kOffset;
	});
}

} // namespace zem
