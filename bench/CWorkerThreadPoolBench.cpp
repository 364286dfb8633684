#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

class CEmptyJob : public zem::CWorkerThread
{
public:
	zem::CErrorChain* run() override { return nullptr; }
};

} // namespace

// A pool built, started, waited for and released with parked threads: the fixed cost a user
// pays per parallel section.
static void BM_CWorkerThreadPoolRoundTrip(benchmark::State& state)
{
	const int jobs = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		zem::CWorkerThreadPool pool;
		for (int i = 0; i < jobs; ++i)
			zem::CErrorChain::release(pool.addThread(zem::zemNew<CEmptyJob>()));
		for (int i = 0; i < pool.threadCount(); ++i)
			pool.thread(i)->startJob();
		zem::CErrorChain::release(pool.waitAll(true));
	}
	zem::CWorkerThreadPool::shutdown();
}
BENCHMARK(BM_CWorkerThreadPoolRoundTrip)->Arg(1)->Arg(4)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID
