// The level meter on a small headless window: a meter beside its ruler, a min/max range, packets
// through the real hub; lamp geometry, images, bars, density, draw list and the disabled look.
#include "UI/Controls/CLevelMeter.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Other/CColor.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CRuler.h"
#include "support/ErrorText.h"
#include "support/LevelMeterTree.h"
#include "support/PaletteColors.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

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
		spec.extra + ">" + zem_test::listenerXml() + "</ui:level-meter>" + rulerXml(spec.vertical) + "</ui:view></ui:view>" +
		"<ui:min-max name='range' min='" + spec.min + "' max='" + spec.max + "' scale-power='1'/>";
}

// The meter in a 300 × 300 window at scale 1, laid out; the meter's colours are plain ones.
class CMeterWindow
{
public:
	explicit CMeterWindow(const CMeterSpec& spec) : tree(meterWindowXml(spec))
	{
		if (!tree.error().empty())
			return;
		CObject* root = tree.tree->root;
		CDynamicPalette& palette = *zem_test::paletteOf(root);
		zem_test::setLinearPaletteColor(palette, "LevelMeterZone1", 0, 200, 0);
		zem_test::setLinearPaletteColor(palette, "LevelMeterZone2", 200, 200, 0);
		zem_test::setLinearPaletteColor(palette, "LevelMeterZone3", 200, 0, 0);
		zem_test::setLinearPaletteColor(palette, "LevelMeterPeak", 255, 255, 255);
		zem_test::setLinearPaletteColor(palette, "LevelMeterPeakRed", 255, 0, 0);
		zem_test::setLinearPaletteColor(palette, "LevelMeterThreshold", 0, 0, 255);
		zem_test::setLinearPaletteColor(palette, "RulerLabel", 255, 255, 255);
		zem_test::setLinearPaletteColor(palette, "Text", 255, 255, 0);
		meter = zem_test::findIn<CLevelMeter>(root, "main.col.meter");
		CView* main = zem_test::findIn(root, "main");
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(300, 300, 1.0);
		settle();
	}

	void settle()
	{
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(harness->layout(), "");
	}
	CRuler* ruler() const { return zem_test::findIn<CRuler>(tree.tree->root, "main.col.ruler"); }
	CLevelMeterListener* listener() const { return meter->getListeners()[0]; }
	// One packet of channel 0 at this amplitude (level and peak) and time.
	std::string feed(double amplitude, double time, std::int32_t channel = 0)
	{
		using CPacket = zem_test::CVizBodyWriter::CMeterPacket;
		bodyTime = time + 0.01 > bodyTime ? time + 0.01 : bodyTime + 0.01;
		const std::vector<std::uint8_t> body =
			zem_test::CVizBodyWriter(bodyTime).meters("s", {CPacket{channel, 0, amplitude, amplitude, 0, time}}).end();
		CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
		return zem_test::takeFirstLine(tree.hub->onVizData(reader));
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
			const CLevelMeter::CDrawItem& item = meter->getDrawItem(i);
			if (!item.hasRegion || item.image == nullptr)
				continue;
			const double start = meter->isVertical() ? item.regionY : item.regionX;
			const double extent = meter->isVertical() ? item.regionHeight : item.regionWidth;
			if (ax >= start && ax < start + extent)
				found = item.opacity;
		}
		return found;
	}

	zem_test::CLevelMeterTree tree;
	CLevelMeter* meter = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	double bodyTime = 0.0;
};

// The grey of every pixel of a lamp image (its ramp index), row by row.
std::vector<int> lampGreys(CImageLayer& layer)
{
	CLinearBitmap bitmap;
	EXPECT_EQ(nullptr, bitmap.resize(layer.width, layer.height, true));
	for (int y = 0; y < layer.height; ++y)
		for (int x = 0; x < layer.width; ++x)
			bitmap.pixelAt(x, y)[0] = 0;
	CColor grey;
	grey.buildLinearRamp(255, 255, 255);
	CImageBlit blit;
	setupImageBlit(blit, layer, grey, true, 1.0);
	bitmap.blitImage(blit, 0, 0, CIntRect{0, 0, layer.width, layer.height});
	std::vector<int> greys;
	for (int y = 0; y < layer.height; ++y)
		for (int x = 0; x < layer.width; ++x)
			greys.push_back(bitmap.pixelAt(x, y)[0]);
	return greys;
}

TEST(CLevelMeter, LampsFillTheAxisAndTheRulerSpansWholeLamps)
{
	struct Case
	{
		double length;
		std::int32_t lamps;
		std::int32_t partial;
		double maxPos;
		double farPos;
	};
	const Case cases[] = {
		{100, 25, 0, 0, 99},
		{101, 26, 1, 1, 100},
		{102, 26, 2, 2, 101},
		{103, 26, 0, 0, 102},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.length);
		CMeterSpec spec;
		spec.length = c.length;
		CMeterWindow window(spec);
		ASSERT_EQ("", window.tree.error());
		ASSERT_NE(nullptr, window.meter);
		EXPECT_FALSE(window.meter->isAnchored()) << "vertical, not inverted: lamp 0 at the bottom";
		EXPECT_EQ(c.lamps, window.meter->getLampCount());
		EXPECT_EQ(c.partial, window.meter->getPartialLampSize());
		EXPECT_DOUBLE_EQ(c.maxPos, window.ruler()->scale.maxPos);
		EXPECT_DOUBLE_EQ(c.farPos, window.ruler()->scale.farPos);
		EXPECT_TRUE(window.ruler()->isPositionedByOwner);
	}
}

TEST(CLevelMeter, ColumnsSplitTheCrossSizeWithWideColumnFlags)
{
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.tree.error());
	window.listener()->setChannelCount(2);
	EXPECT_EQ(10, window.meter->layoutChannels(21.0));
	ASSERT_EQ(2, window.meter->getWideColumnFlags().count());
	EXPECT_EQ(1, window.meter->getWideColumnFlags()[0]) << "round(10.5) = 11: the first column is one wider";
	EXPECT_EQ(0, window.meter->getWideColumnFlags()[1]);
	window.listener()->setChannelCount(1);
	EXPECT_EQ(14, window.meter->layoutChannels(14.0));
	EXPECT_EQ(1, window.meter->getColumnCount());
}

TEST(CLevelMeter, LampImagesShadedFlatAndABadLampSizeChangesNothing)
{
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.tree.error());
	CLevelMeter& meter = *window.meter;
	window.listener()->setChannelCount(1);
	ASSERT_EQ(nullptr, meter.updateLamps());
	// A 14 × 4 lamp: the separator on top (row 0), then the shaded rows 255 and 224 between
	// base-grey edges, the last row the base grey.
	ASSERT_EQ(14, meter.getLampImageWidth());
	ASSERT_EQ(4, meter.getLampImageHeight());
	const std::vector<int> lamp = lampGreys(*meter.getLampImage(0));
	EXPECT_EQ(0x64, lamp[0]);
	EXPECT_EQ(0xA0, lamp[14]);
	EXPECT_EQ(255, lamp[14 + 1]);
	EXPECT_EQ(224, lamp[28 + 1]);
	EXPECT_EQ(0xA0, lamp[42 + 5]);
	EXPECT_EQ(15, meter.getLampImage(1)->width) << "the wide column's image";

	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("is-flat"), CString("true"), true)));
	ASSERT_EQ(nullptr, meter.updateLamps());
	ASSERT_EQ(1, meter.getLampImageHeight());
	const std::vector<int> line = lampGreys(*meter.getLampImage(0));
	ASSERT_EQ(14u, line.size());
	EXPECT_EQ(0xA0, line.front());
	EXPECT_EQ(0xA0, line.back());
	for (std::size_t i = 1; i + 1 < line.size(); ++i)
		EXPECT_EQ(0xF0, line[i]) << i;
	EXPECT_EQ(100, meter.getLampCount()) << "one lamp per pixel";

	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("is-flat"), CString("false"), true)));
	ASSERT_EQ(nullptr, meter.updateLamps());
	const std::int32_t lamps = meter.getLampCount();
	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("lamp-size"), CString("0.2"), true)));
	EXPECT_EQ("Invalid lamp height.", zem_test::takeFirstLine(meter.updateLamps()));
	EXPECT_EQ(lamps, meter.getLampCount());
	EXPECT_EQ(4, meter.getLampImageHeight());
}

TEST(CLevelMeter, BarsLightTheLampsUpToTheLevel)
{
	CMeterSpec spec;
	spec.length = 240;
	spec.vertical = false;
	CMeterWindow window(spec);
	ASSERT_EQ("", window.tree.error());
	CLevelMeter& meter = *window.meter;
	EXPECT_TRUE(meter.isAnchored()) << "horizontal, not inverted: lamp 0 on the left";
	EXPECT_DOUBLE_EQ(239.0, window.ruler()->scale.maxPos);
	EXPECT_DOUBLE_EQ(0.0, window.ruler()->scale.farPos);
	EXPECT_EQ(60, meter.getLampCount());

	struct Case
	{
		double amplitude;
		std::vector<std::pair<std::int32_t, double>> lamps;
	};
	const Case cases[] = {
		{1.0, {{0, 1.0}, {53, 1.0}, {54, 0.3475}, {55, 0.1}, {59, 0.1}}},
		{0.0, {{0, 0.1}, {30, 0.1}, {59, 0.1}}},
		{std::pow(10.0, -54.0 / 20.0), {{0, 0.55}, {1, 0.1}, {59, 0.1}}},
	};
	double time = 0.0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.amplitude);
		time += 0.1;
		ASSERT_EQ("", window.feed(c.amplitude, time));
		ASSERT_TRUE(meter.prepareDraw());
		EXPECT_LE(meter.getDrawItemCount(), 7) << "five strip pieces, a peak lamp, a threshold line at most";
		for (const auto& [lamp, opacity] : c.lamps)
			EXPECT_NEAR(opacity, window.lampOpacity(lamp), 1e-9) << "lamp " << lamp;
	}
}

TEST(CLevelMeter, DensityGlowsWhereTheLevelStays)
{
	CMeterSpec spec;
	spec.length = 240;
	spec.vertical = false;
	spec.extra = "is-density-mode='true'";
	CMeterWindow window(spec);
	ASSERT_EQ("", window.tree.error());
	CLevelMeter& meter = *window.meter;
	ASSERT_TRUE(meter.isDensityMode());
	EXPECT_DOUBLE_EQ(1.0, meter.getPeakTime());
	const double amplitude = std::pow(10.0, -24.0 / 20.0);
	ASSERT_EQ("", window.feed(amplitude, 0.0));
	// The first packet brought the channel: the rebuild of the next frame starts the bins anew.
	ASSERT_FALSE(meter.prepareDraw() && meter.getDrawItemCount() == 0);
	ASSERT_EQ("", window.feed(amplitude, 0.1));
	ASSERT_NE(nullptr, meter.getHistogram(0));
	for (const double bin : *meter.getHistogram(0))
		EXPECT_EQ(0.0, bin) << "the first two updates add nothing";
	ASSERT_EQ("", window.feed(amplitude, 0.2));
	const CArray<double>& bins = *meter.getHistogram(0);
	EXPECT_NEAR(0.5625, bins[29], 1e-12);
	EXPECT_NEAR(0.3375, bins[30], 1e-12);
	EXPECT_EQ(0.0, bins[31]);
	ASSERT_EQ("", window.feed(amplitude, 0.3));
	EXPECT_NEAR(1.0093, bins[29], 1e-4);
	EXPECT_NEAR(0.6056, bins[30], 1e-4);
	ASSERT_TRUE(meter.prepareDraw());
	EXPECT_NEAR(1.0, window.lampOpacity(29), 1e-9) << "drawn at most at 1";
	EXPECT_NEAR(0.1 + 0.9 * bins[30], window.lampOpacity(30), 1e-9);
	EXPECT_NEAR(0.645, window.lampOpacity(30), 5e-4);
	EXPECT_NEAR(0.1, window.lampOpacity(10), 1e-9);

	// An inactive channel only decays, by the step of the previous interval.
	const double before = bins[29];
	meter.accumulateDensity(0, false, -24.0);
	EXPECT_NEAR(before * std::pow(10.0, -0.1), bins[29], 1e-12);
	// A negative channel empties everything.
	meter.onChannelLevel(0, -1, 0.0);
	EXPECT_EQ(nullptr, meter.getHistogram(0));
	EXPECT_EQ(0, meter.timeSteps.count());
}

TEST(CLevelMeter, InvertedVerticalMeterStartsAtTheTop)
{
	struct Case
	{
		bool vertical;
		bool inverted;
		bool anchored;
		double lampZeroAxis;
	};
	const Case cases[] = {
		{true, false, false, 96.0},
		{true, true, true, 0.0},
		{false, true, false, 96.0},
		{false, false, true, 0.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.vertical) + std::to_string(c.inverted));
		CMeterSpec spec;
		spec.vertical = c.vertical;
		spec.inverted = c.inverted;
		CMeterWindow window(spec);
		ASSERT_EQ("", window.tree.error());
		EXPECT_EQ(c.anchored, window.meter->isAnchored());
		double x = 0.0;
		double y = 0.0;
		window.meter->getStripOrigin(0, 0, false, x, y);
		EXPECT_DOUBLE_EQ(c.lampZeroAxis, c.vertical ? y : x);
	}
}

TEST(CLevelMeter, DisabledMeterDimsItsStripsAndEmptyChannelsBorrowTheirGroup)
{
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.tree.error());
	CLevelMeter& meter = *window.meter;
	window.listener()->setChannelCount(2);
	window.settle();
	ASSERT_EQ("", window.feed(0.5, 0.1, 0));
	window.listener()->groupPerChannel.setCount(2);
	window.listener()->groupPerChannel[0] = 0;
	window.listener()->groupPerChannel[1] = 0;
	ASSERT_TRUE(meter.prepareDraw());
	ASSERT_EQ(2, meter.getColumnCount());
	const int sameGroup = meter.getDrawItemCount();
	EXPECT_GT(window.lampOpacity(0, 1), 0.9) << "channel 1 shows channel 0's bar";
	EXPECT_NEAR(window.lampOpacity(0, 0), window.lampOpacity(0, 1), 1e-12);
	window.listener()->groupPerChannel[1] = 1;
	ASSERT_TRUE(meter.prepareDraw());
	EXPECT_EQ(sameGroup / 2, meter.getDrawItemCount()) << "another group's empty channel draws nothing";

	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("is-disabled"), CString("true"), true)));
	ASSERT_TRUE(meter.prepareDraw());
	EXPECT_NEAR(0.25, window.lampOpacity(0), 1e-9);
	EXPECT_NEAR(0.025, window.lampOpacity(23), 1e-9);
	bool peakSeen = false;
	for (int i = 0; i < meter.getDrawItemCount(); ++i)
		if (!meter.getDrawItem(i).hasRegion)
		{
			peakSeen = true;
			EXPECT_DOUBLE_EQ(1.0, meter.getDrawItem(i).opacity) << "the peak lamp is not dimmed";
		}
	EXPECT_TRUE(peakSeen);
}

} // namespace
} // namespace ZEM_UNITY_ID
