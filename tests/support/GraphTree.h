#pragma once

// Response graphs in an editor-like tree for their tests, picture and benchmark: the key filter's
// response "fr" over bridged band parameters of a recording client (type, frequency, gain,
// bandwidth; three bands unless told otherwise), the group selector "ui.groupsel", the ranges
// "ui.freqs" (20..16000 Hz, logarithmic) and "ui.gains" (-15..15 dB), a sample-rate monitor on
// the oversampling parameters "p.os"/"p.hos", and the views the test gives under "main". A
// stand-in control surface ("test:control-surface") answers the graph's questions as the test
// sets it. No test framework here.
#include "Core/CAttrMap.h"
#include "UI/CFilterResponse.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Controls/CGraph.h"
#include "UI/Controls/CGraphLogLines.h"
#include "UI/Controls/CGraphSampleRate.h"
#include "support/ErrorText.h"
#include "support/PaletteColors.h"
#include "support/UIParamTree.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

// What a curve control surface tells the graph, set by the test.
class CStandInControlSurface : public zem::CControlSurfaceExtern
{
public:
	bool isSelectedParamElement(zem::CUIParam*, std::int32_t) override { return true; }
	bool isColorizedBandsEnabled() override { return isColorized; }
	double getBandColorValue(std::int32_t band) override
	{
		if (band < 0 || band >= static_cast<std::int32_t>(hues.size()))
			return 0.0;
		return std::clamp(hues[static_cast<std::size_t>(band)], 0.0, 1.0);
	}
	// The selection in order, then the index when it is a band and not selected.
	bool updateCurrentGraphs(std::int32_t index, zem::CArray<int>& currentSet, zem::CArray<int>& previousSet) override
	{
		if (selection.empty())
			return false;
		std::vector<int> wanted = selection;
		if (index >= 0 && std::find(wanted.begin(), wanted.end(), index) == wanted.end())
			wanted.push_back(index);
		bool same = currentSet.count() == static_cast<int>(wanted.size());
		for (int i = 0; same && i < currentSet.count(); ++i)
			same = currentSet[i] == wanted[static_cast<std::size_t>(i)];
		if (same)
			return false;
		previousSet = currentSet;
		currentSet.clear();
		for (int band : wanted)
			currentSet.add(band);
		return true;
	}
	zem::CErrorChain* onGraphUpdated() override
	{
		++graphUpdates;
		return nullptr;
	}

	bool isColorized = false;
	std::vector<double> hues;
	std::vector<int> selection;
	int graphUpdates = 0;
};

// The graph's attributes as the editor gives them (band 0 current); "extra" attributes are
// appended (a repeated name takes the later value), "children" go after its fade timer.
inline std::string graphXml(const std::string& extra = "", const std::string& children = "")
{
	const char* const defaults[][2] = {{"brush-size-current", "1.5"}, {"brush-size-summary", "1.8"}, {"brush-size-weighted", "1.5"},
		{"colorized-bands-opacity", "0.5"}, {"colorized-bands-opacity-damping", "0.0"},
		{"colorized-bands-color-modifier", "CSPointMod"}, {"current-color", "/GraphCurrentLines"},
		{"current-alt-color", "/GraphCurrentAltLines"}, {"summary-color", "/GraphSummaryLines"},
		{"summary-alt-color", "/GraphSummaryAltLines"}, {"weighted-color", "/GraphWeightedLines"}, {"line-color", "/GraphLines"},
		{"fade-timer", ".fade-timer"}, {"fade-time", "0.1"}, {"filter-response", "fr"}, {"control-surface", "^surface"},
		{"group-selector", "ui.groupsel"}, {"min-max-freq", "ui.freqs"}, {"min-max-gain", "ui.gains"},
		{"is-empty-filter-response-shown", "true"}, {"is-use-weights", "false"}, {"summary-alt-group", "-1"},
		{"current-graph", "0"}};
	std::string attrs;
	for (const auto& attr : defaults)
		if (extra.find(std::string(" ") + attr[0] + "=") == std::string::npos && extra.find(std::string(attr[0]) + "=") != 0)
			attrs += std::string(" ") + attr[0] + "='" + attr[1] + "'";
	return "<ui:graph name='graph' placement='overlay' width='100%' height='100%' is-decorative='true'" + attrs + " " + extra +
		"><ui:update-timer name='fade-timer'/>" + children + "</ui:graph>";
}

inline std::string surfaceXml()
{
	return "<test:control-surface name='surface' placement='overlay' width='100%' height='100%' is-decorative='true'/>";
}

// A plot of width × height layout units at (30, 10) of "main", holding the children.
inline std::string plotXml(const std::string& children, int width = 501, int height = 201)
{
	return "<ui:view name='plot' placement='left' width='" + std::to_string(width) + "' height='" + std::to_string(height) +
		"' outer-border='L30 T10'>" + children + "</ui:view>";
}

// The key filter's gain parameter holds the linear factor; tests think in decibels.
inline double gainOfDb(double decibels)
{
	return std::pow(10.0, decibels / 20.0);
}

// Band settings, gains in dB.
struct CBandValues
{
	std::vector<double> types = {1.0, 1.0, 1.0};
	std::vector<double> freqs = {200.0, 1000.0, 5000.0};
	std::vector<double> gains = {6.0, -6.0, 9.0};
	std::vector<double> bws = {1.0, 1.0, 1.0};
};

class CGraphTree
{
public:
	explicit CGraphTree(const std::string& mainBody, const CBandValues& bands = {}, const std::string& responseExtra = "")
	{
		registerUIParamTestTags();
		registerViewTag<CStandInControlSurface>("test:control-surface");
		const std::string ui = bridgeXml("type-bridge", "p.type") + bridgeXml("freq-bridge", "p.freq") +
			bridgeXml("gain-bridge", "p.gain") + bridgeXml("bw-bridge", "p.bw") + bridgeXml("os-bridge", "p.os") +
			bridgeXml("hos-bridge", "p.hos") +
			"<ui:sample-rate-monitor name='sample-rate-monitor' interface-client='ui.interface-client'>"
			"<ui:ui-param name='quality-param' bridge='ui.os-bridge'/><ui:ui-param name='host-quality-param' bridge='ui.hos-bridge'/>"
			"</ui:sample-rate-monitor>"
			"<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' group-index='0'/>"
			"<ui:min-max name='freqs' min='20' max='16000' is-log='true' scale-power='1'/>"
			"<ui:min-max name='gains' min='-15' max='15' scale-power='1'/>"
			"<ui:global-settings name='global-settings'/>";
		const std::string responseXml =
			"<ui:filter-response name='fr' gen-array='shared::audio.keyfilters' sample-rate-monitor='ui.sample-rate-monitor'"
			" combo-mode='sum' combo-mode-peak='max' inactive-timeout='0.35' filter-count='" +
			std::to_string(bands.types.size()) + "' " + responseExtra +
			"><ui:ui-param name='freq-param' genname='freq' is-spline='false' bridge='ui.freq-bridge'/>"
			"<ui:ui-param name='gain-param' genname='gain' is-spline='false' bridge='ui.gain-bridge'/>"
			"<ui:ui-param name='bw-param' genname='bw' is-spline='false' bridge='ui.bw-bridge'/>"
			"<ui:ui-param name='filter-type-param' bridge='ui.type-bridge'/></ui:filter-response>";
		tree = std::make_unique<CUIParamTree>("graph-tree-" + std::to_string(++made) + ".xml", ui,
			responseXml + "<ui:view name='main'>" + mainBody + "</ui:view>", [bands](CRecordingConnector& connector) {
				auto spec = [](double min, double max) {
					CParamSpec made{"P"};
					made.minValues = {min};
					made.maxValues = {max};
					return made;
				};
				connector.describe("p.type", spec(0.0, 15.0), {bands.types});
				connector.describe("p.freq", spec(20.0, 16000.0), {bands.freqs});
				std::vector<double> linear;
				for (double decibels : bands.gains)
					linear.push_back(gainOfDb(decibels));
				connector.describe("p.gain", spec(-1.0, 10.0), {linear});
				connector.describe("p.bw", spec(0.01, 7.0), {bands.bws});
				CParamSpec quality{"Q"};
				quality.isSingleGroup = true;
				quality.isSingleElement = true;
				quality.minValues = {-4.0};
				quality.maxValues = {4.0};
				connector.describe("p.os", quality, {{1.0}});
				connector.describe("p.hos", quality, {{0.0}});
			});
		if (!tree->error.empty() || tree->connector == nullptr)
			return;
		tree->error = tree->connector->sendSampleRate(1, 48000.0);
		if (zem::CWindowSharedData* shared = sharedDataOf(tree->root))
			startTime = shared->frameTime;
		response = tree->get<zem::CFilterResponse>("fr");
		graph = tree->get<zem::CGraph>("main.plot.graph");
		surface = tree->get<CStandInControlSurface>("main.plot.surface");
		zem::CDynamicPalette& palette = *paletteOf(tree->root);
		const struct
		{
			const char* name;
			int r, g, b;
		} colours[] = {{"GraphLines", 60, 60, 72}, {"GraphCurrentLines", 90, 200, 255}, {"GraphCurrentAltLines", 200, 160, 90},
			{"GraphSummaryLines", 255, 255, 255}, {"GraphSummaryAltLines", 200, 200, 120}, {"GraphWeightedLines", 120, 255, 140},
			{"MaxFrequencyLine", 255, 80, 80}, {"CSPointMod", 255, 60, 60}, {"RulerLabel", 200, 200, 200}, {"Text", 255, 255, 0}};
		for (const auto& c : colours)
			setLinearPaletteColor(palette, c.name, c.r, c.g, c.b);
	}
	~CGraphTree()
	{
		harness.reset();
		tree.reset();
	}
	CGraphTree(const CGraphTree&) = delete;
	CGraphTree& operator=(const CGraphTree&) = delete;

	const std::string& error() const { return tree->error; }
	template <typename T = zem::CView>
	T* get(const char* path) const
	{
		return tree->get<T>(path);
	}
	// Opens the headless window (view pixels at the scale) and lays it out.
	void open(double width = 560, double height = 240, double scale = 1.0)
	{
		zem::CView* main = get("main");
		harness = std::make_unique<CViewPaintHarness>(main, 0);
		main->viewArea()->viewScale()->visualScale = scale;
		harness->openWindow(width, height, scale);
		settle();
	}
	void settle() const
	{
		for (int i = 0; i < 4; ++i)
			harness->layout();
	}
	void paint(zem::CLinearBitmap& window) const
	{
		settle();
		harness->invalidateAll();
		harness->paint();
		harness->compose(window);
	}
	// The window's frame time, the graph's clock, in seconds after the tree was made.
	void setTime(double seconds) const
	{
		if (zem::CWindowSharedData* shared = sharedDataOf(tree->root))
			shared->frameTime = startTime + seconds;
	}
	std::string sendBand(const char* param, std::int32_t band, double value) const
	{
		return tree->connector->sendValues(param, 0, band, {value});
	}
	std::string sendGainDb(std::int32_t band, double decibels) const
	{
		return sendBand("p.gain", band, gainOfDb(decibels));
	}
	std::string setAttr(zem::CObject* object, const char* name, const std::string& value) const
	{
		return takeFirstLine(object->setAttr(zem::CString(name), zem::CString(value.c_str()), true));
	}
	// One tick of the graph's fade timer.
	std::string tick() const
	{
		auto* timer = dynamic_cast<zem::CUpdateTimer*>(graph->findObject(zem::CString(".fade-timer")));
		return timer != nullptr ? takeFirstLine(timer->tick()) : "no fade timer";
	}

	static inline int made = 0;
	double startTime = 0.0;
	std::unique_ptr<CUIParamTree> tree;
	std::unique_ptr<CViewPaintHarness> harness;
	zem::CFilterResponse* response = nullptr;
	zem::CGraph* graph = nullptr;
	CStandInControlSurface* surface = nullptr;
};

} // namespace zem_test
