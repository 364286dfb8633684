/*
 * Times one pair of allocate and free calls on the memory allocator, for blocks of 16 and 4080
 * bytes.
 */
#include "Core/CZemMemAllocator.h"

#include <benchmark/benchmark.h>

static void BM_PooledAllocateFree(benchmark::State& state)
{
	const auto size = static_cast<std::size_t>(state.range(0));
	for (auto _ : state)
	{
		void* block = zem::CZemMemAllocator::allocate(size);
		benchmark::DoNotOptimize(block);
		zem::CZemMemAllocator::free(block);
	}
}
BENCHMARK(BM_PooledAllocateFree)->Arg(16)->Arg(4080);
