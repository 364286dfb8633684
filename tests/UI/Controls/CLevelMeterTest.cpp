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
#include "support/AllocationHook.h"
#include "support/ErrorText.h"
#include "support/LevelMeterWindow.h"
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
using zem_test::CMeterSpec;
using zem_test::CMeterWindow;

// The grey of every pixel of a lamp image (its ramp index), row by row.
std::vector<int> lampGreys(CImageLayer& layer)
{
	// Read a pixel back as greys[y * width + x]. The bitmap takes the layer's own size, so the
	// image fills it exactly and no row padding enters the index.
	CLinearBitmap bitmap;
	// EXPECT and not ASSERT: the fatal macros return without a value, which a function that
	// returns a vector can't do.
	EXPECT_EQ(nullptr, bitmap.resize(layer.width, layer.height, true));
	// The first channel starts at 0, so what is read back comes from the blit and not from
	// leftover memory.
	for (int y = 0; y < layer.height; ++y)
		for (int x = 0; x < layer.width; ++x)
			bitmap.pixelAt(x, y)[0] = 0;
	// A straight ramp up to white, blitted at opacity 1.0, gives back the ramp index itself. That
	// is why the tests can compare these values with the greys the meter draws.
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

// A lamp takes 4 pixels here. 100 pixels hold 25 lamps, and one or two pixels more start a 26th
// lamp that is reported as partial. At 103 the last lamp is short of a single pixel and counts as
// whole, so the partial size is 0 again.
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
	// The maximum of the scale sits at pixel 0, the top, and the far end at length - 1, because
	// this meter is vertical and not inverted. The horizontal meter further down has the two
	// swapped.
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
		ASSERT_EQ("", window.error);
		ASSERT_NE(nullptr, window.meter);
		EXPECT_FALSE(window.meter->isAnchored()) << "vertical, not inverted: lamp 0 at the bottom";
		EXPECT_EQ(c.lamps, window.meter->getLampCount());
		EXPECT_EQ(c.partial, window.meter->getPartialLampSize());
		EXPECT_DOUBLE_EQ(c.maxPos, window.ruler()->scale.maxPos);
		EXPECT_DOUBLE_EQ(c.farPos, window.ruler()->scale.farPos);
		EXPECT_TRUE(window.ruler()->isPositionedByOwner);
	}
}

// layoutChannels returns the narrow column width, and a flag of 1 adds one pixel to that column.
// For 21 pixels and two channels that is 10 + 1 and 10 + 0, which fills the 21 without a gap.
TEST(CLevelMeter, ColumnsSplitTheCrossSizeWithWideColumnFlags)
{
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.error);
	window.listener()->setChannelCount(2);
	EXPECT_EQ(10, window.meter->layoutChannels(21.0));
	ASSERT_EQ(2, window.meter->getWideColumnFlags().count());
	EXPECT_EQ(1, window.meter->getWideColumnFlags()[0]) << "round(10.5) = 11: the first column is one wider";
	EXPECT_EQ(0, window.meter->getWideColumnFlags()[1]);
	window.listener()->setChannelCount(1);
	EXPECT_EQ(14, window.meter->layoutChannels(14.0));
	EXPECT_EQ(1, window.meter->getColumnCount());
}

// Walks one meter through three states: shaded lamps, flat lamps, then a size that is refused. The
// order matters, as the last part compares with what the shaded rebuild left behind.
TEST(CLevelMeter, LampImagesShadedFlatAndABadLampSizeChangesNothing)
{
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.error);
	CLevelMeter& meter = *window.meter;
	window.listener()->setChannelCount(1);
	ASSERT_EQ(nullptr, meter.updateLamps());
	// A 14 × 4 lamp: the separator on top (row 0), then the shaded rows 255 and 224 between
	// base-grey edges, the last row the base grey.
	ASSERT_EQ(14, meter.getLampImageWidth());
	ASSERT_EQ(4, meter.getLampImageHeight());
	// With 14 pixels to a row, index 14 is the left edge of row 1, 14 + 1 its first inner pixel,
	// 28 + 1 the same place in row 2, and 42 + 5 lies in the bottom row.
	const std::vector<int> lamp = lampGreys(*meter.getLampImage(0));
	EXPECT_EQ(0x64, lamp[0]);
	EXPECT_EQ(0xA0, lamp[14]);
	EXPECT_EQ(255, lamp[14 + 1]);
	EXPECT_EQ(224, lamp[28 + 1]);
	EXPECT_EQ(0xA0, lamp[42 + 5]);
	EXPECT_EQ(15, meter.getLampImage(1)->width) << "the wide column's image";

	// Attributes take effect on the lamps at the next updateLamps, so each change is followed by
	// that call before sizes or pixels are read.
	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("is-flat"), CString("true"), true)));
	ASSERT_EQ(nullptr, meter.updateLamps());
	ASSERT_EQ(1, meter.getLampImageHeight());
	const std::vector<int> line = lampGreys(*meter.getLampImage(0));
	ASSERT_EQ(14u, line.size());
	EXPECT_EQ(0xA0, line.front());
	EXPECT_EQ(0xA0, line.back());
	// The two end pixels are the darker edges checked above, so the loop covers the inner ones.
	// Writing i + 1 < size avoids subtracting from an unsigned size.
	for (std::size_t i = 1; i + 1 < line.size(); ++i)
		EXPECT_EQ(0xF0, line[i]) << i;
	EXPECT_EQ(100, meter.getLampCount()) << "one lamp per pixel";

	// Back to shaded lamps first, so that the failing update below has a good state of 4-pixel
	// images to keep.
	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("is-flat"), CString("false"), true)));
	ASSERT_EQ(nullptr, meter.updateLamps());
	const std::int32_t lamps = meter.getLampCount();
	// Setting 0.2 succeeds; the size is judged in updateLamps. On that error the lamp count and
	// the images of the last good build must stay in place.
	ASSERT_EQ("", zem_test::takeText(meter.setAttr(CString("lamp-size"), CString("0.2"), true)));
	EXPECT_EQ("Invalid lamp height.", zem_test::takeFirstLine(meter.updateLamps()));
	EXPECT_EQ(lamps, meter.getLampCount());
	EXPECT_EQ(4, meter.getLampImageHeight());
}

TEST(CLevelMeter, ZoneColoursBlendFromLampZeroThroughYellowToRed)
{
	// -54..6 dB over 25 lamps, yellow at 0 dB (n = 0.9), red at 18 dB (n = 1.2, past the end).
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.error);
	window.listener()->setChannelCount(1);
	// The first frame resolves the palette and builds the lamps and their colours.
	window.frame();
	const CArray<CColor::CRgb>& zones = window.meter->getZoneColors();
	ASSERT_EQ(25, zones.count());
	struct Case
	{
		int lamp;
		double red;
		double green;
	};
	// Lamp i sits at n = i / 24, so lamp 12 is at 0.5. Below yellow the blend is (n / 0.9)² / 2,
	// about 0.154; red rises with twice that, to about 0.242, while green stays at 200 / 255.
	const double u12 = std::pow(0.5 / 0.9, 2.0) / 2.0;
	// Lamp 24 is at n = 1.0, a third of the way from yellow (0.9) to red (1.2). The squared third
	// gives 1/9, so green has lost a ninth of its 200 while red stays full.
	const double k24 = 2.0 * (std::pow(0.1 / 0.3, 2.0) / 2.0 + 0.5) - 1.0;
	const Case cases[] = {
		{0, 0.0, 200.0 / 255.0},
		{12, 2.0 * u12 * 200.0 / 255.0, 200.0 / 255.0},
		{24, 200.0 / 255.0, (200.0 - k24 * 200.0) / 255.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.lamp);
		EXPECT_NEAR(c.red, zones[c.lamp].red, 1e-12);
		EXPECT_NEAR(c.green, zones[c.lamp].green, 1e-12);
		EXPECT_NEAR(0.0, zones[c.lamp].blue, 1e-12);
	}
}

// Opacity is 0.1 for a dark lamp and 0.1 + 0.9 * f for one lit by the fraction f. The lit length
// in lamps is n * 239 / 4 + 0.5, with n the level's place in the range.
TEST(CLevelMeter, BarsLightTheLampsUpToTheLevel)
{
	CMeterSpec spec;
	spec.length = 240;
	spec.vertical = false;
	CMeterWindow window(spec);
	ASSERT_EQ("", window.error);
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
	// Amplitude 1.0 is 0 dB, n = 0.9: 215.1 / 4 + 0.5 = 54.275, so lamp 54 is lit by 0.275 and
	// shows 0.3475. At -54 dB n is 0, which leaves half of lamp 0: 0.55. Silence lights nothing,
	// not even that half.
	const Case cases[] = {
		{1.0, {{0, 1.0}, {53, 1.0}, {54, 0.3475}, {55, 0.1}, {59, 0.1}}},
		{0.0, {{0, 0.1}, {30, 0.1}, {59, 0.1}}},
		{std::pow(10.0, -54.0 / 20.0), {{0, 0.55}, {1, 0.1}, {59, 0.1}}},
	};
	double time = 0.0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.amplitude);
		// Each packet is 0.1 later than the one before. The second case also shows that the bar
		// drops from 0 dB to silence at once, with no lit lamp left over.
		time += 0.1;
		ASSERT_EQ("", window.feed(c.amplitude, time));
		ASSERT_TRUE(meter.prepareDraw());
		EXPECT_LE(meter.getDrawItemCount(), 7) << "five strip pieces, a peak lamp, a threshold line at most";
		for (const auto& [lamp, opacity] : c.lamps)
			EXPECT_NEAR(opacity, window.lampOpacity(lamp), 1e-9) << "lamp " << lamp;
	}
}

// The first two frames do the one-off work of building and settling, so they must run before the
// counting scope opens. After that twenty more frames may not touch the heap, and the draw list
// must keep its length.
TEST(CLevelMeter, ASteadyFrameOnlyPlacesPiecesAndAllocatesNothing)
{
	CMeterSpec spec;
	spec.length = 240;
	spec.vertical = false;
	CMeterWindow window(spec);
	ASSERT_EQ("", window.error);
	ASSERT_EQ("", window.feed(0.5, 0.1));
	ASSERT_TRUE(window.frame());
	ASSERT_TRUE(window.frame());
	const std::int32_t items = window.meter->getDrawItemCount();
	EXPECT_LE(items, 7);
	// The skip ends the test here, so the item limit above is still checked in builds that can't
	// count allocations.
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	zem_test::CAllocationScope scope;
	for (int i = 0; i < 20; ++i)
		window.frame();
	EXPECT_EQ(0u, scope.counts().heapCalls);
	EXPECT_EQ(items, window.meter->getDrawItemCount());
}

// The level's weight is split between two neighbouring lamps. -24 dB is n = 0.5: 119.5 / 4 + 0.5 =
// 30.375, so lamp 30 gets 0.375 of it and lamp 29 the other 0.625.
TEST(CLevelMeter, DensityGlowsWhereTheLevelStays)
{
	CMeterSpec spec;
	spec.length = 240;
	spec.vertical = false;
	spec.extra = "is-density-mode='true'";
	CMeterWindow window(spec);
	ASSERT_EQ("", window.error);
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
	// A reference into the meter: later packets change these bins in place. It must not be read
	// once the histogram has been dropped at the end of the test.
	const CArray<double>& bins = *meter.getHistogram(0);
	EXPECT_NEAR(0.5625, bins[29], 1e-12);
	EXPECT_NEAR(0.3375, bins[30], 1e-12);
	EXPECT_EQ(0.0, bins[31]);
	ASSERT_EQ("", window.feed(amplitude, 0.3));
	// Each update first decays the bins by 10^-0.1, about 0.794, for a 0.1 step at peak time 1,
	// then adds the same share again: 0.5625 * 0.794 + 0.5625 = 1.0093.
	EXPECT_NEAR(1.0093, bins[29], 1e-4);
	EXPECT_NEAR(0.6056, bins[30], 1e-4);
	ASSERT_TRUE(meter.prepareDraw());
	EXPECT_NEAR(1.0, window.lampOpacity(29), 1e-9) << "drawn at most at 1";
	EXPECT_NEAR(0.1 + 0.9 * bins[30], window.lampOpacity(30), 1e-9);
	EXPECT_NEAR(0.645, window.lampOpacity(30), 5e-4);
	EXPECT_NEAR(0.1, window.lampOpacity(10), 1e-9);

	// An inactive channel only decays, by the step of the previous interval.
	const double before = bins[29];
	// The level passed along has no effect while the channel is inactive: bin 29 shrinks by the
	// decay factor and gains nothing.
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
	// The meter is anchored exactly when vertical and inverted are equal. Otherwise lamp 0 lies at
	// the far end, and its 4 pixels start at 100 - 4 = 96.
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
		ASSERT_EQ("", window.error);
		EXPECT_EQ(c.anchored, window.meter->isAnchored());
		double x = 0.0;
		double y = 0.0;
		window.meter->getStripOrigin(0, 0, false, x, y);
		EXPECT_DOUBLE_EQ(c.lampZeroAxis, c.vertical ? y : x);
	}
}

// Only channel 0 gets a packet. Channel 1 stays empty, so what it draws depends on whether its
// group number equals that of channel 0.
TEST(CLevelMeter, DisabledMeterDimsItsStripsAndEmptyChannelsBorrowTheirGroup)
{
	CMeterWindow window(CMeterSpec{});
	ASSERT_EQ("", window.error);
	CLevelMeter& meter = *window.meter;
	window.listener()->setChannelCount(2);
	ASSERT_EQ("", window.settle());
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
	// Disabling multiplies the strip opacities by 0.25: a lit lamp goes from 1.0 to 0.25 and a
	// dark one from 0.1 to 0.025. Amplitude 0.5 is about -6 dB and ends near lamp 20, so lamp 23
	// is dark.
	EXPECT_NEAR(0.25, window.lampOpacity(0), 1e-9);
	EXPECT_NEAR(0.025, window.lampOpacity(23), 1e-9);
	// Without this flag the loop would also pass when the draw list holds no peak lamp at all.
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
