// The window renderer's paint of the first-look view tree (598 × 296 points): a full repaint at
// view scale 1 (0.18 MP) and 2 (0.71 MP) split into its phases, one animating meter place, and
// the first paint after a scale change against the next one.
#include "Core/CAttrMap.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/CPresentView.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "support/FirstLookTree.h"
#include "support/PaletteColors.h"
#include "support/TestViews.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point& start)
{
	const Clock::time_point now = Clock::now();
	const double ms = std::chrono::duration<double, std::milli>(now - start).count();
	start = now;
	return ms;
}

// The renderer's own steps of one paint, timed apart: layout and the repaint queue with the
// collection of the draw lists, image preparation, the sectors, the copy to the window.
struct CPhaseTimes
{
	double collect = 0.0;
	double prepare = 0.0;
	double sectors = 0.0;
	double present = 0.0;
};

void paintPhases(zem::CView& root, zem_test::CViewPaintHarness& harness, zem::CPresentView& screen, int extra,
	CPhaseTimes& times)
{
	zem::CWindowRenderer& renderer = harness.renderer();
	zem::CSectorMap& map = *root.getSectorMap();
	Clock::time_point t = Clock::now();
	harness.layout();
	++renderer.paintCount;
	map.renderQueue.clear();
	map.paintArea = 0;
	map.paintDraws = 0;
	for (auto* node = map.dirtySectors.first(); node != nullptr; node = map.dirtySectors.next(node))
		if (zem::CSector* sector = map.sectorOfKey(node->key))
		{
			renderer.collectSectorViews(*sector);
			if (!sector->renderList.isEmpty())
				map.renderQueue.add(sector);
		}
	map.clearDirty();
	times.collect += millisecondsSince(t);
	root.getSharedData()->prepareImages(extra);
	times.prepare += millisecondsSince(t);
	// The given threads are used whatever the cost says, to measure them.
	renderer.renderQueuedSectors(extra);
	times.sectors += millisecondsSince(t);
	const zem::CIntRect all = map.windowRect;
	for (zem::CSector* sector : map.sectors)
		sector->dc->blitToView(&screen, all);
	times.present += millisecondsSince(t);
}

void reportPhases(benchmark::State& state, const CPhaseTimes& times)
{
	const auto average = benchmark::Counter::kAvgIterations;
	state.counters["collect_ms"] = benchmark::Counter(times.collect, average);
	state.counters["prepare_ms"] = benchmark::Counter(times.prepare, average);
	state.counters["sectors_ms"] = benchmark::Counter(times.sectors, average);
	state.counters["present_ms"] = benchmark::Counter(times.present, average);
}

// range(0): view scale; range(1): render threads besides the calling one.
void BM_WindowRendererFullRepaint(benchmark::State& state)
{
	zem_test::CFirstLookTree tree;
	if (!tree.error.empty())
	{
		state.SkipWithError(tree.error.c_str());
		return;
	}
	const double scale = static_cast<double>(state.range(0));
	const int extra = static_cast<int>(state.range(1));
	zem_test::CViewPaintHarness harness(tree.main, extra);
	harness.openWindow(zem_test::CFirstLookTree::kWidth, zem_test::CFirstLookTree::kHeight, scale);
	zem::CPresentView screen(static_cast<int>(zem_test::CFirstLookTree::kWidth * scale),
		static_cast<int>(zem_test::CFirstLookTree::kHeight * scale));
	CPhaseTimes warm;
	paintPhases(*tree.main, harness, screen, extra, warm);
	const zem::CSectorMap& map = *tree.main->getSectorMap();
	CPhaseTimes times;
	for (auto _ : state)
	{
		harness.invalidateAll();
		paintPhases(*tree.main, harness, screen, extra, times);
	}
	reportPhases(state, times);
	// What the paint itself would choose on this machine's processors for this work.
	state.counters["jobs_by_cost"] = zem::CWindowRenderer::renderJobCount(extra, map.paintArea, map.paintDraws);
	state.counters["megapixels"] = map.windowRect.width * map.windowRect.height * 1e-6;
}
BENCHMARK(BM_WindowRendererFullRepaint)
	->ArgsProduct({{1, 2}, {0, 1, 2, 8}})
	->ArgNames({"scale", "extra"})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

// A level meter's place in a framed window at view scale 2: every frame the dynamic meter
// changes and only its sectors are drawn, from their background caches.
void BM_WindowRendererAnimatingMeter(benchmark::State& state)
{
	zem_test::CSharedObjectScope shared;
	zem_test::registerTestViews();
	std::string error;
	zem::CObject* root = zem_test::loadViewTree("bench/renderer/meter.xml",
		"<ui:view name='main'><test:fill-view name='back' color='Back'/><test:fill-view name='panel' color='Panel'/>"
		"<test:fill-view name='meter' color='Meter' is-dynamic='1'/><test:fill-view name='ruler' color='Panel'/></ui:view>",
		error);
	if (!error.empty())
	{
		state.SkipWithError(error.c_str());
		return;
	}
	zem::CView* main = zem_test::findIn(root, "main");
	zem::CDynamicPalette& palette = *zem_test::paletteOf(root);
	zem_test::setLinearPaletteColor(palette, "Back", 30, 30, 30);
	zem_test::setLinearPaletteColor(palette, "Panel", 50, 50, 50);
	zem_test::setLinearPaletteColor(palette, "Meter", 60, 180, 70);
	{
		zem_test::CViewPaintHarness harness(main, 0);
		harness.openWindow(598, 296, 2.0);
		// Logical units: the areas scale them by 2.
		zem_test::placeView(zem_test::findIn(root, "main.back"), 0, 0, 598, 296);
		zem_test::placeView(zem_test::findIn(root, "main.panel"), 430, 60, 160, 210);
		zem_test::placeView(zem_test::findIn(root, "main.meter"), 442, 102, 14, 162);
		zem_test::placeView(zem_test::findIn(root, "main.ruler"), 458, 102, 24, 162);
		zem::CPresentView screen(1196, 592);
		CPhaseTimes times;
		harness.invalidateAll();
		paintPhases(*main, harness, screen, 0, times);
		zem::CView* meter = zem_test::findIn(root, "main.meter");
		times = {};
		for (auto _ : state)
		{
			meter->invalidate();
			paintPhases(*main, harness, screen, 0, times);
		}
		reportPhases(state, times);
	}
	root->release();
}
BENCHMARK(BM_WindowRendererAnimatingMeter)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first paint after the view scale changed (the sector grid and every view's area are new,
// image copies are made at the new scale) against the next full repaint at that scale.
void BM_WindowRendererScaleChange(benchmark::State& state)
{
	zem_test::CFirstLookTree tree;
	if (!tree.error.empty())
	{
		state.SkipWithError(tree.error.c_str());
		return;
	}
	zem_test::CViewPaintHarness harness(tree.main, 0);
	double first = 0.0;
	double next = 0.0;
	int scale = 1;
	harness.openWindow(zem_test::CFirstLookTree::kWidth, zem_test::CFirstLookTree::kHeight, scale);
	harness.paint();
	for (auto _ : state)
	{
		scale = 3 - scale;
		Clock::time_point t = Clock::now();
		harness.openWindow(zem_test::CFirstLookTree::kWidth, zem_test::CFirstLookTree::kHeight, scale);
		harness.paint();
		first += millisecondsSince(t);
		harness.invalidateAll();
		harness.paint();
		next += millisecondsSince(t);
	}
	state.counters["first_ms"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
	state.counters["next_ms"] = benchmark::Counter(next, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowRendererScaleChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
