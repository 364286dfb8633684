#pragma once

// A level meter beside its ruler in a small headless window, for the meter's tests and its
// benchmark: the meter on stream "s" of the real hub (see LevelMeterTree.h), its range "range"
// beside "main", plain colours for its slots. No test framework here.
#include "Core/CMemoryReader.h"
#include "Other/CLinearBitmap.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CSector.h"
#include "UI/CWindowSharedData.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CRuler.h"
#include "support/ErrorText.h"
#include "support/LevelMeterTree.h"
#include "support/PaletteColors.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem_test {

struct CMeterSpec
{
	double length = 100.0;
	bool vertical = true;
	bool inverted = false;
	const char* min = "-54";
	const char* max = "6";
	std::string extra;
};

std::string rulerXml(bool vertical)
{
	return std::string("<ui:ruler name='ruler' placement='") + (vertical ? "right' width='24' height='100%'" : "bottom' width='100%' height='24'") +
		" ruled-view='^meter' min-max='^^^range' label-area-path='.label-area' ruler-size='24' label-size='13'"
		" label-format='%.0f' hairline-lengths='4 5 6 8' is-show-hairlines='true' is-show-labels='true'"
		" is-hide-overlapping-labels='true' font-name='shared::font.micro-sm' color='RulerLabel'"
		" ruler-stepping='0.5/1/3 1/3/6 3/6/12'>"
		"<ui:ruler-area name='label-area' placement='window-overlay' width='compact' height='compact' color='RulerLabel'"
		" text-color='Text' unclip-level='-1' is-decorative='true' is-click-through='true'/></ui:ruler>";
}

std::string meterWindowXml(const CMeterSpec& spec)
{
	const std::string length = std::to_string(static_cast<int>(spec.length));
	const std::string column = spec.vertical ? "<ui:view name='col' placement='left' width='38' height='" + length + "'>"
											 : "<ui:view name='col' placement='top' width='" + length + "' height='38'>";
	const std::string place = spec.vertical ? "placement='left' width='14' height='100%'" : "placement='top' width='100%' height='14'";
	return "<ui:view name='main'>" + column + "<ui:level-meter name='meter' " + place +
		" color='LevelMeter' is-vertical='" + (spec.vertical ? "true" : "false") + "' is-inverted='" + (spec.inverted ? "true" : "false") +
		"' lamp-size='4' is-peak-shown='true' is-update-ruler-scale='true' ruler-scale='^ruler' min-max='^^^range'"
		" zone-yellow='0' zone-red='18' group-selector='ui.groupsel' combo-mode='max' combo-mode-peak='max'"
		" out-format='%0.1f' sum-value='-inf' sum-peak='-inf' " +
		spec.extra + ">" + listenerXml() + "</ui:level-meter>" + rulerXml(spec.vertical) + "</ui:view></ui:view>" +
		"<ui:min-max name='range' min='" + spec.min + "' max='" + spec.max + "' scale-power='1'/>";
}

// The meter in a 300 × 300 window, laid out; the meter's colours are plain ones. `error` holds
// the first error of the load or the layout.
class CMeterWindow
{
public:
	explicit CMeterWindow(const CMeterSpec& spec, double scale = 1.0) : tree(meterWindowXml(spec))
	{
		error = tree.error();
		if (!error.empty())
			return;
		zem::CObject* root = tree.tree->root;
		zem::CDynamicPalette& palette = *paletteOf(root);
		setLinearPaletteColor(palette, "LevelMeterZone1", 0, 200, 0);
		setLinearPaletteColor(palette, "LevelMeterZone2", 200, 200, 0);
		setLinearPaletteColor(palette, "LevelMeterZone3", 200, 0, 0);
		setLinearPaletteColor(palette, "LevelMeterPeak", 255, 255, 255);
		setLinearPaletteColor(palette, "LevelMeterPeakRed", 255, 0, 0);
		setLinearPaletteColor(palette, "LevelMeterThreshold", 0, 0, 255);
		setLinearPaletteColor(palette, "RulerLabel", 255, 255, 255);
		setLinearPaletteColor(palette, "Text", 255, 255, 0);
		meter = findIn<zem::CLevelMeter>(root, "main.col.meter");
		zem::CView* main = findIn(root, "main");
		this->scale = static_cast<int>(scale);
		harness = std::make_unique<CViewPaintHarness>(main, 0);
		main->viewArea()->viewScale()->visualScale = scale;
		harness->openWindow(300, 300, scale);
		error = settle();
	}

	// Layout passes until the rulers and the meter agree; the first error text, "" when none.
	std::string settle()
	{
		std::string failed;
		for (int i = 0; i < 4; ++i)
		{
			const std::string text = harness->layout();
			if (failed.empty())
				failed = text;
		}
		return failed;
	}
	zem::CRuler* ruler() const { return findIn<zem::CRuler>(tree.tree->root, "main.col.ruler"); }
	zem::CLevelMeterListener* listener() const { return meter->getListeners()[0]; }
	// One packet of channel 0 at this amplitude (level and peak) and time.
	std::string feed(double amplitude, double time, std::int32_t channel = 0)
	{
		using CPacket = CVizBodyWriter::CMeterPacket;
		bodyTime = time + 0.01 > bodyTime ? time + 0.01 : bodyTime + 0.01;
		const std::vector<std::uint8_t> body =
			CVizBodyWriter(bodyTime).meters("s", {CPacket{channel, 0, amplitude, amplitude, 0, time}}).end();
		zem::CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
		return takeFirstLine(tree.hub->onVizData(reader));
	}
	// One steady frame of the meter as the renderer runs it: the prepare pass, the draw into a
	// sector covering the window, and the pool of blit entries handed back. False when the
	// meter has nothing to draw.
	bool frame()
	{
		if (target.isEmpty())
		{
			zem::CErrorChain::release(target.resize(300 * scale, 300 * scale, true));
			const zem::CIntRect whole{0, 0, target.width, target.height};
			sector.target = &target;
			sector.windowRect = whole;
			sector.bounds = whole;
			sector.clip = whole;
		}
		const bool drawn = meter->prepareDraw();
		if (drawn)
			meter->draw(sector);
		meter->getSharedData()->recycleImageBlits();
		return drawn;
	}
	// The opacity of the strip piece that covers the lamp's middle; -1 when none does.
	double lampOpacity(std::int32_t lamp, std::int32_t column = 0) const
	{
		double x = 0.0;
		double y = 0.0;
		meter->getStripOrigin(column, lamp, false, x, y);
		const double half = 2.0;
		const double ax = meter->isVertical() ? y + half : x + half;
		double found = -1.0;
		for (int i = 0; i < meter->getDrawItemCount(); ++i)
		{
			const zem::CLevelMeter::CDrawItem& item = meter->getDrawItem(i);
			if (!item.hasRegion || item.image == nullptr)
				continue;
			const double start = meter->isVertical() ? item.regionY : item.regionX;
			const double extent = meter->isVertical() ? item.regionHeight : item.regionWidth;
			if (ax >= start && ax < start + extent)
				found = item.opacity;
		}
		return found;
	}

	CLevelMeterTree tree;
	zem::CLevelMeter* meter = nullptr;
	std::unique_ptr<CViewPaintHarness> harness;
	std::string error;
	double bodyTime = 0.0;
	int scale = 1;
	zem::CLinearBitmap target;
	zem::CSector sector;
};

} // namespace zem_test
