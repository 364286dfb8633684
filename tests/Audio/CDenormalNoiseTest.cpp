/*
 * Checks a seeded generator of noise no larger than 2^-42 in magnitude, and the functions that
 * write it to a buffer or add it to doubles or floats. Equal seeds give equal streams, so most
 * expectations are rebuilt from a fresh generator and compared exactly. The generator advances in
 * steps of four values, which makes the split into calls matter. Seeds can also come from a
 * counter shared by all generators.
 */
#include "Audio/CDenormalNoise.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CDenormalNoise;

namespace {

std::vector<double> stream(std::uint64_t seed, int count)
{
	CDenormalNoise noise;
	noise.seedWith(seed);
	std::vector<double> out(static_cast<std::size_t>(count));
	zem::fillAntiDenormalNoise(noise, out.data(), count);
	return out;
}

} // namespace

TEST(CDenormalNoise, FirstSamplesOfKnownSeeds)
{
	EXPECT_EQ(stream(1, 4), (std::vector<double>{-0x1.39dcp-43, 0x1.a084p-43, 0x1.8e4p-43, -0x1.ad6p-43}));
	const std::vector<double> two = stream(2, 2);
	EXPECT_EQ(two[0], 0x1.07bcp-43);
	EXPECT_EQ(two[1], 0x1.123p-44);
}

// A call uses whole steps and drops the lanes it leaves.
TEST(CDenormalNoise, CallsDropTheRestOfTheirLastStep)
{
	// Five samples take two steps, values 0 to 7, and drop 5 to 7, so the second call starts at
	// value 8. Its three samples use up the step that ends at 11.
	const std::vector<double> whole = stream(7, 12);
	CDenormalNoise noise;
	noise.seedWith(7);
	double first[5];
	double second[3];
	zem::fillAntiDenormalNoise(noise, first, 5);
	zem::fillAntiDenormalNoise(noise, second, 3);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(first[i], whole[static_cast<std::size_t>(i)]) << i;
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(second[i], whole[static_cast<std::size_t>(8 + i)]) << i;
	// A call of nothing takes no step.
	zem::fillAntiDenormalNoise(noise, second, 0);
	double next[4];
	zem::fillAntiDenormalNoise(noise, next, 4);
	// The empty call left the generator alone, so this one starts at value 12; a step taken there
	// would move it to 16.
	EXPECT_EQ(next[0], stream(7, 16)[12]);
}

TEST(CDenormalNoise, ValuesLieOnTheGridInsideTheRange)
{
	const std::vector<double> values = stream(3, 100000);
	double low = 1.0;
	double high = -1.0;
	for (double v : values)
	{
		// Undoes the scaling: a value is lane * 2^-57 - 2^-42 with a whole lane from 0 to 65535.
		// Lane 0 gives -2^-42 and lane 32768 gives 0.
		const double lane = (v + 0x1p-42) * 0x1p57;
		ASSERT_EQ(lane, std::floor(lane)) << v;
		ASSERT_GE(lane, 0.0);
		ASSERT_LE(lane, 65535.0);
		low = std::min(low, v);
		high = std::max(high, v);
	}
	EXPECT_GE(low, -0x1p-42);
	EXPECT_LE(high, 0x1p-42 - 0x1p-57);
	// Uniform over 65536 steps: 100000 draws reach close to both ends.
	EXPECT_LT(low, -0x1p-42 * 0.999);
	EXPECT_GT(high, 0x1p-42 * 0.999);
}

// The input is added to the lane before the offset, in place or not, doubles or floats.
TEST(CDenormalNoise, AddingKeepsTheOrderOfAdditions)
{
	const std::vector<double> lanes = stream(11, 9);
	std::vector<double> input = {1.0, -0.5, 1e-30, 0.0, 3.25, -1e-13, 0.1, 7.0, -2.0};
	std::vector<float> floats(input.begin(), input.end());
	std::vector<double> expected(input.size());
	// Adding 2^-42 recovers the bare lane. The order matters because doubles near 1.0 are 2^-52
	// apart, coarser than the 2^-57 grid, so another grouping could round differently.
	for (std::size_t i = 0; i < input.size(); ++i)
		expected[i] = ((lanes[i] + 0x1p-42) + input[i]) + -0x1p-42;

	CDenormalNoise noise;
	noise.seedWith(11);
	std::vector<double> out(input.size());
	zem::addAntiDenormalNoise(noise, input.data(), out.data(), 9);
	EXPECT_EQ(out, expected);

	// Seeding again before each variant replays the same nine lanes.
	noise.seedWith(11);
	std::vector<double> inPlace = input;
	zem::addAntiDenormalNoise(noise, inPlace.data(), inPlace.data(), 9);
	EXPECT_EQ(inPlace, expected);

	noise.seedWith(11);
	zem::addAntiDenormalNoiseFloat(noise, floats.data(), out.data(), 9);
	for (std::size_t i = 0; i < input.size(); ++i)
		EXPECT_EQ(out[i], ((lanes[i] + 0x1p-42) + double(floats[i])) + -0x1p-42) << i;
}

TEST(CDenormalNoise, SeedsTakeTheSharedCounterInTurn)
{
	CDenormalNoise a;
	CDenormalNoise b;
	// Expectations are relative to this reading, as earlier tests may have moved the counter. a
	// gets before + 1 and b gets before + 2, provided no other thread draws in between.
	const std::uint64_t before = CDenormalNoise::lastCounterValue();
	a.seed();
	b.seed();
	EXPECT_EQ(CDenormalNoise::lastCounterValue(), before + 2);
	CDenormalNoise expectedA;
	expectedA.seedWith(before + 1);
	EXPECT_EQ(a.x, expectedA.x);
	EXPECT_EQ(a.w, expectedA.w);
	EXPECT_EQ(a.a, expectedA.a);
	double first[8];
	double second[8];
	zem::fillAntiDenormalNoise(a, first, 8);
	zem::fillAntiDenormalNoise(b, second, 8);
	EXPECT_FALSE(std::equal(first, first + 8, second));
}

// No lock: threads seeding at once still receive distinct counter values.
ZEM_THREAD_TEST(CDenormalNoise, ConcurrentSeedsGetDistinctValues)
{
	constexpr int kThreads = 4;
	constexpr int kEach = 2000;
	// Sized before the threads start, and each thread appends only to its own vector, so
	// collecting the results needs no lock.
	std::vector<std::vector<std::uint64_t>> taken(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&taken, t] {
			for (int i = 0; i < kEach; ++i)
				taken[static_cast<std::size_t>(t)].push_back(CDenormalNoise::takeCounterValue());
		});
	for (std::thread& thread : threads)
		thread.join();
	std::set<std::uint64_t> all;
	for (const auto& values : taken)
		all.insert(values.begin(), values.end());
	// A value handed out twice would collapse in the set and leave fewer than 4 * 2000 = 8000
	// entries.
	EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
}

} // namespace
} // namespace ZEM_UNITY_ID
