// Repainting the editor's knobs: eleven knobs of the main knob's image set at scale 2.
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CKnob.h"
#include "support/FrameTestTree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

constexpr double kScale = 2.0;
constexpr int kKnobs = 11;

// Eleven knobs side by side in rows of six, each 74 × 74 points, drawn from "shared::is.knob4"
// (their values stay at the start of the range: no parameter below them).
// A window of its own loads its own image sets: until its first paint no scaled copy and no
// prepared image exists (the cold case).
struct CKnobWindow
{
	explicit CKnobWindow(bool painted = true)
		: window(knobsXml(), 598, 296, kScale, &zem_test::addEditorArt)
	{
		if (!window.error.empty())
			return;
		for (int i = 0; i < kKnobs; ++i)
			zem_test::placeView(window.view(("k" + std::to_string(i)).c_str()), (4 + (i % 6) * 96) * kScale,
				(20 + (i / 6) * 100) * kScale, 74 * kScale, 74 * kScale);
		window.settle();
		if (!painted)
			return;
		window.harness->invalidateAll();
		window.harness->paint();
	}
	static std::string knobsXml()
	{
		std::string xml;
		for (int i = 0; i < kKnobs; ++i)
			xml += "<ui:knob name='k" + std::to_string(i) +
				"' image-set='shared::is.knob4' color='Panel' center-x='0.5' center-y='0.4527027027027027'"
				" inner-radius='0.27' outer-radius='0.44' zone-start='0.89' zone-end='0.60'>"
				"<ui:ui-param-controller name='ui-param-controller'/></ui:knob>";
		return xml;
	}

	zem_test::CFrameTestWindow window;
};

// The first paint of a new window: every layer's copy at scale 2 made, prepared and drawn.
// Building and releasing the window are not timed.
void BM_KnobsRepaintCold(benchmark::State& state)
{
	for (auto _ : state)
	{
		state.PauseTiming();
		auto knobs = std::make_unique<CKnobWindow>(false);
		if (!knobs->window.error.empty())
		{
			state.SkipWithError(knobs->window.error.c_str());
			break;
		}
		knobs->window.harness->invalidateAll();
		const CWindowSharedData* shared = knobs->window.view("k0")->getSharedData();
		const std::int64_t before = shared->preparedCopyCount();
		state.ResumeTiming();
		benchmark::DoNotOptimize(knobs->window.harness->paint());
		state.PauseTiming();
		state.counters["copies"] = static_cast<double>(shared->preparedCopyCount() - before);
		knobs.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_KnobsRepaintCold)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every knob prepared and drawn again with the prepared images in the window's cache.
void BM_KnobsRepaintWarm(benchmark::State& state)
{
	CKnobWindow knobs;
	if (!knobs.window.error.empty())
	{
		state.SkipWithError(knobs.window.error.c_str());
		return;
	}
	for (auto _ : state)
	{
		knobs.window.harness->invalidateAll();
		benchmark::DoNotOptimize(knobs.window.harness->paint());
	}
}
BENCHMARK(BM_KnobsRepaintWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One knob invalidated as a value change does, then its prepare pass and its draw (goal: under
// 0.2 ms warm).
void BM_KnobOneRepaintWarm(benchmark::State& state)
{
	CKnobWindow knobs;
	if (!knobs.window.error.empty())
	{
		state.SkipWithError(knobs.window.error.c_str());
		return;
	}
	auto* knob = knobs.window.view<CKnob>("k0");
	for (auto _ : state)
	{
		knob->invalidate();
		benchmark::DoNotOptimize(knobs.window.harness->paint());
	}
}
BENCHMARK(BM_KnobOneRepaintWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID
