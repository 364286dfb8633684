// Repainting the main window's panels: frames, drop shadows, textures and captions.
#include "UI/Controls/CFrame.h"
#include "support/FrameTestTree.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The main window's two panels as the editor lays them out (598 × 296 points): each a frame
// with a shadow below it, a grain texture over it and its title as its caption; eight knob
// captions in one and three meter captions in the other.
std::string panelsXml()
{
	const auto panel = [](const char* name, const char* title, const std::string& body) {
		return std::string("<ui:frame-base name='") + name +
			"' image-set='shared::is.framex1' color='Panel' second-layer-color='Shadow' has-borders='true'"
			" has-center='true' path-caption='.title'>"
			"<ui:shadow name='shadow' placement='overlay' width='100%' height='100%' z-index='-1 ^' unclip-level='1'"
			" spread='L5 T3 R7 B9' image-set='shared::is.shadow' color='Shadow' has-borders='true' draw-opacity='0.5'/>"
			"<ui:picture name='texture' placement='overlay' width='100%' height='100%' spread='-3' crop='0'"
			" image-set='shared::is.texture' color='Panel' is-tiling-x='true' is-tiling-y='true'/>"
			"<ui:caption name='title' font-name='shared::font.base' color='Panel' text-color='/Text'"
			" text-alignment-v='center' title='" +
			title + "'/>" + body + "</ui:frame-base>";
	};
	std::string knobs;
	for (int i = 0; i < 8; ++i)
		knobs += "<ui:caption name='c" + std::to_string(i) +
			"' font-name='shared::font.base' color='Panel' text-color='/Text' text-alignment='center'"
			" text-alignment-v='center' title='Threshold'/>";
	std::string meters;
	for (const char* name : {"In", "GR", "Out"})
		meters += std::string("<ui:caption name='") + name +
			"' font-name='shared::font.base' color='Panel' text-color='/Text' text-alignment='center'"
			" text-alignment-v='center' title='" + name + "'/>";
	return panel("knobs", "Compressor", knobs) + panel("meters", "Levels", meters);
}

// Places the panels and their parts in window pixels at the scale.
void placePanels(zem_test::CFrameTestWindow& window, double s)
{
	zem_test::placeView(window.view("knobs"), 6 * s, 60 * s, 416 * s, 214 * s);
	zem_test::placeView(window.view("meters"), 430 * s, 60 * s, 162 * s, 214 * s);
	zem_test::placeView(window.view("knobs.title"), 168 * s, 0, 80 * s, 18 * s);
	zem_test::placeView(window.view("meters.title"), 56 * s, 0, 50 * s, 18 * s);
	for (int i = 0; i < 8; ++i)
		zem_test::placeView(window.view(("knobs.c" + std::to_string(i)).c_str()), (4 + (i % 4) * 101) * s,
			(100 + (i / 4) * 92) * s, 101 * s, 14 * s);
	int k = 0;
	for (const char* name : {"In", "GR", "Out"})
		zem_test::placeView(window.view((std::string("meters.") + name).c_str()), (6 + 48 * k++) * s, 24 * s, 48 * s, 14 * s);
}

// A full repaint of the panels at scale 2 on one thread, preparing and drawing every view
// (goal: 5 ms, a fifth of a 40-fps frame). "layouts" counts piece layouts per repaint: 0,
// since nothing moved.
void BM_MainWindowPanelsFullRepaint(benchmark::State& state)
{
	constexpr double kScale = 2.0;
	zem_test::CFrameTestWindow window(panelsXml(), 598, 296, kScale, &zem_test::addEditorArt);
	if (!window.error.empty())
	{
		state.SkipWithError(window.error.c_str());
		return;
	}
	placePanels(window, kScale);
	window.settle();
	window.harness->invalidateAll();
	window.harness->paint();
	auto* knobs = window.view<CFrame>("knobs");
	const int layoutsBefore = knobs->layoutCount;
	for (auto _ : state)
	{
		window.harness->invalidateAll();
		benchmark::DoNotOptimize(window.harness->paint());
	}
	state.counters["layouts"] = static_cast<double>(knobs->layoutCount - layoutsBefore);
}
BENCHMARK(BM_MainWindowPanelsFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID
