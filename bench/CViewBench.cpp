// Painting the first-look view tree, moving views in the sector map and hit testing.
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/FirstLookTree.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// The whole 1196 × 592 frame (25 sectors) on the calling thread plus range(0) - 1 workers
// (goals: 8 ms on one thread, 4.5 ms on two).
void BM_FirstLookFullFrame(benchmark::State& state)
{
	zem_test::CFirstLookTree tree;
	if (!tree.error.empty())
	{
		state.SkipWithError(tree.error.c_str());
		return;
	}
	zem_test::CViewPaintHarness harness(tree.main, static_cast<int>(state.range(0)) - 1);
	harness.openWindow(zem_test::CFirstLookTree::kWidth, zem_test::CFirstLookTree::kHeight,
		zem_test::CFirstLookTree::kScale);
	harness.paint();
	for (auto _ : state)
	{
		harness.invalidateAll();
		benchmark::DoNotOptimize(harness.paint());
	}
}
BENCHMARK(BM_FirstLookFullFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 views in a 1200 × 600 window, registered in the sector map.
struct CManyViews
{
	CManyViews()
	{
		std::string body = "<ui:view name='main'>";
		for (int i = 0; i < 500; ++i)
			body += "<ui:view name='v" + std::to_string(i) + "'/>";
		root = zem_test::loadViewTree("bench/views/many.xml", body + "</ui:view>", error);
		main = zem_test::findIn(root, "main");
		for (int i = 0; i < 500; ++i)
		{
			views.push_back(zem_test::findIn(root, ("main.v" + std::to_string(i)).c_str()));
			zem_test::placeView(views.back(), (i * 37) % 1150, (i * 53) % 560, 40, 30);
		}
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(1200, 600, 1.0);
	}
	~CManyViews()
	{
		harness.reset();
		root->release();
	}
	CManyViews(const CManyViews&) = delete;
	CManyViews& operator=(const CManyViews&) = delete;

	zem_test::CSharedObjectScope shared;
	std::string error;
	zem::CObject* root = nullptr;
	zem::CView* main = nullptr;
	std::vector<zem::CView*> views;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

// Moving 500 views by 7 pixels in the sector map (goal 0.5 ms).
void BM_SectorMapMove500Views(benchmark::State& state)
{
	CManyViews many;
	zem::CSectorMap& map = *many.main->getSectorMap();
	bool forward = true;
	for (auto _ : state)
	{
		for (zem::CView* view : many.views)
		{
			const zem::CAreaRect home = view->viewArea()->clipRect();
			const zem::CAreaRect moved{home.x + 7, home.y, home.width, home.height};
			map.moveView(view, forward ? home : moved, forward ? moved : home);
		}
		forward = !forward;
		map.clearDirty();
	}
}
BENCHMARK(BM_SectorMapMove500Views)->Unit(benchmark::kMicrosecond);

// One hit test among 500 views (goal 2 µs).
void BM_SectorMapHitTest(benchmark::State& state)
{
	CManyViews many;
	const zem::CSectorMap& map = *many.main->getSectorMap();
	int i = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(map.findViewAt(true, true, (i * 131) % 1200 + 0.5, (i * 71) % 600 + 0.5));
		++i;
	}
}
BENCHMARK(BM_SectorMapHitTest);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
