#include "Core/CErrorChain.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CGraph.h"
#include "support/GraphTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

// 32 peaking bands shown at once with their summary: 33 curves over a 500-unit plot at scale 2
// (1000 columns), colorized, as the busiest key-filter graph draws.
struct CBusyGraph
{
	static zem_test::CBandValues bands()
	{
		zem_test::CBandValues made;
		made.types.assign(32, 1.0);
		made.freqs.clear();
		made.gains.clear();
		made.bws.assign(32, 1.0);
		for (int i = 0; i < 32; ++i)
		{
			made.freqs.push_back(25.0 * std::pow(600.0, i / 31.0));
			made.gains.push_back(i % 2 == 0 ? 6.0 : -6.0);
		}
		return made;
	}

	CBusyGraph()
		: tree(zem_test::plotXml(zem_test::surfaceXml() + zem_test::graphXml("is-show-all-graphs='true'"), 500, 200), bands())
	{
		tree.surface->isColorized = true;
		for (int i = 0; i < 32; ++i)
			tree.surface->hues.push_back(i / 32.0);
		tree.open(560, 240, 2.0);
		zem::CLinearBitmap window;
		tree.paint(window);
	}

	zem_test::CGraphTree tree;
};

// A rebuild of every curve from the response's cached levels, its pixel operations and the
// paint of the window (goal: under 4 ms).
void BM_GraphRebuildAndDraw33x1000(benchmark::State& state)
{
	CBusyGraph busy;
	zem::CGraph& graph = *busy.tree.graph;
	for (auto _ : state)
	{
		zem::CErrorChain::release(graph.runEvent(zem::CString("filter-response-change")));
		busy.tree.harness->invalidateAll();
		benchmark::DoNotOptimize(busy.tree.harness->paint());
	}
	state.counters["curves"] = graph.getCurves().count();
}
BENCHMARK(BM_GraphRebuildAndDraw33x1000)->Unit(benchmark::kMicrosecond);

// One fade step: the pixel operations are prepared again, the curves are not rebuilt.
void BM_GraphFadeStepPrepare33x1000(benchmark::State& state)
{
	CBusyGraph busy;
	zem::CGraph& graph = *busy.tree.graph;
	for (auto _ : state)
		benchmark::DoNotOptimize(graph.prepareDraw());
	state.counters["ops"] = graph.getPixelOps().count();
}
BENCHMARK(BM_GraphFadeStepPrepare33x1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
