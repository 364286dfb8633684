/*
 * Measures one steady-state round of the viz exchange: the hub's timer call followed by the
 * delivery of one prebuilt data body. Listeners, stream names and body are set up before the loop,
 * so encoding the packets is not timed.
 */
#include "support/VizExchangeFixture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// One tick (timeouts, request rate, one request) and one "viz-data" of 40 meter packets over
// 10 streams, each with its listener.
void BM_VizExchangeTickAndData(benchmark::State& state)
{
	zem_test::CVizExchangeTree tree(zem_test::CHubAttrs{{"fps", "40"}, {"inactive-timeout", "1.0"}});
	std::vector<zem_test::CRecordingVizListener> views(10);
	std::vector<std::string> names;
	for (int i = 0; i < 10; ++i)
		names.push_back("plugin.modMain.meter" + std::to_string(i));
	// The hub is given plain addresses, so the vector of listeners must not be resized after this.
	for (int i = 0; i < 10; ++i)
		tree.hub->addListener(&views[static_cast<std::size_t>(i)], CString(names[static_cast<std::size_t>(i)].c_str()), -1, -1, -1);
	zem_test::CVizBodyWriter writer(1.0);
	for (int i = 0; i < 10; ++i)
		writer.record(names[static_cast<std::size_t>(i)].c_str(), {0.91, 0.93, 0.95, 0.97});
	const std::vector<std::uint8_t> body = writer.end();
	for (auto _ : state)
	{
		// 1e9 / 40 = 25'000'000, so each iteration moves the clock by one frame period at the 40
		// fps set above.
		tree.clock.now += 25'000'000;
		CErrorChain::release(tree.hub->onTimer());
		CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
		CErrorChain::release(tree.hub->onVizData(reader));
		if (tree.connector->messages.size() > 4096)
			tree.connector->messages.clear();
		for (auto& view : views)
			view.received.clear();
	}
}

} // namespace

BENCHMARK(BM_VizExchangeTickAndData);

} // namespace
} // namespace ZEM_UNITY_ID
