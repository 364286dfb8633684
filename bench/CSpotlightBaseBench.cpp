// The window's light and the panels' gradient over the whole main window.
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CSpotlightBase.h"
#include "support/FrameTestTree.h"
#include "support/PaletteColors.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// A full repaint at scale 2 (1196 × 592 pixels) on one thread of a plain face with a gradient
// and a light over all of it, as the editor's panels have them (goal: 6 ms). "tableBuilds"
// counts falloff table builds per repaint: 0, since opacity and brightness stay.
void BM_SpotlightAndGradientFullWindow(benchmark::State& state)
{
	constexpr double kScale = 2.0;
	zem_test::CFrameTestWindow window(
		"<ui:frame-base name='face' image-set='shared::is.frame' color='Panel'>"
		"<ui:gradient-base name='gradient' placement='overlay' width='100%' height='100%' mult-top='0.9' "
		"mult-center='1.0' mult-bottom='1.2' draw-opacity='0.66'/>"
		"<ui:spotlight-base name='light' placement='overlay' width='100%' height='100%' center-x='30%' center-y='20%' "
		"offset-x='-75%' offset-y='-75%' radius='320' brightness='1' color='Light' use-window-size-center='true' "
		"draw-opacity='0.45'/></ui:frame-base>",
		598, 296, kScale);
	if (!window.error.empty())
	{
		state.SkipWithError(window.error.c_str());
		return;
	}
	zem_test::setPaletteColor(*zem_test::paletteOf(window.root), "Light", 255, 248, 216, 0.33);
	auto* light = window.view<CSpotlightBase>("face.light");
	light->lookUpColor();
	zem_test::placeView(window.view("face"), 0, 0, 598 * kScale, 296 * kScale);
	window.settle();
	window.harness->invalidateAll();
	window.harness->paint();
	const int buildsBefore = light->tableBuildCount;
	for (auto _ : state)
	{
		window.harness->invalidateAll();
		benchmark::DoNotOptimize(window.harness->paint());
	}
	state.counters["tableBuilds"] =
		benchmark::Counter(static_cast<double>(light->tableBuildCount - buildsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpotlightAndGradientFullWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID
