/*
 * Times insertion with erasure, and lookup, on a tree map with int keys. Both benchmarks visit the
 * keys 0 to count - 1 in a pseudo-random order prepared before timing starts.
 */
#include "Core/CTreeMap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

std::vector<int> shuffledKeys(int count)
{
	std::vector<int> keys(count);
	// The fixed seed gives the same key order on each run, which keeps results comparable.
	std::uint32_t state = 12345;
	for (int i = 0; i < count; ++i)
		keys[i] = i;
	// With 64 keys the first step swaps slot 63 with one of slots 0 to 63.
	for (int i = count - 1; i > 0; --i)
	{
		state = state * 1664525u + 1013904223u;
		std::swap(keys[i], keys[state % (i + 1)]);
	}
	return keys;
}

} // namespace

static void BM_CTreeMapInsertErase(benchmark::State& state)
{
	const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
	for (auto _ : state)
	{
		zem::CTreeMap<int, int> map;
		for (int key : keys)
			map.findOrInsert(key)->value = key;
		for (int key : keys)
			map.erase(key);
	}
	// One item is a key's insertion plus its erasure.
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_CTreeMapInsertErase)->Arg(64)->Arg(10000);

static void BM_CTreeMapFind(benchmark::State& state)
{
	const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
	zem::CTreeMap<int, int> map;
	for (int key : keys)
		map.findOrInsert(key);
	// Every lookup hits, since all keys were inserted above.
	for (auto _ : state)
		for (int key : keys)
			benchmark::DoNotOptimize(map.find(key));
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_CTreeMapFind)->Arg(64)->Arg(10000);

} // namespace
} // namespace ZEM_UNITY_ID
