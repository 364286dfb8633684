// The level meter's frame: a steady frame (prepare pass and draw of a lit meter) at scale 1,
// and the rebuild of its strips at scale 2.
#include "UI/Controls/CLevelMeter.h"
#include "support/LevelMeterWindow.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor's meter: 146 points of 4-point lamps, two channels in 14 points.
zem_test::CMeterSpec editorMeter()
{
	zem_test::CMeterSpec spec;
	spec.length = 146;
	return spec;
}

// One meter's steady frame, nothing to rebuild (goal: prepareDraw and draw under 0.1 ms).
void BM_LevelMeterSteadyFrame(benchmark::State& state)
{
	zem_test::CMeterWindow window(editorMeter());
	if (!window.error.empty())
	{
		state.SkipWithError(window.error.c_str());
		return;
	}
	window.listener()->setChannelCount(2);
	window.feed(0.5, 0.1, 0);
	window.feed(0.25, 0.1, 1);
	window.frame();
	for (auto _ : state)
		benchmark::DoNotOptimize(window.frame());
	state.counters["items"] = window.meter->getDrawItemCount();
}
BENCHMARK(BM_LevelMeterSteadyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The zone colours and both strips rendered again at scale 2, as a palette change does (goal:
// under 2 ms).
void BM_LevelMeterStripRebuildScale2(benchmark::State& state)
{
	zem_test::CMeterWindow window(editorMeter(), 2.0);
	if (!window.error.empty())
	{
		state.SkipWithError(window.error.c_str());
		return;
	}
	window.listener()->setChannelCount(2);
	window.feed(0.5, 0.1, 0);
	window.frame();
	for (auto _ : state)
		benchmark::DoNotOptimize(window.meter->updateZoneColors());
	state.counters["lamps"] = window.meter->getLampCount();
}
BENCHMARK(BM_LevelMeterStripRebuildScale2)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID
