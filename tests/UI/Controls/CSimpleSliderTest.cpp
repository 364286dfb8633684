/*
 * Exercises one slider on a small tree built from XML, with a recording connector in place of the
 * audio side. CSliderTree loads the tree, then gives the slider its images, area and parameter
 * value, which leaves the handle in the middle of its travel. Input takes two ways: native() sends
 * events through the window, while press() calls the slider directly. Tests check error first,
 * since after a failed load the slider pointer is null. Later errors gather in failures and go
 * unnoticed unless the test compares that text with the empty string.
 */
#include "UI/Controls/CSimpleSlider.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Other/CImageSet.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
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

// A slider at (100, 200), 250 × 24 (or 24 × 250 when vertical), in a 400 × 400 main window at
// screen (100, 50), over the "gain" parameter (0..1, four groups) or "single" (one value for all
// groups), element 0 of group 0 at 0.5. Its images: a 20 × 20 handle, 4-pixel caps.
class CSliderTree
{
public:
	// sliderAttrs goes into the slider's tag as it stands. The controller's direction is found by
	// searching it for the exact text is-vertical='true', so another spelling, such as double
	// quotes, would leave the controller horizontal beside a vertical slider. bridge is the stem
	// of a bridge name: gain becomes ui.gain-bridge.
	explicit CSliderTree(const std::string& sliderAttrs = "", const std::string& bridge = "gain")
	{
		zem_test::registerControlTags();
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("gain-bridge", "gain") +
			zem_test::bridgeXml("single-bridge", "single") +
			"<ui:global-settings name='global-settings' drag-precision='0.8' mouse-wheel-precision='0.5' "
			"shift-key-precision='0.5'/><ui:value-list-manual name='groups'/>";
		const std::string body =
			"<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
			"<test:control-renderer name='window-renderer'/>"
			"<template name='test:row'><ui:view group-name='' value='' placement='left' width='30' height='20'/></template>"
			"<ui:simple-slider name='slider' is-intercepting='true' image-set-range='HSlider' "
			"multichange-display='.multichange-display' " + sliderAttrs + ">"
			"<ui:ui-param name='ui-param' bridge='ui." + bridge + "-bridge' group-selector='0' simple-def-value='0.8'/>"
			"<ui:multichange-display name='multichange-display' owner-path='^' ui-param-controller-path='^ui-param-controller' "
			"element='0' offset-y='-30' active-audio-groups='ui.groups' multichange-item-tag='test:row' placement='overlay' "
			"width='60' height='20' opacity='0.0'>"
			"<ui:view-state state-name='show' state-attrs='opacity' opacity='1.0' duration='0.0' morph-duration='0.0'/>"
			"<ui:view name='items' placement='inline' is-inline-vertical='false'/></ui:multichange-display>"
			"<ui:ui-param-controller name='ui-param-controller' ui-param='^ui-param' is-vertical='" +
			(sliderAttrs.find("is-vertical='true'") != std::string::npos ? "true" : "false") + "' "
			"is-param-min-max-enabled='true' active-audio-groups='ui.groups' timer-tag='ui:update-timer'/>"
			"</ui:simple-slider>"
			"</ui:view>";
		// The counter gives each tree its own file name, slider1.xml, slider2.xml and so on, so
		// trees made in one process do not share one.
		root = zem_test::loadViewTree("test/ui/slider" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		connector->describe("gain", CParamSpec{"Gain"}, {{0.5}, {0.5}, {0.5}, {0.5}});
		CParamSpec single{"Single"};
		single.isSingleGroup = true;
		connector->describe("single", single, {{0.5}});
		connector->pollBaseData();
		// Drops what the setup recorded, so that tests count only the calls their own input
		// causes.
		connector->clear();
		slider = zem_test::findIn<CSimpleSlider>(root, "main.slider");
		param = dynamic_cast<CUIParam*>(root->findObject(CString("main.slider.ui-param")));
		CView* main = zem_test::findIn(root, "main");
		zem_test::placeView(slider, 100.0, 200.0, slider->isVertical() ? 24.0 : 250.0, slider->isVertical() ? 250.0 : 24.0);
		window = main->getWindowRenderer();
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(400.0, 400.0, 1.0);
		// The window at the screen's origin, where the pointer's warps (which read the window's
		// "actual-x" and "actual-y", 0 here) and the hit test (which reads its place) agree.
		window->actualX = 0.0;
		window->actualY = 0.0;
		// The images are twice the size they take in the view: 40 pixels make the 20-pixel handle
		// and 8 pixels the 4-pixel caps.
		set.ranges[CString("HSlider")] = {0, 5};
		set.setImage(0, zem_test::makeDiscImage(40, 40, 2));
		set.setImage(1, zem_test::makeDiscImage(40, 40, 2, 1));
		set.setImage(2, zem_test::makeDiscImage(8, 8, 2));
		set.setImage(3, zem_test::makeDiscImage(600, 8, 2));
		set.setImage(4, zem_test::makeDiscImage(8, 8, 2));
		set.setImage(5, zem_test::makeDiscImage(40, 40, 1));
		slider->imageSet = &set;
		vertical = slider->isVertical();
		CAreaRect total;
		total.x = 100.0;
		total.y = 200.0;
		total.width = vertical ? 24.0 : 250.0;
		total.height = vertical ? 250.0 : 24.0;
		// The images must be in place by now, because the travel depends on the handle's size: 250
		// - 20 = 230. The parameter call then brings the slider to the value 0.5.
		note(zem_test::takeText(slider->handleViewAreaUpdate(total, total)));
		note(zem_test::takeText(slider->onUIParamChange(param, 0, 0)));
	}
	~CSliderTree()
	{
		// set belongs to this object, so the slider lets go of it before the tree is released. The
		// harness works on the main view and therefore goes before the root too.
		if (slider != nullptr)
			slider->imageSet = nullptr;
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CSliderTree(const CSliderTree&) = delete;
	CSliderTree& operator=(const CSliderTree&) = delete;

	// Native events at view pixels of the slider.
	void native(const char* event, double x, double y, bool down = false, const char* modifier = nullptr)
	{
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100.0 + x);
		params.findOrInsertCStr("y")->value.setDouble(200.0 + y);
		const std::string name(event);
		if (name == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else if (name == "mouse-wheel")
			params.findOrInsertCStr("delta")->value.setDouble(1.0);
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		if (modifier != nullptr)
			params.findOrInsertCStr(modifier)->value.setInt(1);
		note(zem_test::takeText(window->runEvent(CString(event), params)));
		pointerX = x;
		pointerY = y;
	}
	// Press at (x, y), move by (dx, dy) pixel by pixel, release.
	void drag(double x, double y, double dx, double dy, const char* modifier = nullptr)
	{
		native("mouse-button", x, y, true, modifier);
		// The longer direction sets the number of moves: (40, 0) makes 40 moves of one pixel. With
		// less than a pixel both ways the loop is skipped, and the release falls on the press
		// point.
		const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
		for (int i = 1; i <= steps; ++i)
			native("mouse-move", x + dx * i / steps, y + dy * i / steps, false, modifier);
		native("mouse-button", pointerX, pointerY, false, modifier);
	}
	// A press handed straight to the slider (what the view core delivers).
	void press(double x, double y, bool doubleClick)
	{
		// These are pixels of the slider itself, without the offset native() adds, and no hit test
		// by the window comes before. A press that grabs the handle stays a drag until
		// onMouseRelease() is called.
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		params.findOrInsertCStr("is-double-click")->value.setBool(doubleClick);
		note(zem_test::takeText(slider->onMousePress(params)));
	}
	double value() const { return param->getNormValue(0, 0)[0]; }
	void note(const std::string& text)
	{
		if (!text.empty())
			failures += text + "\n";
	}

	std::string failures;
	static inline int made = 0;
	// Members are destroyed in reverse order after the destructor's body has released root, so
	// these scopes outlast the tree, the harness and set.
	zem_test::CSharedDataScope shared;
	zem_test::CSharedObjectScope writable;
	zem_test::CLogCapture log;
	CImageSet set;
	CObject* root = nullptr;
	std::string error;
	zem_test::CRecordingConnector* connector = nullptr;
	CSimpleSlider* slider = nullptr;
	CUIParam* param = nullptr;
	CWindowRenderer* window = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	bool vertical = false;
	double pointerX = 0.0;
	double pointerY = 0.0;
};

TEST(CSimpleSlider, LayoutPlacesTheHandleAlongTheTravel)
{
	CSliderTree tree;
	ASSERT_EQ("", tree.error);
	CSimpleSlider& slider = *tree.slider;
	// The travel is the slider's length less the handle, 250 - 20, so the centre runs from 10 to
	// 240.
	EXPECT_DOUBLE_EQ(230.0, slider.getTravel());
	EXPECT_DOUBLE_EQ(0.5, slider.getValue());
	EXPECT_DOUBLE_EQ(125.0, slider.handleCenterX()) << "10 + 0.5 × 230";
	EXPECT_DOUBLE_EQ(12.0, slider.handleCenterY()) << "centred across";
	EXPECT_TRUE(slider.prepareDraw());
	EXPECT_EQ(225, slider.getHandleX()) << "window pixels";
	EXPECT_EQ("", tree.failures);
}

TEST(CSimpleSlider, OnlyThe80PercentBoxOfTheHandleTakesAPress)
{
	CSliderTree tree;
	ASSERT_EQ("", tree.error);
	struct CCase
	{
		double x, y;
		bool grabs;
	};
	// The handle centre is at (125, 12), 20 × 20: the box reaches 8 pixels each way.
	const CCase cases[] = {{125, 12, true}, {133, 12, true}, {117, 4, true}, {133.5, 12, false}, {125, 20.5, false}, {40, 12, false}};
	for (const CCase& c : cases)
	{
		EXPECT_EQ(c.grabs, tree.slider->isOnHandle(c.x, c.y)) << c.x << ", " << c.y;
		tree.press(c.x, c.y, false);
		EXPECT_EQ(c.grabs, tree.slider->isDragging()) << c.x << ", " << c.y;
		// Released in every case, so that a grab does not carry over into the next one; a release
		// without a drag must pass without an error.
		CAttrMap none;
		tree.note(zem_test::takeText(tree.slider->onMouseRelease(none)));
		EXPECT_DOUBLE_EQ(0.5, tree.value()) << "no jump to the pointer";
	}
	EXPECT_EQ("", tree.failures);
}

TEST(CSimpleSlider, TheWholeRangeTakesTheSameDistanceOnEverySlider)
{
	CSliderTree tree;
	ASSERT_EQ("", tree.error);
	const double factor = tree.slider->getController()->dragFactor();
	// Two factors per pixel make one pixel about 1 / 228.65 of the range. The figure follows from
	// the drag precision, not from this slider's travel of 230.
	EXPECT_NEAR(228.65, 1.0 / (2.0 * factor), 0.01) << "the default drag precision";
	tree.drag(125, 12, 40, 0);
	EXPECT_NEAR(0.5 + 40.0 * 2.0 * factor, tree.value(), 1e-9);
	const double shift = tree.slider->getController()->shiftFactor();
	const double start = tree.value();
	// The drag added about 40 / 228.65 = 0.175, so the handle now sits near 10 + 0.675 × 230 =
	// 165, and the press needs its current centre rather than 125.
	tree.press(tree.slider->handleCenterX(), 12, false);
	EXPECT_NEAR(2.0 * factor, tree.slider->getController()->dragInfo.stepScale, 1e-12);
	CAttrMap none;
	tree.note(zem_test::takeText(tree.slider->onMouseRelease(none)));
	tree.drag(tree.slider->handleCenterX(), 12, -40, 0, "is-shift");
	// 40 / 885.6 is about 0.045, which takes the value from about 0.675 to 0.630.
	EXPECT_NEAR(start - 40.0 * 2.0 * factor * shift, tree.value(), 1e-9) << "Shift: 885.6 pixels for the range at 0.5";
	EXPECT_EQ("", tree.failures);
}

TEST(CSimpleSlider, AfterTheReleaseThePointerSitsOnTheHandleAtTheGrabOffset)
{
	CSliderTree tree;
	ASSERT_EQ("", tree.error);
	// The grab is 4 pixels right of the centre and 3 below it. 30 pixels change the value by about
	// 0.1312, which moves the handle 30.18 pixels, so the pointer has to be corrected by about
	// 0.18 to keep that offset.
	tree.drag(129, 15, 30, 0);
	CSimpleSlider& slider = *tree.slider;
	EXPECT_DOUBLE_EQ(4.0, slider.getGrabOffsetX());
	EXPECT_DOUBLE_EQ(3.0, slider.getGrabOffsetY());
	const CHIDInfo& pointer = slider.getSharedData()->hidInfo;
	EXPECT_DOUBLE_EQ(100.0 + slider.handleCenterX() + 4.0, pointer.pointerX) << "window pixels";
	EXPECT_DOUBLE_EQ(200.0 + 12.0 + 3.0, pointer.pointerY);
	EXPECT_TRUE(slider.isHovered());
	EXPECT_FALSE(slider.isDragging());
	EXPECT_EQ(1, tree.connector->count("submit-undo-data")) << "one undo step";
	EXPECT_EQ("", tree.failures);
}

TEST(CSimpleSlider, AltShowsTheMultiChangeDisplayOnlyOnPerGroupParameters)
{
	// gain has a value for each of four groups and single has one for all, so only the first has
	// separate values to show.
	for (const char* bridge : {"gain", "single"})
	{
		CSliderTree tree("", bridge);
		ASSERT_EQ("", tree.error) << bridge;
		auto* display = dynamic_cast<CMultiChangeDisplay*>(tree.root->findObject(CString("main.slider.multichange-display")));
		ASSERT_NE(nullptr, display);
		tree.native("mouse-button", 125, 12, true, "is-alt");
		EXPECT_EQ(std::string(bridge) == "gain", display->isShown) << bridge;
		tree.native("mouse-button", 125, 12, false, "is-alt");
		EXPECT_FALSE(display->isShown) << bridge;
		EXPECT_EQ("", tree.failures);
	}
}

TEST(CSimpleSlider, ADoubleClickOnTheHandleResetsAndTheWheelSteps)
{
	CSliderTree tree;
	ASSERT_EQ("", tree.error);
	tree.press(125, 12, true);
	EXPECT_FALSE(tree.slider->isDragging());
	// The reset is only a request here: no new value comes back from the recording connector,
	// which is why the wheel check below still starts from 0.5.
	const auto resets = tree.connector->of("reset-param");
	ASSERT_EQ(1u, resets.size()) << "the parameter's default, asked of the audio side";
	EXPECT_EQ(0, resets[0]->element);
	// At 30 the pointer is well clear of the handle, which spans 115 to 135.
	tree.native("mouse-wheel", 30, 12);
	EXPECT_NEAR(0.5 + tree.slider->getController()->wheelFactor(), tree.value(), 1e-9) << "the wheel needs no handle";
	EXPECT_EQ("", tree.failures);
}

TEST(CSimpleSlider, AVerticalSliderFollowsThePointer)
{
	CSliderTree tree("is-vertical='true'");
	ASSERT_EQ("", tree.error);
	// The axes swap roles: 12 is half the width of 24, and 125 is again 10 + 0.5 × 230, now along
	// the height.
	EXPECT_DOUBLE_EQ(12.0, tree.slider->handleCenterX());
	EXPECT_DOUBLE_EQ(125.0, tree.slider->handleCenterY());
	tree.drag(12, 125, 0, 40);
	EXPECT_GT(tree.value(), 0.5) << "down is towards value 1, where the handle goes";
	EXPECT_TRUE(tree.slider->prepareDraw());
	EXPECT_GT(tree.slider->handleCenterY(), 125.0);
	EXPECT_EQ("", tree.failures);
}

TEST(CSimpleSlider, CompactSizeIsTheHandlesAndTheShadowHides)
{
	CSliderTree tree;
	ASSERT_EQ("", tree.error);
	ASSERT_EQ(nullptr, tree.slider->updateCompactSize());
	EXPECT_DOUBLE_EQ(20.0, tree.slider->getAttrDouble("compact-width"));
	EXPECT_DOUBLE_EQ(20.0, tree.slider->getAttrDouble("compact-height"));
	// The check that follows shows only that drawing can still be prepared with the shadow hidden,
	// not what is drawn.
	ASSERT_EQ("", zem_test::takeText(tree.slider->setAttr(CString("ui-style-shadow-hidden"), CString("1"), true)));
	EXPECT_TRUE(tree.slider->prepareDraw());
}

} // namespace
} // namespace ZEM_UNITY_ID
