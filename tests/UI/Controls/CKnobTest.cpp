/*
 * Exercises the knob control: the mapping from angle to value, press zones, linear and radial
 * drags, wheel, reset, hover, labels, image layers, the glow and the pointer colour. CKnobTree
 * loads one knob over a recording connector and feeds it input by two routes: native events
 * through the window renderer, or presses and releases handed straight to the knob. Results are
 * read from the parameter, the recorded commands or the prepared layers. Error texts from the
 * helpers gather in failures, which most tests compare with an empty string at the end.
 */
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Other/CColor.h"
#include "UI/CColorSlotTable.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/CWindowSharedData.h"
#include "support/ImageSetBuilders.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CParamSpec;

// The main knob of the editor (74 × 74, centre 0.5/0.4527027, radii 0.27/0.44, zones 0.89/0.60)
// at (150, 200) in a 400 × 400 main window at screen (100, 50), over a recording interface client
// whose "gain" parameter it edits (element 0 of group 0, value 0.5).
struct CKnobSpec
{
	// The three strings are pasted into the markup as they are: attributes of the global settings,
	// attributes of the knob, and extra elements of the UI document. The two numbers become the
	// parameter's display range, while edits stay in the normalised range 0..1.
	std::string settingsAttrs;
	std::string knobAttrs;
	std::string uiBody;
	double minValue = 0.0;
	double maxValue = 1.0;
};

class CKnobTree
{
public:
	// The steps depend on each other: the document is loaded, the parameter described and polled,
	// and only then are the views placed and the window opened. If loading fails, the constructor
	// stops early and leaves the pointers null, so a test must assert an empty error first.
	explicit CKnobTree(const CKnobSpec& spec = CKnobSpec())
	{
		zem_test::registerControlTags();
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("gain-bridge", "gain") +
			"<ui:global-settings name='global-settings' drag-precision='0.8' mouse-wheel-precision='0.5' "
			"shift-key-precision='0.5' " + spec.settingsAttrs + "/>"
			"<ui:value-list-manual name='groups'/>" + spec.uiBody;
		const std::string body =
			"<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
			"<test:control-renderer name='window-renderer'/>"
			"<template name='test:knob-labels'><ui:knob-labels width='120' height='110' placement='overlay' opacity='0.0'>"
			"<ui:view-state state-name='show' state-attrs='opacity' opacity='1.0' duration='0.2' morph-duration='0.06'/>"
			"</ui:knob-labels></template>"
			"<ui:knob name='knob' element='0' is-intercepting='true' center-x='0.5' center-y='0.4527027027027027' "
			"inner-radius='0.27' outer-radius='0.44' zone-start='0.89' zone-end='0.60' is-knob-labels='true' "
			"knob-labels-tag='test:knob-labels' knob-label-count='7' bridge='ui.gain-bridge' group-selector='0' " +
			spec.knobAttrs + ">"
			"<ui:ui-param name='ui-param' bridge='ui.gain-bridge' group-selector='0'/>"
			"<ui:ui-param-controller name='ui-param-controller' ui-param='^ui-param' active-audio-groups='ui.groups' "
			"timer-tag='ui:update-timer' is-vertical='true'/>"
			"</ui:knob>"
			"</ui:view>";
		root = zem_test::loadViewTree("test/ui/knob" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		CParamSpec gain{"Gain"};
		gain.minValues = {spec.minValue};
		gain.maxValues = {spec.maxValue};
		connector->describe("gain", gain, {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}});
		connector->pollBaseData();
		// Drops what start-up recorded, so that tests count the commands of their own input alone.
		connector->clear();
		knob = zem_test::findIn<CKnob>(root, "main.knob");
		param = dynamic_cast<CUIParam*>(root->findObject(CString("main.knob.ui-param")));
		CView* main = zem_test::findIn(root, "main");
		zem_test::placeView(knob, 150.0, 200.0, 74.0, 74.0);
		window = main->getWindowRenderer();
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(400.0, 400.0, 1.0);
		// Gives the window the screen position that at() adds to its coordinates. If the two
		// disagree, the native events miss the knob.
		window->actualX = 100.0;
		window->actualY = 50.0;
	}
	~CKnobTree()
	{
		// The test owns the image set. The knob's pointer is cleared before the set is deleted, so
		// the tree is never torn down while it still points at freed images.
		if (knob != nullptr && ownedSet != nullptr)
		{
			knob->imageSet = nullptr;
			zemDelete(ownedSet);
		}
		// The harness works on a view of the tree and therefore has to go before the root.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CKnobTree(const CKnobTree&) = delete;
	CKnobTree& operator=(const CKnobTree&) = delete;

	// Native events at knob pixels, as the platform layer hands them to the renderer.
	void button(double x, double y, bool down, int buttonCode = 76)
	{
		CAttrMap params = at(x, y);
		params.findOrInsertCStr("button")->value.setInt(buttonCode);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		note(zem_test::takeText(window->runEvent(CString("mouse-button"), params)));
		pointerX = x;
		pointerY = y;
	}
	// The left button is reported as held in these moves, in the hover tests too. A move edits the
	// value only if an earlier press started a drag.
	void moveTo(double x, double y, bool shift = false, bool secondButton = false)
	{
		CAttrMap params = at(x, y);
		params.findOrInsertCStr("is-button-l")->value.setInt(1);
		if (secondButton)
			params.findOrInsertCStr("is-button-r")->value.setInt(1);
		if (shift)
			params.findOrInsertCStr("is-shift")->value.setInt(1);
		note(zem_test::takeText(window->runEvent(CString("mouse-move"), params)));
		pointerX = x;
		pointerY = y;
	}
	void moveBy(double dx, double dy, bool shift = false, bool secondButton = false)
	{
		// One event per pixel along the longer axis, as a real drag would send: moveBy(0, -100)
		// makes 100 moves. A distance below one pixel gives no steps and sends nothing.
		const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
		// The start is copied because moveTo overwrites pointerX and pointerY on each step.
		const double x0 = pointerX, y0 = pointerY;
		for (int i = 1; i <= steps; ++i)
			moveTo(x0 + dx * i / steps, y0 + dy * i / steps, shift, secondButton);
	}
	void wheel(double delta)
	{
		// Turned over the knob's centre, so the event reaches the knob; the remembered pointer
		// position stays as it was.
		CAttrMap params = at(37.0, 33.5);
		params.findOrInsertCStr("delta")->value.setDouble(delta);
		note(zem_test::takeText(window->runEvent(CString("mouse-wheel"), params)));
	}
	// A press handed straight to the knob, in view pixels (what the view core delivers).
	void press(double x, double y, bool doubleClick = false)
	{
		// Skips the window's hit testing and does not touch pointerX or pointerY, so a later
		// moveBy still starts from the last native event.
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		params.findOrInsertCStr("is-double-click")->value.setBool(doubleClick);
		note(zem_test::takeText(knob->onMousePress(params)));
	}
	void release()
	{
		CAttrMap params;
		note(zem_test::takeText(knob->onMouseRelease(params)));
	}
	// Reads the parameter, not the knob's own copy, so it shows what an edit really wrote to group
	// 0, element 0.
	double value() const { return param->getNormValue(0, 0)[0]; }
	// Gives the knob an image set of the test's and lays it out again.
	void useImageSet(CImageSet* set)
	{
		// Takes ownership of the set, which the destructor deletes. Call it at most once per tree,
		// as there is room for one set. The layout pass repeats the rectangle the knob already
		// has, so the image layout is chosen anew without moving the view.
		ownedSet = set;
		knob->imageSet = set;
		CAreaRect total;
		total.x = 150.0;
		total.y = 200.0;
		total.width = 74.0;
		total.height = 74.0;
		note(zem_test::takeText(knob->handleViewAreaUpdate(total, total)));
	}
	// Writes the parameter directly, with no drag, so a test can put the knob at an exact value.
	void setValue(double v) { param->setNormValue(0, 0, CUIParamValues(v)); }
	// Image indexes of the prepared layers, in drawing order.
	std::vector<std::int32_t> layerIndexes()
	{
		// The layers are filled by prepareDraw, so it has to run before they are counted.
		knob->prepareDraw();
		std::vector<std::int32_t> indexes;
		for (int i = 0; i < knob->getLayerCount(); ++i)
			indexes.push_back(knob->getLayer(i).index);
		return indexes;
	}
	// The tests set the frame time by hand, which makes the glow's progress exact and independent
	// of the real clock.
	void setTime(double seconds) { knob->getSharedData()->frameTime = seconds; }
	void setRadial(bool on)
	{
		note(zem_test::takeText(settings()->setAttr(CString("radial-knob-mode"), CString(on ? "1" : "0"), true)));
	}
	CGlobalSettings* settings() const
	{
		return dynamic_cast<CGlobalSettings*>(root->findObject(CString("ui.global-settings")));
	}
	// Counts since the last connector->clear().
	std::size_t undoSteps() const { return connector->of("submit-undo-data").size(); }
	// Collects errors instead of stopping, so helpers can be called in a row; an empty text means
	// success and adds nothing.
	void note(const std::string& text)
	{
		if (!text.empty())
			failures += text + "\n";
	}

	std::string failures;
	static inline int made = 0;
	zem_test::CSharedDataScope shared;
	zem_test::CSharedObjectScope writable;
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	std::string error;
	zem_test::CRecordingConnector* connector = nullptr;
	CKnob* knob = nullptr;
	CUIParam* param = nullptr;
	CImageSet* ownedSet = nullptr;
	CWindowRenderer* window = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	// Last native pointer position, in knob pixels.
	double pointerX = 0.0;
	double pointerY = 0.0;

private:
	static CAttrMap at(double x, double y)
	{
		// Turns knob pixels into screen pixels: window position (100, 50) plus knob position (150,
		// 200). The knob centre (37, 33.5) becomes (287, 283.5).
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100.0 + 150.0 + x);
		params.findOrInsertCStr("y")->value.setDouble(50.0 + 200.0 + y);
		return params;
	}
};

// The spec's fractions times the 74-pixel width: 0.5, 0.4527027, 0.27 and 0.44 give 37, 33.5,
// 19.98 and 32.56.
constexpr double kCenterX = 37.0;
constexpr double kCenterY = 33.5;
constexpr double kInner = 19.98;
constexpr double kOuter = 32.56;

TEST(CKnob, GeometryFollowsTheViewWidth)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_NEAR(kCenterX, tree.knob->getCenterXPixels(), 1e-9);
	EXPECT_NEAR(kCenterY, tree.knob->getCenterYPixels(), 1e-9);
	EXPECT_NEAR(kInner, tree.knob->getInnerRadiusPixels(), 1e-9);
	EXPECT_NEAR(kOuter, tree.knob->getOuterRadiusPixels(), 1e-9);
	EXPECT_DOUBLE_EQ(0.5, tree.knob->getValue()) << "the value arrives with the parameter's description";
	EXPECT_FALSE(tree.knob->isDisabled());
}

TEST(CKnob, RadialMappingCoversTheRangeAndSplitsTheDeadZone)
{
	// The scale runs from 0.89 through the wrap at 1 to 0.60, a span of 0.11 + 0.60 = 0.71. A turn
	// of 0.25 is thus (0.25 + 0.11) / 0.71. The gap from 0.60 to 0.89 is split at its middle,
	// 0.745: up to there it belongs to the maximum, beyond it to the minimum.
	const struct
	{
		double a;
		double expected;
	} turns[] = {
		{0.60, 1.0}, {0.89, 0.0}, {0.745, 1.0}, {0.746, 0.0}, {0.25, 0.36 / 0.71}, {0.0, 0.11 / 0.71}, {0.5, 0.61 / 0.71},
	};
	for (const auto& c : turns)
		EXPECT_NEAR(c.expected, CKnob::mapTurnToValue(c.a, 0.89, 0.60), 1e-12) << c.a;

	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	// Turns count from the left over the top: left is 0, up 0.25 and right 0.5, so these are the
	// fractions 0.36, 0.11 and 0.61 over 0.71.
	EXPECT_NEAR(0.5070, tree.knob->mapAngleToValue(kCenterX, kCenterY - 25.0), 5e-5) << "up";
	EXPECT_NEAR(0.1549, tree.knob->mapAngleToValue(kCenterX - 25.0, kCenterY), 5e-5) << "left";
	EXPECT_NEAR(0.8592, tree.knob->mapAngleToValue(kCenterX + 25.0, kCenterY), 5e-5) << "right";
}

TEST(CKnob, RangeWithoutSpanOrAngleWithoutNumberMapsToZero)
{
	// The span is 1 - start + end: here 0.5 - 0.5 = 0, and in the next case 0.1 - 0.2 = -0.1.
	EXPECT_EQ(0.0, CKnob::mapTurnToValue(0.3, 0.5, -0.5)) << "no span: no division by zero";
	EXPECT_EQ(0.0, CKnob::mapTurnToValue(0.3, 0.9, -0.2)) << "inverted span";
	EXPECT_EQ(0.0, CKnob::mapTurnToValue(std::nan(""), 0.89, 0.60));
}

TEST(CKnob, PressZonesDecideTheDragMode)
{
	// Mode 0 is no drag, 1 linear and 2 radial. The outer circle itself no longer belongs to the
	// knob, while the inner circle already counts as ring. Inside the inner circle a drag is
	// linear even in radial mode.
	const struct
	{
		const char* name;
		bool radial;
		double distance;  // from the centre, straight up
		std::int32_t mode;
	} cases[] = {
		{"outer circle exactly", false, kOuter, 0},
		{"outer circle exactly, radial", true, kOuter, 0},
		{"ring, linear mode", false, 25.0, 1},
		{"ring, radial mode", true, 25.0, 2},
		{"inner circle exactly is ring", true, kInner, 2},
		{"inner zone, radial mode", true, 10.0, 1},
		{"inner zone, linear mode", false, 10.0, 1},
		{"outside", false, 40.0, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A fresh tree per case keeps the value at 0.5 before the press, which the unchanged-value
		// check relies on.
		CKnobTree tree;
		ASSERT_EQ("", tree.error);
		tree.setRadial(c.radial);
		tree.press(kCenterX, kCenterY - c.distance);
		EXPECT_EQ(c.mode, tree.knob->getDragMode());
		if (c.mode == 2)
			EXPECT_NEAR(0.5070, tree.value(), 5e-5) << "a radial press sets the value under the pointer";
		else
			EXPECT_EQ(0.5, tree.value());
		tree.release();
		EXPECT_EQ(0, tree.knob->getDragMode());
		EXPECT_EQ("", tree.failures);
	}
}

TEST(CKnob, ForwardedMeterPressDragsLinearly)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	tree.setRadial(true);
	CAttrMap params;
	// The point lies far outside the 74-pixel view and radial mode is on. The level meter flag
	// overrides both, so the press is accepted and dragged linearly.
	params.findOrInsertCStr("x")->value.setDouble(300.0);
	params.findOrInsertCStr("y")->value.setDouble(300.0);
	params.findOrInsertCStr("is-from-level-meter")->value.setBool(true);
	EXPECT_EQ(nullptr, tree.knob->onMousePress(params));
	EXPECT_EQ(1, tree.knob->getDragMode());
	tree.release();
}

TEST(CKnob, DoubleClickResetsAndStartsNoDrag)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	// A real drag first moves the value off 0.5, and its commands are then cleared, so what is
	// recorded later comes from the double click.
	tree.button(kCenterX, kCenterY, true);
	tree.moveBy(0, -40);
	tree.button(tree.pointerX, tree.pointerY, false);
	ASSERT_GT(tree.value(), 0.55);
	tree.connector->clear();
	tree.press(kCenterX, kCenterY, true);
	EXPECT_EQ(0, tree.knob->getDragMode());
	// The engine resets the value (and keeps the undo step) on this one command.
	const auto resets = tree.connector->of("reset-param");
	ASSERT_EQ(1u, resets.size());
	EXPECT_EQ(0, resets[0]->group);
	EXPECT_EQ(0, resets[0]->element);
	// These moves report the left button as held, so they would change the value if the double
	// click had started a drag.
	tree.moveBy(0, -20);
	EXPECT_TRUE(tree.connector->of("change-param").empty()) << "the moves after a double click edit nothing";
	tree.release();
	EXPECT_EQ(1u, tree.connector->of("submit-undo-data").size()) << "the reset's own step, no drag step";
	EXPECT_EQ("", tree.failures);
}

TEST(CKnob, LinearDragsByTheRateWithFineModeOnShiftOrTheSecondButton)
{
	// Expected change for 100 pixels upwards. Shift and the second button give the same fine rate,
	// about a quarter of the plain one.
	const struct
	{
		const char* name;
		bool shift;
		bool secondButton;
		double expected;
	} cases[] = {
		{"plain", false, false, 0.5 + 0.21867},
		{"Shift", true, false, 0.5 + 0.056461},
		{"second button", false, true, 0.5 + 0.056461},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		CKnobTree tree;
		ASSERT_EQ("", tree.error);
		tree.button(kCenterX, kCenterY, true);
		tree.moveBy(0, -100, c.shift, c.secondButton);
		// Checked before the button goes up: the pointer is now 100 pixels from the centre, far
		// beyond the 32.56 radius, and the drag alone keeps the hover.
		EXPECT_TRUE(tree.knob->isHovered()) << "hovered off the disc while dragging";
		tree.button(tree.pointerX, tree.pointerY, false);
		EXPECT_NEAR(c.expected, tree.value(), 5e-6);
		EXPECT_NEAR(c.expected, tree.knob->getValue(), 5e-6) << "the knob shows it";
		// A hundred moves still make a single undo step.
		EXPECT_EQ(1u, tree.undoSteps());
		EXPECT_EQ("", tree.failures);
	}
}

TEST(CKnob, HoverFollowsTheDiscAfterTheRelease)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	// Half a pixel either side of the outer radius. The second point has y = 0.44, inside the
	// view's rectangle, so the disc and not the rectangle decides the hover.
	tree.moveTo(kCenterX, kCenterY - kOuter + 0.5);
	EXPECT_TRUE(tree.knob->isHovered());
	tree.moveTo(kCenterX, kCenterY - kOuter - 0.5);
	EXPECT_FALSE(tree.knob->isHovered()) << "just outside the disc, still inside the view";
	EXPECT_EQ("", tree.failures);
}

TEST(CKnob, WheelStepsThroughTheController)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	tree.wheel(1.0);
	EXPECT_NEAR(0.5 + tree.knob->getController()->wheelFactor(), tree.value(), 1e-9);
	// A wheel notch is a complete edit and submits its own undo step, without a release.
	EXPECT_EQ(1u, tree.undoSteps());
	EXPECT_EQ("", tree.failures);
}

TEST(CKnob, NegativeElementDisablesTheKnob)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	// The press at the centre would normally start a linear drag; with a negative element it does
	// nothing. Setting a valid element afterwards enables the same knob again.
	ASSERT_EQ(nullptr, tree.knob->setAttr(CString("element"), CString("-1"), true));
	EXPECT_TRUE(tree.knob->isDisabled());
	tree.press(kCenterX, kCenterY);
	EXPECT_EQ(0, tree.knob->getDragMode());
	ASSERT_EQ(nullptr, tree.knob->setAttr(CString("element"), CString("1"), true));
	EXPECT_FALSE(tree.knob->isDisabled());
}

TEST(CKnob, KnobLabelsLiveWhileTheDiscOrTheReadoutIsHovered)
{
	for (const bool shown : {true, false})
	{
		SCOPED_TRACE(shown ? "show-knob-labels on" : "off");
		CKnobSpec spec;
		spec.settingsAttrs = shown ? "" : "show-knob-labels='0'";
		CKnobTree tree(spec);
		ASSERT_EQ("", tree.error);
		tree.moveTo(kCenterX, kCenterY);
		if (!shown)
		{
			// With the setting off, hovering must not create the label view at all.
			EXPECT_EQ(nullptr, tree.knob->getKnobLabelsView());
			continue;
		}
		CView* labels = tree.knob->getKnobLabelsView();
		ASSERT_NE(nullptr, labels);
		// Centred on the knob view: (74 - 120) / 2 and (74 - 110) / 2.
		EXPECT_DOUBLE_EQ(-23.0, labels->viewArea()->value(CViewArea::OuterBorderLeft));
		EXPECT_DOUBLE_EQ(-18.0, labels->viewArea()->value(CViewArea::OuterBorderTop));
		EXPECT_EQ(nullptr, tree.knob->onReadoutEnter());
		// At y = 72 the pointer is 38.5 pixels below the centre and off the disc, so the readout's
		// hover is the one thing left that keeps the labels alive.
		tree.moveTo(kCenterX, 72.0);
		EXPECT_EQ(labels, tree.knob->getKnobLabelsView()) << "kept while the readout is hovered";
		EXPECT_EQ(nullptr, tree.knob->onReadoutExit());
		EXPECT_EQ(nullptr, tree.knob->getKnobLabelsView()) << "released when both are left";
		EXPECT_EQ("", tree.failures);
	}
}

// Teeth layout: "KnobStatic" 0, "KnobStaticColor" 1, "KnobLight" 2..3, "KnobPointer" 10..110 (101
// frames), "KnobTeeth" 200 and up (teethCount frames; 0 or less: an empty or inverted range).
CImageSet* makeTeethSet(int teethCount)
{
	// The caller hands the new set to useImageSet, whose tree deletes it.
	auto* set = zemNew<CImageSet>();
	set->ranges[CString("KnobStatic")] = {0, 0};
	set->ranges[CString("KnobStaticColor")] = {1, 1};
	set->ranges[CString("KnobLight")] = {2, 3};
	set->ranges[CString("KnobPointer")] = {10, 110};
	// Last index of the range: 10 teeth give 209, 0 gives 199, just before the start and so empty,
	// and -1 gives 196, which is clearly inverted. The loop below adds no tooth images in the last
	// two cases.
	set->ranges[CString("KnobTeeth")] = {200, 200 + teethCount - 1 - (teethCount < 0 ? 2 : 0)};
	for (int i : {0, 1, 2, 3})
		set->setImage(i, zem_test::makeDiscImage(20, 20, 2, i));
	for (int i = 10; i <= 110; ++i)
		set->setImage(i, zem_test::makeDiscImage(20, 20, 2, i));
	for (int i = 200; i < 200 + std::max(teethCount, 0); ++i)
		set->setImage(i, zem_test::makeDiscImage(20, 20, 2, i));
	return set;
}

// Layered layout: "BG" 0, "Base" 1..10, "Indicator" 11..31, "LED" 32..52, "Color" 53,
// "ColorHover" 54, "Hairlines" 55, "HairlineZero" 56.
CImageSet* makeLayeredSet()
{
	// Ranges follow one another without gaps from 0 to 56, so one loop can fill all the images.
	// Passed on to useImageSet like the teeth set.
	auto* set = zemNew<CImageSet>();
	set->ranges[CString("BG")] = {0, 0};
	set->ranges[CString("Base")] = {1, 10};
	set->ranges[CString("Indicator")] = {11, 31};
	set->ranges[CString("LED")] = {32, 52};
	set->ranges[CString("Color")] = {53, 53};
	set->ranges[CString("ColorHover")] = {54, 54};
	set->ranges[CString("Hairlines")] = {55, 55};
	set->ranges[CString("HairlineZero")] = {56, 56};
	for (int i = 0; i <= 56; ++i)
		set->setImage(i, zem_test::makeDiscImage(20, 20, 2, i));
	return set;
}

TEST(CKnob, TeethTurnWithThePointerFrame)
{
	// Layers in drawing order: static body, teeth, pointer, static colour, light. The pointer
	// frame is the value times 100, and the tooth frame is that frame modulo the 10 teeth: 0.51
	// gives 51 and 1. The light shows its first image at value 0 and its second in the other
	// cases.
	const struct
	{
		double v;
		std::vector<std::int32_t> layers;
	} cases[] = {
		{0.5, {0, 200 + 0, 10 + 50, 1, 3}},
		{0.51, {0, 200 + 1, 10 + 51, 1, 3}},
		{0.0, {0, 200, 10, 1, 2}},
		{1.0, {0, 200 + 100 % 10, 110, 1, 3}},
	};
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	tree.useImageSet(makeTeethSet(10));
	// The layout is chosen by the names of the ranges in the set.
	EXPECT_EQ(4, tree.knob->getImageLayout());
	for (const auto& c : cases)
	{
		tree.setValue(c.v);
		EXPECT_EQ(c.layers, tree.layerIndexes()) << c.v;
	}
	EXPECT_EQ("", tree.failures);
}

TEST(CKnob, EmptyOrInvertedTeethRangeDrawsNoTeeth)
{
	for (const int teeth : {0, -1})
	{
		CKnobTree tree;
		ASSERT_EQ("", tree.error);
		tree.useImageSet(makeTeethSet(teeth));
		tree.setValue(0.5);
		// The tooth layer is left out and the other four keep their order; 60 is pointer frame 50
		// from start 10. An empty range must not end in a modulo by zero.
		EXPECT_EQ((std::vector<std::int32_t>{0, 60, 1, 3}), tree.layerIndexes()) << teeth;
	}
}

TEST(CKnob, LayeredBodyFrameIsTheSameAtBothEnds)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	tree.useImageSet(makeLayeredSet());
	EXPECT_EQ(2, tree.knob->getImageLayout());
	// Hairlines, image 0, Base (frame 5/9 of 1..10: 6), LED, Color, Indicator; no zero mark on 0..1.
	tree.setValue(0.0);
	EXPECT_EQ((std::vector<std::int32_t>{55, 0, 6, 32, 53, 11}), tree.layerIndexes());
	tree.setValue(1.0);
	EXPECT_EQ((std::vector<std::int32_t>{55, 0, 6, 52, 53, 31}), tree.layerIndexes());
}

TEST(CKnob, ZeroMarkWhereTheDisplayValueCrossesZero)
{
	const struct
	{
		// A mark is expected only for -60..12. In -24..24 zero lies exactly in the middle, in
		// 0..100 it is the start of the range, and 5..5 has no span to place it on.
		double min, max;
		bool marked;
	} cases[] = {{-60.0, 12.0, true}, {-24.0, 24.0, false}, {0.0, 100.0, false}, {5.0, 5.0, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
		CKnobSpec spec;
		spec.minValue = c.min;
		spec.maxValue = c.max;
		CKnobTree tree(spec);
		ASSERT_EQ("", tree.error);
		tree.useImageSet(makeLayeredSet());
		if (!c.marked)
		{
			// Position (0, 0) stands for no mark.
			EXPECT_EQ(0, tree.knob->getZeroMarkX());
			EXPECT_EQ(0, tree.knob->getZeroMarkY());
			continue;
		}
		// z = 60 / 72: theta 0 degrees, the mark R pixels right of the image position.
		EXPECT_EQ(tree.knob->getImageX() + 33, tree.knob->getZeroMarkX());
		EXPECT_EQ(tree.knob->getImageY(), tree.knob->getZeroMarkY());
		// The mark depends on the parameter's range, not on its current value, and is drawn as the
		// second layer, right after the hairlines.
		tree.setValue(0.0);
		const std::vector<std::int32_t> layers = tree.layerIndexes();
		ASSERT_GE(layers.size(), 2u);
		EXPECT_EQ(56, layers[1]);
		EXPECT_EQ(tree.knob->getZeroMarkX(), tree.knob->getLayer(1).x);
	}
}

TEST(CKnob, GlowFadesAndReversesFromTheLevelReached)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	tree.useImageSet(makeLayeredSet());
	// The clock is set before the hover begins, as the fade counts from the frame time at that
	// moment.
	tree.setTime(10.0);
	tree.moveTo(kCenterX, kCenterY);
	EXPECT_EQ(0.0, tree.knob->getGlowLevel());
	EXPECT_TRUE(tree.knob->isRenderListening());
	tree.setTime(10.05);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	// A third after 0.05 seconds: a full fade takes 0.15 seconds.
	EXPECT_NEAR(1.0 / 3.0, tree.knob->getGlowLevel(), 1e-9);
	// 36 pixels below the centre is off the disc but still in the view, so the fade turns round at
	// a third. It falls at the same rate, reaching a sixth after 0.025 seconds and zero after
	// 0.05.
	tree.moveTo(kCenterX, kCenterY + 36.0);
	EXPECT_NEAR(1.0 / 3.0, tree.knob->getGlowLevel(), 1e-9) << "the fade out starts where the fade in was";
	tree.setTime(10.075);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	EXPECT_NEAR(1.0 / 6.0, tree.knob->getGlowLevel(), 1e-9);
	tree.setTime(10.1);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	EXPECT_NEAR(0.0, tree.knob->getGlowLevel(), 1e-9);
	// One frame past the end settles the level at exactly 0 and stops the animation, which also
	// ends the listening.
	tree.setTime(10.11);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	EXPECT_EQ(0.0, tree.knob->getGlowLevel());
	EXPECT_FALSE(tree.knob->isGlowAnimating());
	EXPECT_FALSE(tree.knob->isRenderListening()) << "the renderer is heard only while the glow moves";

	tree.moveTo(kCenterX, kCenterY);
	// 0.19 seconds after the new hover is longer than the fade, so the level stops at exactly 1.
	tree.setTime(10.3);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	EXPECT_EQ(1.0, tree.knob->getGlowLevel());
	EXPECT_EQ(nullptr, tree.knob->onReadoutEnter());
	tree.setTime(10.5);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	EXPECT_EQ(0.0, tree.knob->getGlowLevel()) << "the readout's hover turns the glow off";
	EXPECT_EQ("", tree.failures);
}

TEST(CKnob, PointerColourIsBuiltOnceUntilThePaletteColourChanges)
{
	CKnobSpec spec;
	// Pointer colouring needs the flag, a palette index and a swatch to look it up in; the swatch
	// below supplies index 1.
	spec.knobAttrs = "is-use-knob-pointer-color='1' color-index='1' color-swatch='ui.swatch'";
	spec.uiBody = "<ui:color-swatch name='swatch'><core:object is-color='true' index='1' color='Absent'/></ui:color-swatch>";
	CKnobTree tree(spec);
	ASSERT_EQ("", tree.error);
	tree.useImageSet(makeTeethSet(10));
	tree.knob->prepareDraw();
	// The slot table is read after prepareDraw, which builds the pointer's colour.
	CColorSlotTable* slots = tree.knob->getColorSlots();
	ASSERT_NE(nullptr, slots);
	const CColor* pointer = slots->getSlotColor(2);
	ASSERT_NE(nullptr, pointer) << "slot 2 reads the knob's own ramp";
	EXPECT_EQ(CString(CColorSlotTable::kRawName), *slots->slotNames[2]);
	// The revision acts as a build counter: two more draws with an unchanged palette must leave it
	// alone.
	const std::int32_t built = pointer->revision;
	EXPECT_EQ(1.0, pointer->opacity);
	tree.knob->prepareDraw();
	tree.knob->prepareDraw();
	EXPECT_EQ(built, pointer->revision) << "rebuilt only when the palette colour changes";
}

TEST(CKnob, AGlowFadeAddsNoPreparedCopies)
{
	CKnobTree tree;
	ASSERT_EQ("", tree.error);
	tree.useImageSet(makeLayeredSet());
	tree.setTime(20.0);
	tree.moveTo(kCenterX, kCenterY);
	tree.setTime(20.01);
	EXPECT_EQ(nullptr, tree.knob->onWindowRender());
	tree.knob->prepareDraw();
	// Counted once the fade is under way and its layers have been prepared, so later growth could
	// come only from the changing glow level.
	const std::int64_t copies = tree.knob->getSharedData()->preparedCopyCount();
	// Steps of 0.01 seconds carry the fade past its 0.15-second length. The level of exactly 1
	// checked afterwards proves that the glow really changed while the count stood still.
	for (double t = 20.02; t < 20.2; t += 0.01)
	{
		tree.setTime(t);
		EXPECT_EQ(nullptr, tree.knob->onWindowRender());
		tree.knob->prepareDraw();
	}
	EXPECT_EQ(1.0, tree.knob->getGlowLevel());
	EXPECT_EQ(copies, tree.knob->getSharedData()->preparedCopyCount()) << "the glow's opacity is applied at the blit";
}

} // namespace
} // namespace ZEM_UNITY_ID
