// The curve surface's right button, wheel, extra buttons, zoom and pan over a headless tree with a
// recording interface client: values written, undo steps sent, selection and scroll attributes.
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CClipboard.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"
#include "support/ControlSurfaceTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;
using CPointView = zem::CControlSurfaceStructs::CPointView;

// Band parameters 0..1 (positions equal values), a dynamics parameter, filter types Off, Peaking,
// Lo-shelf, Hi-shelf with their value list, the global settings, a log frequency range, and two
// scrollable views "main.sx" (x) and "main.sy" (alternative y).
zem_test::CSurfaceTreeExtras pointerExtras()
{
	zem_test::CSurfaceTreeExtras extras;
	// Both precisions are set here so the wheel tests do not depend on the defaults. The tests
	// still read them back through the settings object when they work out a step.
	extras.ui = "<ui:global-settings name='global-settings' mouse-wheel-precision='0.5' shift-key-precision='0.5'/>"
		"<ui:min-max name='freqs' min='20' max='16000' is-log='true' scale-power='1'/>";
	extras.describe = [](zem_test::CRecordingConnector& connector) {
		zem_test::CParamSpec dyn{"Dyn"};
		connector.describe("dyn", dyn, {{0.5, 0.5, 0.5}});
		zem_test::CParamSpec mode{"Type"};
		mode.converter = "shared::audio.paramcvt.enum";
		// The largest value is 3 because the four names below have the values 0 to 3. Adding a
		// type means changing both.
		mode.maxValues = {3.0};
		mode.stateNames = {"Off", "Peaking", "Lo-shelf", "Hi-shelf"};
		// The bands start as Hi-shelf, Off and Peaking, which puts one on the last type, one on
		// the first and one between them, as the wrap test needs. rows() has to give the same
		// values.
		connector.describe("mode", mode, {{3.0, 0.0, 1.0}});
	};
	return extras;
}

// The attrs text never reaches the XML. It is only searched for the words "freqs", which selects
// the logarithmic x range, and "vertical", which turns the layer; anything else in it has no
// effect.
std::string pointerLayerXml(bool withDynamics, const std::string& attrs = "")
{
	std::string params;
	for (const char* role : {"count", "x", "y", "bw", "mode", "dyn"})
	{
		if (std::string(role) == "dyn" && !withDynamics)
			continue;
		// This one role has two names: the bridge is ui.mode-bridge, but the layer's parameter is
		// ui-param-filter-mode. Tests therefore read it with value("filter-mode", ...).
		const std::string name = std::string(role) == "mode" ? "filter-mode" : role;
		params += "<ui:ui-param name='ui-param-" + name + "' bridge='ui." + role + "-bridge' element='0' group-selector='0'/>";
	}
	// Has no bridge: it is a plain attribute of the interface, through which the layer publishes
	// the selected band, so no connector values are needed for it.
	params += "<ui:ui-param name='ui-param-sel' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='0'/>";
	params += "<ui:value-list name='filter-mode-values' mode='audio-enum-value' bridge='ui.mode-bridge' group-selector='0' ui-param-tag='ui:ui-param'/>";
	return "<ui:control-surface-layer name='main' min-max-x='" + std::string(attrs.find("freqs") != std::string::npos ? "ui.freqs" : "ui.xs") +
		"' min-max-y='ui.ys' is-editable='true' filter-mode-value-list='.filter-mode-values'" +
		(attrs.find("vertical") != std::string::npos ? " is-vertical='true'" : "") + ">" + params + "</ui:control-surface-layer>";
}

// A surface with three bands and hand-made point views. Nothing is drawn in a headless tree, so
// hit testing has no views until the constructor supplies them; the tests then send events in plot
// pixels and read back values, undo labels and selection.
class CPointerSurface
{
public:
	CPointerSurface(const std::string& surfaceAttrs, bool withDynamics = true, const std::string& layerHint = "")
		: tree("scroller-base-view-x='main.sx' scroller-base-view-y-alt='main.sy' " + surfaceAttrs,
			  pointerLayerXml(withDynamics, layerHint), rows(), pointerExtras())
	{
		// A tree that failed to build has no surface. Leaving here lets the test report
		// tree.error(), which it has to check before it uses cs.
		if (tree.surface == nullptr)
			return;
		cs = tree.surface;
		// The numbers behind the pixel positions in the tests: the origin is (10, 5) and the size
		// 200 x 100, so pixel x 50 is 0.2 and pixel y 43 is 1 - 38 / 100 = 0.62, as y grows
		// upward.
		cs->setPlotRect(10.0, 5.0, 200.0, 100.0);
		// Three point views in a column each: y 20, 50 and 80.
		CArrayOfViews views;
		// The centres are (30, 20), (50, 50) and (70, 80), each with a 10 x 10 hit box. x matches
		// the band's value, but y does not: all bands have the value 0.5, and separate heights
		// keep the boxes and rows apart.
		for (int i = 0; i < 3; ++i)
		{
			CPointView view;
			view.layer = 0;
			view.point = i;
			view.x = 10.0 + 200.0 * (0.1 * (i + 1));
			view.y = 20.0 + 30.0 * i;
			view.hitX = view.x - 5.0;
			view.hitY = view.y - 5.0;
			view.hitWidth = 10.0;
			view.hitHeight = 10.0;
			views.add(view);
		}
		cs->setPointViews(views);
	}
	using CArrayOfViews = zem::CArray<CPointView>;
	// Sets each band row the tests compare with, so the expected numbers stand on their own and
	// not on the defaults of the shared helper. The mode row repeats the values given in
	// pointerExtras().
	static zem_test::CBandRows rows()
	{
		zem_test::CBandRows made;
		made.count = 3.0;
		made.x = {0.1, 0.2, 0.3};
		made.y = {0.5, 0.5, 0.5};
		made.bw = {0.25, 0.25, 0.25};
		made.mode = {3.0, 0.0, 1.0};
		return made;
	}
	double value(const char* role, int element) const
	{
		return tree.tree->param(("main.plot.cs.main.ui-param-" + std::string(role)).c_str())->getValue(element)[0];
	}
	// Values travel as text, as in an event from outside, so numbers and flags are given as
	// strings. The result is the first line of the error, empty on success.
	std::string run(const char* event, std::vector<std::pair<const char*, std::string>> values) const
	{
		zem::CAttrMap params;
		for (const auto& [name, text] : values)
			params.findOrInsertCStr(name)->value.setFromString(zem::CString(text.c_str()));
		return zem_test::takeFirstLine(cs->runEvent(zem::CString(event), params));
	}
	std::vector<std::string> undoLabels() const { return zem_test::sentUndoLabels(tree); }
	// Keeps just the point index, in the order of the selection. That is enough here because the
	// surface has a single layer.
	std::vector<int> selected() const
	{
		std::vector<int> points;
		for (const CPointRef& ref : cs->getSelection()->getPoints())
			points.push_back(ref.point);
		return points;
	}
	zem::CGlobalSettings* settings() const { return tree.tree->get<zem::CGlobalSettings>("ui.global-settings"); }
	// The surface names its scrollers by path and is built before they exist, so a test can add
	// them afterwards. A test that does not zoom can leave them out.
	zem::CView* addScroller(const char* name, const char* attrs) const
	{
		zem::CAttrMap map;
		zem::CStringList pairs;
		zem::CString(attrs).split(pairs, U' ', true, true);
		for (const zem::CString* pair : pairs)
		{
			const int at = pair->find("=");
			// Splits at the first "=": for "offset-x=0" that is position 8, giving the name
			// "offset-x" and the value "0". The pairs themselves are split at spaces, so a value
			// cannot contain one.
			map.findOrInsert(pair->substring(0, at))->value.setFromString(pair->substring(at + 1, pair->length() - at - 1));
		}
		zem::CView* made = nullptr;
		zem::CErrorChain::logAndRelease(tree.tree->find("main")->createChild(made, zem::CString("ui:view"), zem::CString(name), false, nullptr, &map));
		return made;
	}

	CControlSurfaceTree tree;
	zem_test::CCountingControlSurface* cs = nullptr;
};

TEST(CControlSurfaceEvents, TheWheelStepsTheHoveredBandsBandwidthAndSelectsIt)
{
	struct CCase
	{
		const char* name;
		bool shift;
		bool ctrl;
		bool withDynamics;
		double delta;
		// Whether the step (delta times the wheel precision, times the shift precision) lands on
		// the bandwidth or on the dynamics.
		double bwSteps;
		double dynSteps;
	};
	// The last two columns are factors of 0 or 1 that say where the step lands, not how large it
	// is; the step already contains delta, which is why two steps down also has 1. Ctrl sends the
	// step to the dynamics, and falls back to the bandwidth when the layer has no such parameter.
	const CCase cases[] = {
		{"one step up", false, false, true, 1.0, 1.0, 0.0},
		{"two steps down", false, false, true, -2.0, 1.0, 0.0},
		{"with shift", true, false, true, 1.0, 1.0, 0.0},
		{"with ctrl: dynamics", false, true, true, 1.0, 0.0, 1.0},
		{"with ctrl, no dynamics parameter", false, true, false, 1.0, 1.0, 0.0},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CPointerSurface s("", c.withDynamics);
		ASSERT_EQ(s.tree.error(), "");
		const double step = c.delta * s.settings()->getMouseWheelPrecision() * (c.shift ? s.settings()->getShiftKeyPrecision() : 1.0);
		// Guards the checks below: with a step near zero, a wheel that did nothing would pass
		// them.
		ASSERT_GT(std::fabs(step), 0.001);
		// The event carries no position, so the hovered point set here decides which band changes.
		s.cs->setHoveredPoint(CPointRef{0, 1});
		ASSERT_EQ(s.run("mouse-wheel", {{"delta", std::to_string(c.delta)}, {"is-shift", c.shift ? "1" : "0"}, {"is-ctrl", c.ctrl ? "1" : "0"}}), "");
		EXPECT_NEAR(s.value("bw", 1), 0.25 + c.bwSteps * step, 1e-9);
		EXPECT_NEAR(s.value("bw", 0), 0.25, 1e-12);
		// Without the dynamics parameter there is nothing to look up, so the read has to be
		// skipped.
		if (c.withDynamics)
		{
			EXPECT_NEAR(s.value("dyn", 1), 0.5 + c.dynSteps * step, 1e-9);
		}
		// The band is published as the selected one; it becomes current once drawn.
		EXPECT_TRUE(s.selected().empty());
		// The published number is one above the point's index: point 1 gives 2.
		EXPECT_EQ(s.value("sel", 0), 2.0);
		// The selection itself is still empty after the event; the band waits as the pending
		// point. Code that needs the band at once cannot rely on getPoints().
		EXPECT_TRUE(s.cs->getSelection()->getPendingPoint() == (CPointRef{0, 1}));
		EXPECT_EQ(s.undoLabels().size(), 1u);
	}
}

TEST(CControlSurfaceEvents, EachWheelStepIsItsOwnUndoStepUnlessADragRuns)
{
	CPointerSurface s("");
	ASSERT_EQ(s.tree.error(), "");
	s.cs->setHoveredPoint(CPointRef{0, 0});
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(s.run("mouse-wheel", {{"delta", "1"}}), "");
	EXPECT_EQ(s.undoLabels().size(), 3u);
	// During a left drag the selected points change, inside the drag's step.
	ASSERT_EQ(s.run("mouse-press", {{"x", "70"}, {"y", "80"}}), "");
	ASSERT_TRUE(s.cs->isGestureRunning());
	ASSERT_EQ(s.selected(), std::vector<int>{2});
	const double before = s.value("bw", 2);
	ASSERT_EQ(s.run("mouse-wheel", {{"delta", "1"}}), "");
	EXPECT_GT(s.value("bw", 2), before);
	// The wheel has changed the value, but its step is held back with the drag. The release then
	// sends one step for both, which makes four.
	EXPECT_EQ(s.undoLabels().size(), 3u);
	ASSERT_EQ(s.run("mouse-release", {{"x", "70"}, {"y", "80"}}), "");
	EXPECT_EQ(s.undoLabels().size(), 4u);
}

// Simple-xy mode: the wheel moves the value of the point nearest the pointer in x.
TEST(CControlSurfaceEvents, TheWheelMovesASimpleXYValue)
{
	zem_test::CBandRows rows;
	rows.xy = {0.2, 0.1, 0.5, 0.2, 0.8, 0.3};
	zem_test::CSurfaceTreeExtras extras;
	extras.ui = "<ui:global-settings name='global-settings' mouse-wheel-precision='0.5' shift-key-precision='0.5'/>";
	CControlSurfaceTree tree("is-simple-xy-param-mode='true'", zem_test::simpleXYLayerXml(), rows, extras);
	ASSERT_EQ(tree.error(), "");
	tree.surface->setPlotRect(10.0, 5.0, 200.0, 100.0);
	zem::CArray<CPointView> views;
	for (int i = 0; i < 3; ++i)
	{
		CPointView view;
		view.layer = 0;
		view.point = i;
		// The views lie at pixel x 50, 110 and 170. The pointer at 125 is 15 from the middle one
		// and 45 from the last, and inside no hit box, so the nearest point is chosen by distance
		// alone.
		view.x = 10.0 + 200.0 * rows.xy[2 * i];
		view.y = 50.0;
		views.add(view);
	}
	tree.surface->setPointViews(views);
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setFromString(zem::CString("125"));
	params.findOrInsertCStr("delta")->value.setFromString(zem::CString("1"));
	ASSERT_EQ(zem_test::takeFirstLine(tree.surface->runEvent(zem::CString("mouse-wheel"), params)), "");
	const double step = tree.tree->get<zem::CGlobalSettings>("ui.global-settings")->getMouseWheelPrecision();
	zem::CUIParam* xy = tree.tree->param("main.plot.cs.main.ui-param-xy");
	// The step goes to the second number of the pair, the value. The position stays, and so do the
	// values of both neighbours.
	EXPECT_NEAR(xy->getValue(1)[1], 0.2 + step, 1e-9);
	EXPECT_NEAR(xy->getValue(1)[0], 0.5, 1e-12);
	EXPECT_NEAR(xy->getValue(0)[1], 0.1, 1e-12);
	EXPECT_NEAR(xy->getValue(2)[1], 0.3, 1e-12);
}

TEST(CControlSurfaceEvents, TheExtraButtonsStepTheFilterTypeWithWrap)
{
	struct CCase
	{
		const char* name;
		int band;
		const char* button;
		double type;
	};
	// Button 1 goes forward and 2 back through types 0 to 3. The bands start at 3, 0 and 1, so the
	// first two cases wrap (3 to 0 and 0 to 3) and the others move by one.
	const CCase cases[] = {
		{"forward on the last type", 0, "1", 0.0},
		{"back on type 0", 1, "2", 3.0},
		{"forward", 2, "1", 2.0},
		{"back", 2, "2", 0.0},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CPointerSurface s("");
		ASSERT_EQ(s.tree.error(), "");
		s.cs->setHoveredPoint(CPointRef{0, c.band});
		ASSERT_EQ(s.run("mouse-xbutton-release", {{"xbutton", c.button}}), "");
		EXPECT_EQ(s.value("filter-mode", c.band), c.type);
		// Comparing the whole list also shows that no second step was sent.
		EXPECT_EQ(s.undoLabels(), std::vector<std::string>{"Type change (1)"});
	}
	// Nothing hovered: nothing changes.
	CPointerSurface s("");
	// With no hovered band the event still succeeds, and it must not leave an empty undo step.
	ASSERT_EQ(s.run("mouse-xbutton-release", {{"xbutton", "1"}}), "");
	EXPECT_TRUE(s.undoLabels().empty());
}

TEST(CControlSurfaceEvents, ZoomRectanglesAndPan)
{
	CPointerSurface s("is-zooming-enabled='true'");
	ASSERT_EQ(s.tree.error(), "");
	// The ratio is the visible share of the axis and the offset is where it starts, so ratio 1
	// with offset 0 shows everything. The smallest ratio is 0.2 in x and 0.1 in y.
	zem::CView* sx = s.addScroller("sx", "is-scrollable=true min-ratio-x=0.2 offset-x=0 ratio-x=1");
	zem::CView* sy = s.addScroller("sy", "is-scrollable=true min-ratio-y=0.1 offset-y=0 ratio-y=1");
	ASSERT_NE(sx, nullptr);
	ASSERT_NE(sy, nullptr);
	// A 9-pixel diagonal (plot 200 x 100) is a click.
	s.cs->setZoomAnchor(0.5, 0.5);
	// The anchor is one corner and the argument the opposite one, both as fractions of the plot. 9
	// / 200 in x with no height is 9 pixels, too short to count as a rectangle, so both views keep
	// ratio 1.
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->applyZoomRect(0.5 + 9.0 / 200.0, 0.5)), "");
	EXPECT_EQ(sx->getAttrDouble("ratio-x"), 1.0);
	EXPECT_EQ(sy->getAttrDouble("ratio-y"), 1.0);
	// 0.4 .. 0.5 is narrower than 0.2: widened around its centre.
	s.cs->setZoomAnchor(0.5, 0.2);
	// The corners may come in any order; here x runs backwards. The width 0.1 grows to the minimum
	// 0.2 around the centre 0.45, which gives offset 0.35. In y, 0.2 to 0.7 is wide enough and is
	// taken as it is.
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->applyZoomRect(0.4, 0.7)), "");
	EXPECT_NEAR(sx->getAttrDouble("ratio-x"), 0.2, 1e-12);
	EXPECT_NEAR(sx->getAttrDouble("offset-x"), 0.35, 1e-12);
	EXPECT_NEAR(sy->getAttrDouble("ratio-y"), 0.5, 1e-12);
	EXPECT_NEAR(sy->getAttrDouble("offset-y"), 0.2, 1e-12);
	// Pan moves the window and stops at the end.
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->panView(0.1, -0.5)), "");
	// 0.35 + 0.1 is 0.45. In y, 0.2 - 0.5 would be negative and stops at 0.
	EXPECT_NEAR(sx->getAttrDouble("offset-x"), 0.45, 1e-12);
	EXPECT_NEAR(sy->getAttrDouble("offset-y"), 0.0, 1e-12);
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->panView(1.0, 1.0)), "");
	// The largest offset is 1 minus the ratio, 0.8 in x and 0.5 in y, so the window never runs
	// past the end.
	EXPECT_NEAR(sx->getAttrDouble("offset-x"), 0.8, 1e-12);
	EXPECT_NEAR(sy->getAttrDouble("offset-y"), 0.5, 1e-12);
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->resetZoom()), "");
	EXPECT_EQ(sx->getAttrDouble("ratio-x"), 1.0);
	EXPECT_EQ(sx->getAttrDouble("offset-x"), 0.0);
	EXPECT_EQ(sy->getAttrDouble("ratio-y"), 1.0);
	EXPECT_EQ(sy->getAttrDouble("offset-y"), 0.0);
	// Alt with the right button pans: no popup, no step.
	ASSERT_EQ(s.run("mouse-press-r", {{"x", "50"}, {"y", "50"}, {"is-alt", "1"}}), "");
	// Alt decides at the press that this gesture pans. The release comes without alt and still
	// ends the pan.
	EXPECT_TRUE(s.cs->isPanning());
	ASSERT_EQ(s.run("mouse-release-r", {{"x", "60"}, {"y", "50"}}), "");
	EXPECT_FALSE(s.cs->isPanning());
	EXPECT_TRUE(s.undoLabels().empty());
	EXPECT_TRUE(s.selected().empty());
}

// Alt with the left button draws a zoom rectangle; alt with a double click shows everything again.
TEST(CControlSurfaceEvents, TheLeftButtonZoomsWithAlt)
{
	CPointerSurface s("is-zooming-enabled='true' is-selection-area-enabled='false'");
	ASSERT_EQ(s.tree.error(), "");
	zem::CView* sx = s.addScroller("sx", "is-scrollable=true min-ratio-x=0.2 offset-x=0 ratio-x=1");
	zem::CView* sy = s.addScroller("sy", "is-scrollable=true min-ratio-y=0.1 offset-y=0 ratio-y=1");
	ASSERT_EQ(s.run("mouse-press", {{"x", "60"}, {"y", "30"}, {"is-alt", "1"}}), "");
	// From x 60 to 100 is 40 of 200 pixels, a ratio of 0.2 that just meets the minimum and is not
	// widened. From y 30 to 80 is 50 of 100 pixels, a ratio of 0.5. The zoom is checked after the
	// release.
	ASSERT_EQ(s.run("mouse-move", {{"x", "100"}, {"y", "80"}, {"is-alt", "1"}, {"is-button-l", "1"}}), "");
	ASSERT_EQ(s.run("mouse-release", {{"x", "100"}, {"y", "80"}, {"is-alt", "1"}}), "");
	EXPECT_NEAR(sx->getAttrDouble("ratio-x"), 0.2, 1e-12);
	EXPECT_NEAR(sx->getAttrDouble("offset-x"), 0.3, 1e-12);
	EXPECT_NEAR(sy->getAttrDouble("ratio-y"), 0.5, 1e-12);
	EXPECT_NEAR(sy->getAttrDouble("offset-y"), 0.3, 1e-12);
	// The reset happens on the press of the double click, so no release is needed before the
	// check.
	ASSERT_EQ(s.run("mouse-press", {{"x", "60"}, {"y", "30"}, {"is-alt", "1"}, {"is-double-click", "1"}}), "");
	EXPECT_EQ(sx->getAttrDouble("ratio-x"), 1.0);
	EXPECT_EQ(sy->getAttrDouble("offset-y"), 0.0);
}

// Restores the clipboard text at the end of the scope, also when an ASSERT leaves the test early.
// The clipboard is shared with the rest of the machine, so a test that copies would otherwise
// leave its own text behind.
class CClipboardKeeper
{
public:
	CClipboardKeeper() { zem::getClipboardText(saved); }
	~CClipboardKeeper() { zem::setClipboardText(saved); }
	static std::string text()
	{
		zem::CString copied;
		zem::getClipboardText(copied);
		return zem_test::text(copied);
	}

private:
	zem::CString saved;
};

TEST(CControlSurfaceEvents, TheRightButtonCopiesTheFrequencyUnderThePointer)
{
	// Declared before the surface so that it is destroyed after it, and the saved text goes back
	// last.
	CClipboardKeeper keeper;
	CPointerSurface s("copy-freq-to-clipboard='true' freq-notify-parent='main' freq-notify-tag='core:object'", true, "freqs");
	ASSERT_EQ(s.tree.error(), "");
	struct CCase
	{
		double x;
		const char* text;
	};
	// The plot starts at x 10 and is 200 pixels wide: its last pixel is the range's end.
	const CCase cases[] = {{10.0, "20.00"}, {209.0, "16000.00"}, {109.5, "565.69"}};
	// The position is (x - 10) / 199. For 109.5 that is 0.5, and on the logarithmic range the
	// middle is the geometric mean: the square root of 20 * 16000 is 565.69, not the average 8010.
	for (const CCase& c : cases)
	{
		ASSERT_EQ(s.run("mouse-press-r", {{"x", std::to_string(c.x)}, {"y", "50"}}), "");
		EXPECT_EQ(CClipboardKeeper::text(), c.text) << c.x;
		ASSERT_EQ(s.run("mouse-release-r", {{"x", std::to_string(c.x)}, {"y", "50"}}), "");
	}
	// The notification view is made once, replaced by the next, and gone at its timer.
	EXPECT_NE(s.tree.tree->find("main.freq-notify"), nullptr);
	// Called directly, so the test does not have to wait for the timer.
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->onFreqNotifyTimer()), "");
	EXPECT_TRUE(s.undoLabels().empty());
	EXPECT_TRUE(s.selected().empty());

	// Without the notification's parent the press fails; the text is copied all the same.
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->setAttr(zem::CString("freq-notify-parent"), zem::CString("main.none"), true)), "");
	EXPECT_NE(s.run("mouse-press-r", {{"x", "10"}, {"y", "50"}}), "");
	// The last text copied was "565.69", so "20.00" can only come from the failed press.
	EXPECT_EQ(CClipboardKeeper::text(), "20.00");
}

TEST(CControlSurfaceEvents, ARightClickOffTheSelectionSelectsTheLayer)
{
	struct CCase
	{
		const char* name;
		const char* surfaceAttrs;
		double releaseX;
		double releaseY;
		std::vector<int> selected;
	};
	// (150, 95) is outside all three hit boxes, so the layer's bands are all selected. (50, 50)
	// and (30, 20) are the centres of points 1 and 0. Point 1 is selected beforehand, which makes
	// the second case a click on the selection and the third a click beside it.
	const CCase cases[] = {
		{"empty space", "", 150.0, 95.0, {0, 1, 2}},
		{"on the selected point", "", 50.0, 50.0, {1}},
		// The popup opens on the band under the press: that band is the selection.
		{"on another point", "", 30.0, 20.0, {0}},
		{"freehand allowed, no movement", "is-freehand-mode-allowed='true' freehand-right-button-delta='3'", 150.0, 95.0, {0, 1, 2}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CPointerSurface s(c.surfaceAttrs);
		ASSERT_EQ(s.tree.error(), "");
		s.cs->getSelection()->add(CPointRef{0, 1});
		ASSERT_EQ(s.run("mouse-press-r", {{"x", std::to_string(c.releaseX)}, {"y", std::to_string(c.releaseY)}}), "");
		// The popup may take the release: the unhold timer lets the held values through.
		EXPECT_EQ(s.cs->isUnholdTimerRunning(), std::string(c.surfaceAttrs).empty());
		ASSERT_EQ(s.run("mouse-release-r", {{"x", std::to_string(c.releaseX)}, {"y", std::to_string(c.releaseY)}}), "");
		// With freehand drawing allowed the timer does not start at the press, since a drag may
		// still follow; the release starts it. By now it runs in all cases.
		EXPECT_TRUE(s.cs->isUnholdTimerRunning());
		EXPECT_EQ(s.selected(), c.selected);
		// A click writes nothing.
		EXPECT_TRUE(s.undoLabels().empty());
	}
}

// A right press on a band opens the filter-type list there; the chosen type is one step.
TEST(CControlSurfaceEvents, ARightPressOnABandChoosesItsType)
{
	CPointerSurface s("popup-list-tag=''");
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(s.run("mouse-press-r", {{"x", "50"}, {"y", "50"}}), "");
	// The press itself opens the list. The release after it must neither close the gesture with a
	// step nor change the selection.
	EXPECT_TRUE(s.cs->takePopupOpen());
	ASSERT_EQ(s.run("mouse-release-r", {{"x", "50"}, {"y", "50"}}), "");
	EXPECT_EQ(s.selected(), std::vector<int>{1});
	zem::CAttrMap result;
	// The test plays the part of the list and hands in the chosen index. Index 2 becomes type 2
	// for band 1, which was at 0; band 0 keeps its 3.
	result.findOrInsertCStr("index")->value.setInt(2);
	ASSERT_EQ(zem_test::takeFirstLine(s.cs->runEvent(zem::CString("popup-result"), result)), "");
	EXPECT_EQ(s.value("filter-mode", 1), 2.0);
	EXPECT_EQ(s.value("filter-mode", 0), 3.0);
	EXPECT_EQ(s.undoLabels(), std::vector<std::string>{"Type change (1)"});
}

// A right drag of 3 pixels with freehand allowed draws the band in the pointer's row and keeps
// the selection; the gesture is one step.
TEST(CControlSurfaceEvents, ARightDragDrawsAlongThePath)
{
	CPointerSurface s("is-freehand-mode-allowed='true' freehand-right-button-delta='3'");
	ASSERT_EQ(s.tree.error(), "");
	// Band 0 is selected, but the path is drawn in band 1's row, which shows that drawing goes by
	// the pointer and not by the selection.
	s.cs->getSelection()->add(CPointRef{0, 0});
	ASSERT_EQ(s.run("mouse-press-r", {{"x", "100"}, {"y", "50"}}), "");
	// Drawing is armed at the press, before the pointer has moved the 3 pixels that make it a
	// drag.
	EXPECT_TRUE(s.cs->isPathDrawingActive());
	// One pixel is below the limit of 3. The next move, at 103, is 3 pixels from the press and
	// starts the drawing.
	ASSERT_EQ(s.run("mouse-move", {{"x", "101"}, {"y", "50"}, {"is-button-r", "1"}}), "");
	ASSERT_EQ(s.run("mouse-move", {{"x", "103"}, {"y", "50"}, {"is-button-r", "1"}}), "");
	ASSERT_EQ(s.run("mouse-release-r", {{"x", "103"}, {"y", "50"}}), "");
	EXPECT_FALSE(s.cs->isPathDrawingActive());
	// The band ends under the pointer: (103 - 10) / 200 = 0.465. The other two bands keep their
	// values because the path never enters their rows.
	EXPECT_NEAR(s.value("x", 1), (103.0 - 10.0) / 200.0, 1e-9);
	EXPECT_NEAR(s.value("x", 0), 0.1, 1e-12);
	EXPECT_NEAR(s.value("x", 2), 0.3, 1e-12);
	EXPECT_EQ(s.selected(), std::vector<int>{0});
	EXPECT_EQ(s.undoLabels().size(), 1u);
}

// A vertical layer's columns run along x: the path sets the value (y) of the band it crosses; a
// reset step puts the band's default instead.
TEST(CControlSurfaceEvents, APathAcrossAVerticalLayerSetsValues)
{
	struct CCase
	{
		const char* name;
		bool reset;
		double y;
	};
	// Pixel y 43 is 38 below the top of the plot, and y grows upward, so the drawn value is 1 -
	// 0.38 = 0.62. The reset case ignores the pointer's height and gives 0.0.
	const CCase cases[] = {{"drawn", false, 1.0 - (43.0 - 5.0) / 100.0}, {"reset", true, 0.0}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CPointerSurface s("is-freehand-mode-allowed='true' freehand-right-button-delta='3'", true, "vertical");
		ASSERT_EQ(s.tree.error(), "");
		ASSERT_EQ(s.run("mouse-press-r", {{"x", "50"}, {"y", "40"}}), "");
		// Called directly because the reset flag is an argument here. The press before it is still
		// needed to begin the gesture, and 43 is 3 pixels from its y of 40, just enough to draw.
		ASSERT_EQ(zem_test::takeFirstLine(s.cs->drawAlongPath(c.reset, 50, 43)), "");
		ASSERT_EQ(s.run("mouse-release-r", {{"x", "50"}, {"y", "43"}}), "");
		EXPECT_NEAR(s.value("y", 1), c.y, 1e-9);
		EXPECT_NEAR(s.value("y", 0), 0.5, 1e-12);
		EXPECT_NEAR(s.value("y", 2), 0.5, 1e-12);
		// x 50 is the column of band 1, and in a vertical layer the path leaves the band's own x
		// alone. A drawn and a reset gesture both end as one step.
		EXPECT_NEAR(s.value("x", 1), 0.2, 1e-12);
		EXPECT_EQ(s.undoLabels().size(), 1u);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
