#include "Core/CZemMemAllocator.h"
#include "UI/CLayoutGraph.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CLayoutGraph;
using zem::CViewArea;

namespace {

// A root with `count` children in rows of ten, each with the size programs a typical control
// installs: compact width over its content and inner borders, fixed height, outer borders.
class CAreaForest
{
public:
	explicit CAreaForest(int count, bool drained = true) : m_root(zem::zemNew<CViewArea>(&m_handler, nullptr, false))
	{
		m_root->setScales(2, 2);
		CViewArea* row = nullptr;
		for (int n = 0; n < count; ++n)
		{
			if (n % 10 == 0)
			{
				row = add(m_root);
				row->setPlacement(CViewArea::PlacementTop);
				row->setWidthBalanced();
				row->setHeightCompact();
				continue;
			}
			CViewArea* control = add(row);
			control->setPlacement(CViewArea::PlacementLeft);
			control->setInnerBorderLeft(3);
			control->setInnerBorderRight(3);
			control->setOuterBorderLeft(2);
			control->setCompactWidth(40 + n % 7);
			control->setWidthCompact();
			control->setHeight(24);
		}
		m_root->setWidth(1600);
		m_root->setHeight(1000);
		if (drained)
			drain();
	}
	~CAreaForest()
	{
		for (auto it = m_areas.rbegin(); it != m_areas.rend(); ++it)
			zem::zemDelete(*it);
		zem::zemDelete(m_root);
	}
	CAreaForest(const CAreaForest&) = delete;
	CAreaForest& operator=(const CAreaForest&) = delete;

	CViewArea* root() const { return m_root; }
	// Empties the queues as the layout driver would.
	void drain() const
	{
		CLayoutGraph& graph = *m_root->graph();
		CLayoutGraph::releaseQueue(graph.takeLayoutQueue());
		CLayoutGraph::releaseQueue(graph.takeAreaUpdateQueue());
		CLayoutGraph::releaseQueue(graph.takeCompactSizeQueue());
	}

private:
	CViewArea* add(CViewArea* parent)
	{
		m_areas.push_back(zem::zemNew<CViewArea>(&m_handler, parent, false));
		return m_areas.back();
	}

	// One handler for all: the base does nothing unless debugging, as a view's cheapest update.
	zem::CViewAreaUpdateHandler m_handler;
	CViewArea* m_root;
	std::vector<CViewArea*> m_areas;
};

} // namespace

// Goal: 1,000 areas with their size programs in 10 ms or less.
static void BM_CViewAreaBuild1000(benchmark::State& state)
{
	for (auto _ : state)
	{
		auto* forest = new CAreaForest(1000);
		benchmark::DoNotOptimize(forest->root());
		state.PauseTiming();
		delete forest;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_CViewAreaBuild1000)->Unit(benchmark::kMillisecond);

// Goal: a scale change through 1,000 areas in 5 ms or less.
static void BM_CViewAreaScaleChange1000(benchmark::State& state)
{
	CAreaForest forest(1000);
	double scale = 1;
	for (auto _ : state)
	{
		scale = scale == 1 ? 2 : 1;
		forest.root()->setScales(scale, scale);
		state.PauseTiming();
		forest.drain();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_CViewAreaScaleChange1000)->Unit(benchmark::kMicrosecond);

// Goal: 100 ns or less for a value that does not change.
static void BM_CLayoutGraphUnchangedSetValue(benchmark::State& state)
{
	CAreaForest forest(100);
	CLayoutGraph& graph = *forest.root()->graph();
	const int id = forest.root()->pixelScaleNode();
	for (auto _ : state)
		graph.setValue(id, 2.0);
}
BENCHMARK(BM_CLayoutGraphUnchangedSetValue);

// Goal: the first update of a 1,000-area tree (layout passes and area updates) in 10 ms or less.
static void BM_CViewAreaFirstUpdate1000(benchmark::State& state)
{
	for (auto _ : state)
	{
		state.PauseTiming();
		auto* forest = new CAreaForest(1000, false);
		state.ResumeTiming();
		benchmark::DoNotOptimize(forest->root()->update());
		state.PauseTiming();
		delete forest;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_CViewAreaFirstUpdate1000)->Unit(benchmark::kMillisecond);

// Goal: the area updates after a window resize of a laid-out 1,000-area tree in 3 ms or less.
static void BM_CViewAreaResizeUpdate1000(benchmark::State& state)
{
	CAreaForest forest(1000, false);
	benchmark::DoNotOptimize(forest.root()->update());
	double width = 1600;
	for (auto _ : state)
	{
		width = width == 1600 ? 1400 : 1600;
		forest.root()->setWidth(width);
		benchmark::DoNotOptimize(forest.root()->update());
		state.PauseTiming();
		forest.drain();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_CViewAreaResizeUpdate1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
