// The curve surface's drawing at window scale 2: a 32-band surface prepares its display list and
// paints it (goal: under 0.5 ms a frame).
#include "UI/Controls/CControlSurfaceVisual.h"

#include "Core/CErrorChain.h"

#include "support/ControlSurfaceDrawing.h"

#include <benchmark/benchmark.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

void BM_ControlSurfaceDraw32Bands(benchmark::State& state)
{
	zem_test::CBandRows rows;
	rows.count = 32.0;
	rows.x.clear();
	rows.y.clear();
	rows.bw.assign(32, 0.25);
	rows.mode.assign(32, 1.0);
	for (int i = 0; i < 32; ++i)
	{
		rows.x.push_back(0.02 + i * 0.03);
		// The heights cycle through 0.3, 0.4, 0.5, 0.6 and 0.7: for i = 4 the term is 0.4 * 2 / 2
		// * 0.5 = 0.2 above the middle.
		rows.y.push_back(0.5 + 0.4 * ((i % 5) - 2) / 2.0 * 0.5);
	}
	zem_test::CDrawnSurface drawn("colorized-bands-enable='true' colorized-bands-color-modifier='/CSPointMod' is-draw-segments='true' brush-size-segment='1.8'",
		zem_test::boundLayerXml("color='1' is-editable='true' is-drag-segments='true'"), rows);
	if (!drawn.tree.error().empty())
	{
		// SkipWithError only marks the run as failed, so the return is needed to keep the code
		// below off a broken tree.
		state.SkipWithError(drawn.tree.error().c_str());
		return;
	}
	drawn.open(2.0, 240.0, 120.0);
	zem::CControlSurfaceVisual& surface = drawn.surface();
	// Band 4 is made the current point before bands 8 to 15 are added to the selection.
	zem::CErrorChain::release(surface.getSelection()->setCurrentPoint(zem::CControlSurfaceStructs::CPointRef{0, 4}));
	for (int i = 8; i < 16; ++i)
		surface.getSelection()->add(zem::CControlSurfaceStructs::CPointRef{0, i});
	zem::CLinearBitmap window;
	// One paint before the loop keeps first-frame work out of the timing.
	drawn.paint(window);
	for (auto _ : state)
	{
		// Invalidated on each pass so that paint has the surface to draw again.
		surface.invalidate();
		benchmark::DoNotOptimize(drawn.harness->paint());
	}
	state.counters["items"] = surface.getDrawItemCount();
}
BENCHMARK(BM_ControlSurfaceDraw32Bands)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
