#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CHIDInfo.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/CUIParam.h"
#include "support/ControlSurfaceTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

zem::CAttrMap attrsOf(const std::vector<std::pair<const char*, const char*>>& values)
{
	zem::CAttrMap attrs;
	for (const auto& [name, value] : values)
		attrs.findOrInsertCStr(name)->value.setFromString(zem::CString(value));
	return attrs;
}

// The key-filter panel's surface as the editor configures it, with its layer and the layer's five
// bridged band parameters over three bands: init and initChilds of all of it (goal: under 1 ms).
void BM_ControlSurfaceStartUp(benchmark::State& state)
{
	zem_test::CControlSurfaceTree tree("", "");
	zem::CObject* plot = tree.tree->find("main.plot");
	zem::CAttrMap surfaceAttrs = attrsOf({{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"graph", "^graph"},
		{"interface-client", "ui.interface-client"}, {"color-swatch", "ui.swatch"}, {"ruler", ""},
		{"brush-size-horizon-segment", "1.8"}, {"brush-size-hovered-segment", "2.5"}, {"brush-size-segment", "1.8"},
		{"is-export-x", "true"}, {"is-export-y", "true"}, {"is-export-bw", "true"}, {"is-gain-shown", "true"},
		{"max-dist-to-segment", "6.0"}, {"min-dist-to-segment-vertex", "11.0"}, {"segment-underlay-color", "/CSSegmentUnderlay"},
		{"colorized-bands-color-modifier", "/CSPointMod"}, {"add-band-auto-types", "0,100,2, 100,7000,1,  7000,96000,3"},
		{"csv-table-format", "0"}, {"unhold-time", "0.2"}});
	zem::CAttrMap layerAttrs = attrsOf({{"base-point-num", "1"}, {"is-editable", "true"}, {"is-vertical", "true"},
		{"point-count", "0"}, {"color", "1"}, {"min-max-x", "ui.xs"}, {"min-max-y", "ui.ys"}});
	const char* const roles[][2] = {{"ui-param-count", "ui.count-bridge"}, {"ui-param-x", "ui.x-bridge"},
		{"ui-param-y", "ui.y-bridge"}, {"ui-param-bw", "ui.bw-bridge"}, {"ui-param-filter-mode", "ui.mode-bridge"}};
	for (auto _ : state)
	{
		zem::CObject* surface = nullptr;
		zem::CErrorChain::logAndRelease(plot->createChild(surface, zem::CString("ui:control-surface"), zem::CString("bench-cs"), false,
			nullptr, &surfaceAttrs));
		zem::CObject* layer = nullptr;
		zem::CErrorChain::logAndRelease(surface->createChild(layer, zem::CString("ui:control-surface-layer"), zem::CString("group-main"),
			false, nullptr, &layerAttrs));
		for (const auto& role : roles)
		{
			zem::CAttrMap attrs = attrsOf({{"bridge", role[1]}, {"element", "0"}, {"group-selector", "0"}});
			zem::CObject* param = nullptr;
			zem::CErrorChain::logAndRelease(layer->createChild(param, zem::CString("ui:ui-param"), zem::CString(role[0]), false, nullptr, &attrs));
		}
		state.PauseTiming();
		surface->release();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ControlSurfaceStartUp)->Unit(benchmark::kMicrosecond);

// Freeform drawing of a simple-xy layer of 999 pairs (a wavy curve): switched on (999 resampled
// pairs) and off (thinned) per iteration, each switch one undo step (goal: under 10 ms a switch).
void BM_ControlSurfaceFreeformSwitch(benchmark::State& state)
{
	zem_test::CBandRows rows;
	rows.xy.clear();
	for (int k = 0; k < 999; ++k)
	{
		rows.xy.push_back(k / 998.0);
		rows.xy.push_back(0.5 + 0.4 * std::sin(k * 0.05) * std::cos(k * 0.013));
	}
	zem_test::CControlSurfaceTree tree("is-simple-xy-param-mode='true'",
		"<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys' is-editable='true' "
		"freeform-drawing-point-count='999'><ui:ui-param name='ui-param-xy' bridge='ui.xy-bridge' element='0' group-selector='0'/>"
		"</ui:control-surface-layer>",
		rows);
	if (tree.surface == nullptr)
	{
		state.SkipWithError(tree.error().c_str());
		return;
	}
	for (auto _ : state)
	{
		zem::CErrorChain::logAndRelease(tree.surface->setFreeformDrawing(0, true));
		zem::CErrorChain::logAndRelease(tree.surface->setFreeformDrawing(0, false));
		state.PauseTiming();
		tree.tree->connector->sent.clear();
		state.ResumeTiming();
	}
	state.counters["switches"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ControlSurfaceFreeformSwitch)->Unit(benchmark::kMillisecond);
// One drag step of 32 selected bands as the editor runs it: a pointer move routed to the surface
// (limits, group movement, queueing) and the update timer's commit of the moved values through
// the bridges to the recording client (goal: under 0.2 ms).
void BM_ControlSurfaceDragStep(benchmark::State& state)
{
	zem_test::CBandRows rows;
	rows.count = 32.0;
	rows.x.clear();
	for (int i = 0; i < 32; ++i)
		rows.x.push_back(0.1 + i * 0.025);
	rows.y.assign(32, 0.5);
	rows.bw.assign(32, 0.25);
	rows.mode.assign(32, 1.0);
	zem_test::CControlSurfaceTree tree("timer-tag='ui:update-timer'", zem_test::boundLayerXml("is-editable='true'"), rows);
	zem_test::CCountingControlSurface* surface = tree.surface;
	surface->setPlot(20.0, 10.0, 160.0, 80.0);
	surface->placePointViews();
	zem::CWindowRenderer* window = surface->getWindowRenderer();
	window->isCreated = true;
	window->actualX = window->actualY = 300.0;
	for (int i = 0; i < 32; ++i)
		surface->getSelection()->add(zem::CControlSurfaceStructs::CPointRef{0, i});
	zem::CHIDInfo* pointer = surface->getHIDInfo();
	const double startX = 20.0 + 0.1 * 160.0;
	const double startY = 50.0;
	zem::CAttrMap params = attrsOf({{"button", "76"}, {"is-button-l", "1"}});
	const auto moveTo = [&](const char* event, double x) {
		pointer->eventX = pointer->pointerX = 300.0 + x;
		pointer->eventY = pointer->pointerY = 300.0 + startY;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(startY);
		zem::CErrorChain::logAndRelease(surface->runEvent(zem::CString(event), params));
	};
	moveTo("mouse-press", startX);
	moveTo("mouse-move", startX + 2.0);
	double offset = 2.0;
	for (auto _ : state)
	{
		offset = offset > 40.0 ? 2.0 : offset + 1.0;
		moveTo("mouse-move", startX + offset);
		zem::CErrorChain::logAndRelease(surface->commitPendingMoves());
	}
	moveTo("mouse-release", startX + offset);
	state.counters["bands"] = 32;
}
BENCHMARK(BM_ControlSurfaceDragStep)->Unit(benchmark::kMicrosecond);

// One readout update over a band in a layer of five bands (frequency, note, gain and width texts
// and the flags): what every posted update costs, at most once per frame (goal: under 50 µs).
void BM_ControlSurfaceReadouts(benchmark::State& state)
{
	zem_test::CBandRows rows;
	rows.count = 5;
	rows.x = {100, 400, 1000, 3000, 9000};
	rows.xMax = 20000.0;
	zem_test::CControlSurfaceTree tree("is-export-x='true' is-export-y='true' is-export-bw='true' is-gain-shown='true'",
		zem_test::fullLayerXml("is-editable='true'"), rows);
	tree.surface->setReadoutPointer(tree.surface->getPlotX() + 40.0, tree.surface->getPlotY() + 30.0, false);
	int band = 0;
	for (auto _ : state)
	{
		tree.surface->setHoveredPoint(zem::CControlSurfaceStructs::CPointRef{0, band});
		band = (band + 1) % 5;
		zem::CErrorChain::logAndRelease(tree.surface->updateReadouts());
	}
}
BENCHMARK(BM_ControlSurfaceReadouts)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
