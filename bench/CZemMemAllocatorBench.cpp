/*
 * Compares the pooled allocator with malloc under identical loads. Each load is a template over a
 * heap type with static allocate and free, so the same loop runs on both without virtual calls.
 */
#include "Core/CZemMemAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

struct Pooled
{
	static void* allocate(std::size_t size) { return zem::CZemMemAllocator::allocate(size); }
	static void free(void* block) { zem::CZemMemAllocator::free(block); }
};

struct System
{
	static void* allocate(std::size_t size) { return std::malloc(size); }
	static void free(void* block) { std::free(block); }
};

// One block allocated and freed at once: the pure fast path.
template <typename Heap>
void allocateFree(benchmark::State& state)
{
	const auto size = static_cast<std::size_t>(state.range(0));
	for (auto _ : state)
	{
		void* block = Heap::allocate(size);
		// Letting the pointer escape keeps the compiler from removing the malloc and free pair
		// altogether.
		benchmark::DoNotOptimize(block);
		Heap::free(block);
	}
	state.SetItemsProcessed(state.iterations());
}

// A batch of live blocks of mixed sizes from 16 to 4080 bytes, freed in allocation order.
template <typename Heap>
void mixedBatch(benchmark::State& state)
{
	constexpr std::size_t kBatch = 256;
	std::vector<std::size_t> sizes(kBatch);
	unsigned seed = 12345;
	for (std::size_t& size : sizes)
	{
		// The fixed seed gives both heaps and every thread the same sizes. The shift drops the
		// generator's low bits, which repeat quickly: the first seed, 3554416254, gives 16 +
		// 13884438 % 4065 = 2479 bytes.
		seed = seed * 1103515245u + 12345u;
		size = 16 + (seed >> 8) % (4080 - 16 + 1);
	}
	// Local to the call, so each thread frees only blocks it allocated itself.
	std::vector<void*> blocks(kBatch);
	for (auto _ : state)
	{
		for (std::size_t i = 0; i < kBatch; ++i)
			blocks[i] = Heap::allocate(sizes[i]);
		benchmark::ClobberMemory();
		for (void* block : blocks)
			Heap::free(block);
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

// The sizes are 16, 64, 256, 1024 and 4080 bytes, each with 1, 2 and 4 threads.
BENCHMARK(allocateFree<Pooled>)->Name("PooledAllocateFree")->RangeMultiplier(4)->Range(16, 4080)->ThreadRange(1, 4);
BENCHMARK(allocateFree<System>)->Name("MallocFree")->RangeMultiplier(4)->Range(16, 4080)->ThreadRange(1, 4);
BENCHMARK(mixedBatch<Pooled>)->Name("PooledMixedBatch")->ThreadRange(1, 4);
BENCHMARK(mixedBatch<System>)->Name("MallocMixedBatch")->ThreadRange(1, 4);

} // namespace
} // namespace ZEM_UNITY_ID
