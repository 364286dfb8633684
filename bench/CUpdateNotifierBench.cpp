#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

class CCountingListener : public zem::CUpdateListener
{
public:
	void onUpdate(const zem::CUpdateInfo*) override { ++calls; }
	long calls = 0;
};

} // namespace

// One notify reaching `range` listeners of its key, with as many on another key.
static void BM_CUpdateNotifierNotify(benchmark::State& state)
{
	const auto count = static_cast<std::size_t>(state.range(0));
	zem::CUpdateNotifier notifier;
	std::vector<CCountingListener> listeners(2 * count);
	for (std::size_t i = 0; i < listeners.size(); ++i)
		listeners[i].setNotifier(&notifier, reinterpret_cast<const void*>(i % 2));
	zem::CUpdateInfo info{nullptr, 1};
	for (auto _ : state)
		notifier.notify(&info);
	benchmark::DoNotOptimize(listeners[1].calls);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CUpdateNotifierNotify)->Arg(1)->Arg(16);

// Attach and detach: two liveness checks, each locking one stripe.
static void BM_CUpdateListenerAttachDetach(benchmark::State& state)
{
	zem::CUpdateNotifier notifier;
	CCountingListener listener;
	for (auto _ : state)
	{
		listener.setNotifier(&notifier, reinterpret_cast<const void*>(1));
		listener.setNotifier(nullptr);
	}
}
BENCHMARK(BM_CUpdateListenerAttachDetach);

} // namespace
} // namespace ZEM_UNITY_ID
