/*
 * Tests the spectrum view as a pipeline: packets go in, a curve is computed, and levels, draw
 * operations and pixels come out. CSpectrumTree builds a view from XML and drives it with channel
 * lists, packets, settings and a frame clock set by hand. An empty string from its calls means
 * success. Data and setting changes only mark the curve dirty, and prepareDraw recomputes it, so
 * the tests watch getIsCurveDirty between the two. Tests that need pixel columns open a window
 * through CViewPaintHarness first.
 */
#include "UI/Controls/CSpectrum.h"

#include "Core/CAttrMap.h"
#include "UI/CSpectrumCurve.h"
#include "support/AllocationHook.h"
#include "support/PngWriter.h"
#include "support/SpectrumTree.h"
#include "support/TempFolder.h"
#include "support/ViewPaintHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CSpectrumPacketSpec;
using zem_test::CSpectrumTree;
using zem_test::flatBins;
using zem_test::numpyPython;
using zem_test::pinkBins;
using zem_test::spectrumXml;
using zem_test::writeCurveFile;

// The result has one entry per channel, so comparing it with a literal vector checks the channel
// count as well as which channels hold data.
std::vector<bool> flags(const CSpectrum* view)
{
	std::vector<bool> out;
	for (std::int32_t c = 0; c < view->getCurve()->hasData.count(); ++c)
		out.push_back(view->getCurve()->hasData[c]);
	return out;
}

// A null state or source leaves that parameter out of the event instead of sending an empty one.
// The sense of the state is inverted: "false" freezes the view and "true" thaws it. The return
// value is the first line of the error, empty on success.
std::string freeze(CSpectrum* view, const char* state, const char* source = nullptr)
{
	CAttrMap params;
	if (state != nullptr)
		params.findOrInsertCStr("state")->value.setFromString(CString(state));
	if (source != nullptr)
		params.findOrInsertCStr("source")->value.setFromString(CString(source));
	return zem_test::takeFirstLine(view->runEvent(CString("freeze"), params));
}

TEST(CSpectrum, SetUp)
{
	struct Case
	{
		const char* what;
		std::string view;
		const char* error;
		bool hasTimer;
	};
	// The timer exists only where data can expire: a timeout of 0.01 and a static view both load
	// without one. A live view needs a visual object name, while a static view must not have one.
	const Case cases[] = {
		{"live", spectrumXml(), "", true},
		{"no expiry", spectrumXml("inactive-timeout='0.01'"), "", false},
		{"static with a name", spectrumXml("is-static='true'"),
			"Visual object name is defined for static spectrum.", false},
		{"live without a name", "<ui:spectrum name='spectrum' viz-name='' color-swatch='ui.swatch' group-selector='ui.groupsel'/>",
			"Visual object name is not defined.", false},
		{"static", "<ui:spectrum name='spectrum' is-static='true' color-swatch='ui.swatch' group-selector='ui.groupsel'/>", "", false},
	};
	for (const Case& c : cases)
	{
		CSpectrumTree tree(c.view);
		EXPECT_NE(tree.error().find(c.error), std::string::npos) << c.what << ": " << tree.error();
		// A case that expects an error ends here, since the checks below need a view that loaded.
		if (*c.error != '\0')
			continue;
		ASSERT_NE(tree.spectrum, nullptr) << c.what << ": " << tree.error();
		EXPECT_EQ(tree.spectrum->getUpdateTimer() != nullptr, c.hasTimer) << c.what;
		if (c.hasTimer)
		{
			EXPECT_DOUBLE_EQ(tree.spectrum->getUpdateTimer()->getAttrDouble("interval"), 1.0) << c.what;
		}
	}
	// A bridge attribute makes the UI parameter of that setting, which registers with the view.
	CSpectrumTree bridged(spectrumXml("smoothing-bridge='ui.smoothing-bridge'"), zem_test::bridgeXml("smoothing-bridge", "p.smoothing"));
	// Only the smoothing bridge was given, so the slope parameter must be absent. This shows that
	// a parameter is made per attribute and not for the whole set.
	ASSERT_EQ(bridged.error(), "");
	EXPECT_NE(bridged.spectrum->findObject(CString(".ui-param-smoothing")), nullptr);
	EXPECT_EQ(bridged.spectrum->findObject(CString(".ui-param-slope")), nullptr);
}

TEST(CSpectrum, PacketIntakeThroughTheHub)
{
	{
		// Export slot -1: a packet's channel is found by its code in the channel list.
		CSpectrumTree tree(spectrumXml());
		ASSERT_EQ(tree.error(), "");
		// A packet's code is matched to the list entry whose character lies that far after '1':
		// code 0 is "1", code 1 is "2" and code 9 is ":". The view's own index is the position in
		// the list, so code 9 lands at index 2.
		ASSERT_EQ(tree.setList("audio-channel-list", {"1", "2", ":"}), "");
		EXPECT_EQ(tree.spectrum->getChannelCount(), 3);
		EXPECT_EQ(tree.feed({{9, 0, -1, flatBins(0.5)}}), "");
		EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false, true}));
		// Another group, an unlisted channel, another stream: ignored.
		EXPECT_EQ(tree.feed({{0, 1, -1, flatBins(0.5)}, {5, 0, -1, flatBins(0.5)}}), "");
		EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(0.5)}}, "other"), "");
		EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false, true}));
		// No prepareDraw has run in this block, so the accepted packet's mark is still standing.
		EXPECT_TRUE(tree.spectrum->getIsCurveDirty());
		EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(0.25)}}), "");
		EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{true, false, true}));
		// The packet was copied: the view keeps it after the hub let go of its own.
		EXPECT_EQ(tree.spectrum->getCurve()->packets[0]->values[7], 0.25);
		// A new channel set clears the data.
		ASSERT_EQ(tree.setList("audio-channel-list", {"1"}), "");
		// Code 0 is still listed and had data, yet its flag is cleared too: a new list drops the
		// data of channels that stay.
		EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false}));
	}
	{
		// Export slot 2: channel 5 grows the view to six channels; other slots and channels past
		// the cap are refused.
		CSpectrumTree tree(spectrumXml("export-slot='2' is-imported='true'"));
		ASSERT_EQ(tree.error(), "");
		// With an export slot the packet's channel is the index itself, with no channel list
		// involved. Channel 5 therefore needs six entries, and the five before it exist without
		// data.
		EXPECT_EQ(tree.feed({{5, 0, 2, flatBins(0.5)}}), "");
		EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false, false, false, false, true}));
		EXPECT_EQ(tree.feed({{1, 0, 3, flatBins(0.5)}}), "");
		// These packets go straight to onVizData, so the view's own range check is what refuses
		// them, not the hub.
		CAudioVizDataSpectrum far;
		far.slot = 2;
		// Channels count from 0, so the cap itself is the first index out of range, and -1 tests
		// the other end.
		far.channel = CSpectrum::kMaxExportChannels;
		tree.spectrum->onVizData(CString("s"), &far);
		far.channel = -1;
		tree.spectrum->onVizData(CString("s"), &far);
		EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false, false, false, false, true}));
		// The last valid index grows the view to exactly the cap, which pins the limit from the
		// inside.
		far.channel = CSpectrum::kMaxExportChannels - 1;
		tree.spectrum->onVizData(CString("s"), &far);
		EXPECT_EQ(tree.spectrum->getChannelCount(), CSpectrum::kMaxExportChannels);
	}
}

TEST(CSpectrum, ExpiryAndFreezing)
{
	CSpectrumTree tree(spectrumXml(), "<ui:button-base name='freeze-button'/>");
	ASSERT_EQ(tree.error(), "");
	ASSERT_EQ(tree.setList("audio-channel-list", {"1", "2"}), "");
	// Expiry is judged per channel from its last packet. Channel 0 is fed at 10.0 and channel 1
	// again at 10.6, so at 11.2 their ages are 1.2 and 0.6 and only channel 0 expires. At 12.0
	// channel 1 is 1.4 old and goes as well.
	tree.setFrameTime(10.0);
	EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(1.0)}, {1, 0, -1, flatBins(1.0)}}), "");
	tree.setFrameTime(10.6);
	EXPECT_EQ(tree.feed({{1, 0, -1, flatBins(1.0)}}), "");
	// prepareDraw is called for its effect of clearing the dirty mark. Its result does not matter
	// here, hence the "|| true". Without this call the later check for a dirty curve would prove
	// nothing.
	ASSERT_TRUE(tree.spectrum->prepareDraw() || true);
	EXPECT_FALSE(tree.spectrum->getIsCurveDirty());
	// Channel 0 ages past the timeout alone: the curve is recomputed from channel 1.
	tree.setFrameTime(11.2);
	EXPECT_EQ(tree.tick(), "");
	EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, true}));
	EXPECT_TRUE(tree.spectrum->getIsCurveDirty());
	tree.setFrameTime(12.0);
	EXPECT_EQ(tree.tick(), "");
	EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false}));

	// Frozen: packets are ignored and a timeout waits for the thaw.
	EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(1.0)}}), "");
	EXPECT_EQ(freeze(tree.spectrum, "false", "ui.freeze-button"), "");
	EXPECT_TRUE(tree.spectrum->getIsFrozen());
	EXPECT_EQ(tree.feed({{1, 0, -1, flatBins(1.0)}}), "");
	// The timeout arrives while the view is frozen, and the clock then moves to 20.0, 8 after
	// channel 0's last packet. The data must survive both until the thaw below, which clears it
	// within the same event.
	tree.spectrum->onVizTimeout();
	tree.setFrameTime(20.0);
	EXPECT_EQ(tree.tick(), "");
	EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{true, false}));
	EXPECT_EQ(freeze(tree.spectrum, "true"), "");
	EXPECT_FALSE(tree.spectrum->getIsFrozen());
	EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false}));

	// A state that is no bool freezes; "group-change" thaws, clears and releases the button.
	EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(1.0)}}), "");
	EXPECT_EQ(freeze(tree.spectrum, "maybe"), "");
	EXPECT_TRUE(tree.spectrum->getIsFrozen());
	// The freeze just above named no source, so the test presses the button itself. The 0 read
	// back later can then only come from the "group-change" event.
	ASSERT_EQ(zem_test::takeFirstLine(tree.tree->find("ui.freeze-button")->setAttrInt(CString("is-active"), 1, true)), "");
	EXPECT_EQ(zem_test::takeFirstLine(tree.spectrum->runEvent(CString("group-change"))), "");
	EXPECT_FALSE(tree.spectrum->getIsFrozen());
	EXPECT_EQ(flags(tree.spectrum), (std::vector<bool>{false, false}));
	EXPECT_EQ(tree.tree->find("ui.freeze-button")->getAttrInt("is-active"), 0);

	// The freeze source must be a button.
	EXPECT_NE(freeze(tree.spectrum, "false", "ui.swatch"), "");
	EXPECT_NE(freeze(tree.spectrum, "false", "ui.nothing"), "");
}

TEST(CSpectrum, LevelAtColumnAndDrawRecords)
{
	CSpectrumTree tree(spectrumXml());
	ASSERT_EQ(tree.error(), "");
	// The window is 300 pixels wide at scale 1, and the curve gets one point per pixel column, so
	// valid columns run from 0 to 299.
	zem_test::CViewPaintHarness harness(tree.tree->get<CView>("main"), 0);
	harness.openWindow(300, 120, 1.0);
	ASSERT_EQ(tree.setList("audio-channel-list", {"1"}), "");
	EXPECT_FALSE(tree.spectrum->prepareDraw());
	// -300 is the level reported when there is nothing to read: here without data, and further
	// down for columns -1 and 300.
	EXPECT_EQ(tree.spectrum->levelAtColumn(10), -300.0);
	EXPECT_FALSE(tree.spectrum->hasData());

	// A flat -30 dB spectrum at N 2048 (no block-size correction) on the -90..0 dB axis.
	EXPECT_EQ(tree.feed({{0, 0, -1, flatBins(std::pow(10.0, -1.5))}}), "");
	EXPECT_TRUE(tree.spectrum->prepareDraw());
	EXPECT_TRUE(tree.spectrum->hasData());
	const CSpectrumCurve& curve = *tree.spectrum->getCurve();
	ASSERT_EQ(curve.points.count(), 300);
	EXPECT_DOUBLE_EQ(curve.freqLeft, 20.0);
	EXPECT_NEAR(curve.freqRight, 20000.0, 1e-6);
	for (std::int32_t i = 0; i < curve.points.count(); ++i)
		ASSERT_NEAR(tree.spectrum->levelAtColumn(i), -30.0, 0.1) << i;
	EXPECT_EQ(tree.spectrum->levelAtColumn(-1), -300.0);
	EXPECT_EQ(tree.spectrum->levelAtColumn(300), -300.0);
	// The line alone is one draw operation; a filled view prepares two, as the imported view below
	// shows.
	EXPECT_EQ(tree.spectrum->getPreparedOpCount(), 1);
	EXPECT_NE(tree.spectrum->getSpectrumColor(), nullptr);

	// Nothing changed: no recomputation. Settings mark the curve; one frame recomputes it once.
	EXPECT_FALSE(tree.spectrum->getIsCurveDirty());
	ASSERT_EQ(zem_test::takeFirstLine(tree.spectrum->setAttr(CString("gain-shift"), CString("6"), true)), "");
	EXPECT_TRUE(tree.spectrum->getIsCurveDirty());
	EXPECT_TRUE(tree.spectrum->prepareDraw());
	EXPECT_FALSE(tree.spectrum->getIsCurveDirty());
	// The shift is added in dB: -30 + 6 = -24.
	EXPECT_NEAR(tree.spectrum->levelAtColumn(150), -24.0, 0.1);

	// An imported view follows "is-filled" while import filling is on.
	CSpectrumTree imported(spectrumXml("export-slot='0' is-imported='true'"));
	ASSERT_EQ(imported.error(), "");
	zem_test::CViewPaintHarness importedHarness(imported.tree->get<CView>("main"), 0);
	importedHarness.openWindow(300, 120, 1.0);
	EXPECT_EQ(imported.feed({{0, 0, 0, flatBins(0.1)}}), "");
	ASSERT_EQ(zem_test::takeFirstLine(imported.spectrum->setAttr(CString("is-filled"), CString("true"), true)), "");
	EXPECT_TRUE(imported.spectrum->getIsFilled());
	EXPECT_TRUE(imported.spectrum->prepareDraw());
	EXPECT_EQ(imported.spectrum->getPreparedOpCount(), 2);
	// With import filling off, the later "is-filled" change to false is accepted without an error
	// but has no effect, so the view stays filled.
	ASSERT_EQ(zem_test::takeFirstLine(imported.spectrum->setAttr(CString("is-import-spectrum-filling"), CString("false"), true)), "");
	ASSERT_EQ(zem_test::takeFirstLine(imported.spectrum->setAttr(CString("is-filled"), CString("false"), true)), "");
	EXPECT_TRUE(imported.spectrum->getIsFilled());
}

TEST(CSpectrum, SettingsFromUIParameters)
{
	const std::string settings = CSpectrumTree::settingXml("filled-display", 1) + CSpectrumTree::settingXml("static-filled-display", 1) +
		CSpectrumTree::settingXml("slope", 100) + CSpectrumTree::settingXml("smoothing", 100) + CSpectrumTree::settingXml("offset", 10) +
		CSpectrumTree::settingXml("align0db", 1) + CSpectrumTree::settingXml("antialias", 1);
	CSpectrumTree tree(spectrumXml("", settings));
	ASSERT_EQ(tree.error(), "");
	CSpectrum* view = tree.spectrum;
	// The reference is taken once and read after all the cases, so it relies on the view keeping
	// the same curve object while settings change.
	const CSpectrumCurve& curve = *view->getCurve();
	ASSERT_TRUE(view->prepareDraw() || true);
	struct Case
	{
		const char* setting;
		double value;
		bool marksCurve;
	};
	// Integers round half away from zero; a slope change within the relative epsilon is none.
	const Case cases[] = {
		{"smoothing", 2.5, true},
		{"smoothing", 3.0, false},
		{"offset", 2.0, true},
		{"slope", 4.5, true},
		{"slope", std::nextafter(4.5, 5.0), false},
		{"align0db", 0.7, true},
		{"align0db", 0.9, false},
		{"antialias", 0.5, false},
		{"filled-display", 1.0, false},
		{"static-filled-display", 1.0, false},
	};
	// The cases share one view and run in order, each starting from the value the previous ones
	// left. Smoothing 2.5 becomes 3, so the following 3.0 changes nothing. Likewise 0.7 and 0.9
	// both round to 1 for align0db.
	for (const Case& c : cases)
	{
		// Clears the mark left by the previous case, so that the flag read below belongs to this
		// setting alone.
		ASSERT_TRUE(view->prepareDraw() || true);
		ASSERT_EQ(tree.set(c.setting, c.value), "") << c.setting;
		EXPECT_EQ(view->getIsCurveDirty(), c.marksCurve) << c.setting << " " << c.value;
	}
	EXPECT_EQ(curve.smoothing, 3);
	EXPECT_EQ(curve.offsetMode, 2);
	// Exact equality shows that the slope within the epsilon was dropped and not stored quietly.
	EXPECT_EQ(curve.slope, 4.5);
	EXPECT_TRUE(curve.alignZero);
	EXPECT_TRUE(view->getIsAntialias());
	EXPECT_TRUE(view->getIsFilled());
}

TEST(CSpectrum, FramesAfterTheFirstDoNotAllocate)
{
	// Without the hook the count would prove nothing, so the test skips instead of passing.
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this build";
	CSpectrumTree tree(spectrumXml("", CSpectrumTree::settingXml("filled-display", 1) + CSpectrumTree::settingXml("antialias", 1)));
	ASSERT_EQ(tree.error(), "");
	zem_test::CViewPaintHarness harness(tree.tree->get<CView>("main"), 0);
	harness.openWindow(600, 200, 1.0);
	ASSERT_EQ(tree.setList("audio-channel-list", {"1", "2"}), "");
	ASSERT_EQ(tree.set("filled-display", 1.0), "");
	ASSERT_EQ(tree.set("antialias", 1.0), "");
	CAudioVizDataSpectrum packet;
	packet.sampleRate = 48000.0;
	packet.blockSize = 8192;
	// A block of 8192 samples has 8192 / 2 + 1 = 4097 bins, from zero frequency to half the sample
	// rate.
	packet.values.resize(4097);
	for (int b = 0; b < 4097; ++b)
		packet.values[b] = 1.0 / (1 + b);
	// Both channels get a packet of full size before counting starts, so that storage made on
	// first use is already there.
	for (std::int32_t channel = 0; channel < 2; ++channel)
	{
		packet.channel = channel;
		tree.spectrum->onVizData(CString("s"), &packet);
	}
	ASSERT_TRUE(tree.spectrum->prepareDraw());
	ASSERT_EQ(tree.spectrum->getPreparedOpCount(), 2);
	// Counting starts here, after the first prepareDraw. The four frames feed channels 0, 1, 0, 1
	// at an unchanged size, so packet intake and curve recomputation must both reuse their
	// buffers.
	zem_test::CAllocationScope scope;
	for (int frame = 0; frame < 4; ++frame)
	{
		packet.channel = frame % 2;
		tree.spectrum->onVizData(CString("s"), &packet);
		tree.spectrum->prepareDraw();
	}
	EXPECT_EQ(scope.counts().heapCalls, 0u);
}

TEST(CSpectrum, PinkSpectrumPictureAgreesWithNumpyModel)
{
	const std::string python = numpyPython();
	// Without numpy the test still paints, checks the pixels and writes the picture. Only the
	// comparison with the model is left out.
	const bool hasNumpy = !python.empty();
	zem_test::TempFolder folder;
	CLinearBitmap sheet;
	// The sheet stacks both pictures: 400 by 150 at row 0, then 800 by 300 at row 150, which ends
	// at row 450.
	ASSERT_EQ(sheet.resize(800, 450, true), nullptr);
	for (int y = 0; y < sheet.height; ++y)
		zem::pixel::fillRow(sheet.pixelAt(0, y), 0xFF000000u, sheet.width);
	struct Case
	{
		double scale;
		std::int32_t smoothing;
		int sheetY;
	};
	const Case cases[] = {{1.0, 0, 0}, {2.0, 5, 150}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.scale);
		CSpectrumTree tree(spectrumXml("", CSpectrumTree::settingXml("filled-display", 1) + CSpectrumTree::settingXml("smoothing", 15)));
		ASSERT_EQ(tree.error(), "");
		zem_test::CViewPaintHarness harness(tree.tree->get<CView>("main"), 0);
		harness.openWindow(400, 150, c.scale);
		ASSERT_EQ(tree.setList("audio-channel-list", {"1"}), "");
		ASSERT_EQ(tree.feed({{0, 0, -1, pinkBins(4097, 48000.0)}}), "");
		ASSERT_EQ(tree.set("filled-display", 1.0), "");
		ASSERT_EQ(tree.set("smoothing", c.smoothing), "");
		ASSERT_TRUE(tree.spectrum->getIsFilled());
		ASSERT_EQ(tree.spectrum->getCurve()->smoothing, c.smoothing);
		// Painting must come before compose, which hands over the window's pixels for the checks
		// below.
		ASSERT_GT(harness.paint(), 0);
		CLinearBitmap window;
		harness.compose(window);
		ASSERT_EQ(window.width, static_cast<int>(400 * c.scale));
		sheet.copyRect(window, 0, c.sheetY, {0, 0, window.width, window.height});

		const CSpectrumCurve& curve = *tree.spectrum->getCurve();
		ASSERT_EQ(curve.points.count(), window.width);
		// Each column is lit from about its row down: the curve's line lies on the computed rows.
		for (std::int32_t i = 1; i + 1 < curve.points.count(); i += 7)
		{
			// Scans down to the first pixel that is not opaque black, the top of the lit part of
			// the column.
			int first = 0;
			while (first < window.height && window.pixelWord(i, first) == 0xFF000000u)
				++first;
			// Rows grow downward, so the minimum is the highest point. The line to a neighbour can
			// light this column above its own point, so the neighbours set the upper limit. With
			// rows 40, 42 and 45, the first lit pixel must lie between 39 and 43.
			const double highest = std::min({curve.points[i - 1].y, curve.points[i].y, curve.points[i + 1].y});
			// Rows above the window are clipped to its top.
			EXPECT_GE(first, std::max(0.0, std::floor(highest) - 1)) << "column " << i;
			EXPECT_LE(first, std::max(0.0, std::ceil(curve.points[i].y) + 1)) << "column " << i;
		}
		if (hasNumpy)
		{
			// The file is written anew for each scale, and the script reads it from the command
			// line. The paths are quoted so that spaces in them survive the shell.
			writeCurveFile(folder.file("curve.txt"), curve);
			const std::string command = python + " '" + std::string(ZEM_TEST_SOURCE_DIR) + "/tests/UI/Controls/spectrum_rows.py' '" +
				folder.file("curve.txt") + "'";
			EXPECT_EQ(std::system(command.c_str()), 0) << "the rows differ from the model by more than 1 px";
		}
	}
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/spectrum.png", sheet));
	// The skip comes last, so that the pixel checks and the picture are done before the test is
	// reported as skipped.
	if (!hasNumpy)
		GTEST_SKIP() << "python3 with numpy is missing: rows not checked against the model";
}

} // namespace
} // namespace ZEM_UNITY_ID
