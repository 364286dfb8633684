/*
 * Times one logarithmic frequency ruler at two depths: the bare scale's rebuild, and a full layout
 * pass of the ruler control. The first benchmark fills a scale by hand and needs no window. The
 * second loads the same settings from XML into a window once, before the timed loop, then calls
 * the ruler's layout directly. If that setup yields no ruler, the benchmark is skipped with the
 * error text.
 */
#include "Core/CErrorChain.h"
#include "UI/Controls/CRuler.h"
#include "UI/CViewArea.h"
#include "support/SharedDataScope.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

// The key-filter graph's frequency ruler: 600 px, 20..16000 Hz, logarithmic.
void setUpFrequencyScale(zem::CRulerScale& scale)
{
	// 600 pixels count from 0, so the last position is 599.
	scale.maxPos = 599;
	scale.farPos = 0;
	scale.minValue = 20;
	scale.maxValue = 16000;
	scale.isLog = true;
	scale.labelSize = 20;
	scale.stepSpacing = 32;
	scale.labelFormat = zem::CString("%.0f");
	// The same four rows stand in the XML's ruler-stepping below; change both together, or the two
	// benchmarks measure different rulers.
	const double steps[4][3] = {{0.5, 1, 3}, {1, 3, 6}, {3, 6, 12}, {6, 12, 24}};
	for (const auto& row : steps)
	{
		// Assigning a fresh row first gives its other fields their defaults, since the loop fills
		// only the steps.
		zem::CRulerSteppingRow* added = scale.stepping.add();
		*added = zem::CRulerSteppingRow();
		for (int i = 0; i < 3; ++i)
			added->step[i] = row[i];
	}
}

// A rebuild of the frequency ruler's marks and labels (goal: with its layout pass under 50 µs).
void BM_RulerScaleRebuildLog600(benchmark::State& state)
{
	zem::CRulerScale scale;
	setUpFrequencyScale(scale);
	for (auto _ : state)
	{
		scale.rebuild(false);
		benchmark::DoNotOptimize(scale.labels.count());
	}
}
BENCHMARK(BM_RulerScaleRebuildLog600);

// The frequency ruler below a 600-px ruled view, in a window.
struct CFrequencyRulerWindow
{
	CFrequencyRulerWindow()
	{
		// Each ^ climbs one parent: ^view is the ruler's sibling in row, while ^^^range passes row
		// and main to reach the root's range. Heights 40 and 24 fill the row's 64.
		const std::string body = "<ui:view name='main'><ui:view name='row' placement='top' width='600' height='64'>"
			"<ui:view name='view' placement='top' width='100%' height='40'/>"
			"<ui:ruler name='ruler' placement='bottom' width='100%' height='24' ruled-view='^view' min-max='^^^range'"
			" label-area-path='.label-area' ruler-size='24' label-size='20' label-format='%.0f' hairline-lengths='4 5 6 8'"
			" is-show-hairlines='true' is-show-labels='true' is-hide-overlapping-labels='true'"
			" font-name='shared::font.micro-sm' color='RulerLabel' label-shift='8'"
			" ruler-stepping='0.5/1/3 1/3/6 3/6/12 6/12/24'>"
			"<ui:ruler-area name='label-area' placement='window-overlay' width='compact' height='compact'"
			" color='RulerLabel' text-color='Text'/></ui:ruler></ui:view></ui:view>"
			"<ui:min-max name='range' min='20' max='16000' is-log='true' scale-power='1'/>";
		root = zem_test::loadViewTree("bench/ruler/frequency.xml", body, error);
		// Leaves harness and ruler null; a root that loaded with an error is still released by the
		// destructor.
		if (root == nullptr || !error.empty())
			return;
		zem::CView* main = zem_test::findIn(root, "main");
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(700, 200, 1.0);
		for (int i = 0; i < 4; ++i)
			harness->layout();
		ruler = zem_test::findIn<zem::CRuler>(root, "main.row.ruler");
	}
	~CFrequencyRulerWindow()
	{
		// The harness was given a view inside root's tree, so it goes before the tree is released.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CFrequencyRulerWindow(const CFrequencyRulerWindow&) = delete;
	CFrequencyRulerWindow& operator=(const CFrequencyRulerWindow&) = delete;

	zem_test::CSharedDataScope sharedData;
	zem_test::CSharedObjectScope shared;
	std::string error;
	zem::CObject* root = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	// Borrowed from root's tree, never released here; null means setup failed.
	zem::CRuler* ruler = nullptr;
};

// The ruler's whole layout pass (rebuild, hairline points, captions measured and placed); the
// counter "captions" counts captions created by the timed passes, which reuse them: 0.
void BM_RulerLayoutPassLog600(benchmark::State& state)
{
	CFrequencyRulerWindow window;
	if (window.ruler == nullptr)
	{
		state.SkipWithError(("no ruler: " + window.error).c_str());
		return;
	}
	// Taken after the constructor's layouts, so captions they created are subtracted.
	const std::int32_t before = window.ruler->captionsCreated;
	for (auto _ : state)
	{
		zem::CErrorChain::logAndRelease(window.ruler->layoutRuler());
		benchmark::DoNotOptimize(window.ruler->scale.labels.count());
	}
	state.counters["captions"] = window.ruler->captionsCreated - before;
}
BENCHMARK(BM_RulerLayoutPassLog600);

} // namespace
} // namespace ZEM_UNITY_ID
