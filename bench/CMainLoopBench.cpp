/*
 * Times a main loop that posts a batch of callbacks and then runs them on the same thread, at
 * batch sizes 1 and 64.
 */
#include "Platform/CMainLoop.h"

#include "Core/CErrorChain.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Counts its calls through context, which must point to a live std::uint64_t.
zem::CErrorChain* countRun(void* context, std::uint64_t)
{
	++*static_cast<std::uint64_t*>(context);
	return nullptr;
}

} // namespace

// Posting and running a batch on one thread: the queue's cost without contention.
static void BM_CMainLoopPostAndProcess(benchmark::State& state)
{
	const int batch = static_cast<int>(state.range(0));
	zem::CMainLoop loop;
	if (zem::CErrorChain* error = loop.init())
	{
		zem::CErrorChain::release(error);
		state.SkipWithError("no descriptors");
		return;
	}
	std::uint64_t runs = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < batch; ++i)
			zem::CErrorChain::release(loop.post(&countRun, &runs, 0));
		benchmark::DoNotOptimize(loop.processReady());
	}
	// Counts callbacks that ran, not those posted, so a failed post does not raise the rate.
	state.SetItemsProcessed(static_cast<std::int64_t>(runs));
}
BENCHMARK(BM_CMainLoopPostAndProcess)->Arg(1)->Arg(64);

} // namespace
} // namespace ZEM_UNITY_ID
