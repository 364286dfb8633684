/*
 * Drives the editor's knobs with made-up X button and motion events and checks what reaches the
 * knob, the engine, the host and the undo history. open() must succeed before anything else: it
 * starts the instance, loads the editor tree over it, lays it out and runs the render timer,
 * filling the root and renderer that the helpers use. The gestures are built from button() and
 * motion(), which turn a knob and a vertical offset into a root position and stamp the event with
 * the shared serverTime. A test therefore advances serverTime itself whenever the time between
 * presses matters.
 */
#include "UI/Controls/CKnob.h"

#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeWindow.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CUIParamController.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <X11/Xlib.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor ("UserInterface.xml") over the real instance, headless; X pointer events go to the
// main window's headless window at a knob's centre.
class CKnobEditor : public ::testing::Test
{
protected:
	// Runs once for the whole suite, before the first fixture is built; the matching shutdown
	// comes after the last one is destroyed.
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	~CKnobEditor() override
	{
		// root stays null if open() was not reached. The release happens in the destructor's body,
		// so the tree goes before the instance member it was loaded over.
		if (root != nullptr)
			root->release();
	}

	// Returns an empty string on success, otherwise the text of the first step that failed; later
	// steps are then skipped.
	std::string open()
	{
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem_test::registerControlTags();
		CObject* instanceRoot = instance.getInstanceRoot();
		std::string failed = zem_test::loadEditorTreeOver(root, instanceRoot);
		if (!failed.empty())
			return failed;
		renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		CKnob* any = knob("threshold");
		if (renderer == nullptr || any == nullptr)
			return "no renderer or knob";
		failed = zem_test::takeText(any->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(renderer->onRenderTimer());
		return failed;
	}
	CKnob* knob(const char* place) const
	{
		// Matches by the end of the path, so "threshold" finds the view ending in
		// ".threshold.knob.knob-base". The leading dot stops a longer name with the same ending
		// from matching. The result is null if there is no such view or it is not a CKnob.
		return dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, std::string(".") + place + ".knob.knob-base"));
	}
	// X events at the knob's centre, dy pixels below it, as the server sends them to the headless
	// window: root coordinates, the state holding the buttons and keys from before the event, and
	// a server time that the window's double-click detection reads.
	void button(CKnob* target, unsigned int which, bool down, int dy, unsigned int state)
	{
		XEvent event{};
		event.xbutton.type = down ? ButtonPress : ButtonRelease;
		event.xbutton.button = which;
		event.xbutton.state = state;
		event.xbutton.time = serverTime;
		rootPoint(target, dy, event.xbutton.x_root, event.xbutton.y_root);
		window()->inject(event);
	}
	void motion(CKnob* target, int dy, unsigned int state)
	{
		XEvent event{};
		event.xmotion.type = MotionNotify;
		event.xmotion.state = state;
		event.xmotion.time = serverTime;
		rootPoint(target, dy, event.xmotion.x_root, event.xmotion.y_root);
		window()->inject(event);
	}
	// One click; clicks a second apart never make a double click.
	void click(CKnob* target, unsigned long pause = 1000)
	{
		serverTime += pause;
		button(target, Button1, true, 0, 0);
		serverTime += 50;
		button(target, Button1, false, 0, Button1Mask);
	}
	// Press, 100 pixels up one by one, release.
	void dragUp(CKnob* target, unsigned int keys = 0)
	{
		// A full second separates this press from the one before, so a drag that follows a click
		// is not taken for a double click.
		serverTime += 1000;
		button(target, Button1, true, 0, keys);
		for (int dy = 1; dy <= 100; ++dy)
		{
			serverTime += 10;
			// Y grows downwards, so a negative offset moves up. Button1Mask is set here but not at
			// the press, because the state describes the buttons held before the event.
			motion(target, -dy, keys | Button1Mask);
		}
		button(target, Button1, false, -100, keys | Button1Mask);
	}
	void rootPoint(CKnob* target, int dy, int& x, int& y) const
	{
		const CIntRect place = target->getDrawRegion(1)->rect;
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		// The centre is rounded before dy is added, so offsets one apart stay exactly one pixel
		// apart whatever fraction the centre has.
		x = frame.x + place.x + static_cast<int>(std::lround(target->getCenterXPixels()));
		y = frame.y + place.y + static_cast<int>(std::lround(target->getCenterYPixels())) + dy;
	}
	CHeadlessWindow* window() const
	{
		auto* headless = dynamic_cast<CHeadlessWindow*>(renderer->nativeWindow);
		EXPECT_NE(nullptr, headless);
		return headless;
	}

	zem_test::CHostRecordingInstance instance;
	CObject* root = nullptr;
	CWindowRenderer* renderer = nullptr;
	unsigned long serverTime = 0;
};

TEST_F(CKnobEditor, TheThresholdKnobDragsTheEngineInOneGestureAndUndoStep)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* threshold = knob("threshold");
	ASSERT_NE(nullptr, threshold);
	EXPECT_FALSE(threshold->isDisabled());
	// The default of -15 dB on a range of -54 to 0 dB: 39 / 54 = 0.722222.
	EXPECT_NEAR(0.722222, threshold->getValue(), 1e-6);
	const std::string index = std::to_string(instance.hostIndex("1Thresh"));
	EXPECT_EQ("3", index);
	const int steps = instance.undoSteps();
	// Dropping the calls made while opening lets front() and back() below be the start and end of
	// this gesture alone.
	instance.hostCalls.clear();

	dragUp(threshold);
	EXPECT_NEAR(0.940895, threshold->getValue(), 1e-6);
	// The same position in decibels: 0.940895 * 54 - 54 is about -3.19.
	EXPECT_NEAR(-3.19, instance.value("modKespCompressor.threshold"), 0.01) << "the engine's own value";
	ASSERT_GE(instance.hostCalls.size(), 3u);
	EXPECT_EQ("begin " + index, instance.hostCalls.front());
	EXPECT_EQ("end " + index, instance.hostCalls.back());
	EXPECT_EQ(steps + 1, instance.undoSteps()) << "one undo step";
}

TEST_F(CKnobEditor, ShiftDoubleClickAndWheelOnTheThresholdKnob)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* threshold = knob("threshold");
	ASSERT_NE(nullptr, threshold);
	const int steps = instance.undoSteps();

	dragUp(threshold, ShiftMask);
	// The same 100 pixels add 0.056461 here against 0.218673 without Shift, roughly a quarter of
	// the travel.
	EXPECT_NEAR(0.778683, threshold->getValue(), 1e-6) << "fine mode";

	// A double click, told apart by the window from its press times, resets to the default in
	// one step and starts no drag.
	click(threshold);
	// The second press comes 150 ms after the first: 50 for the hold inside click() and 100 here.
	serverTime += 100;
	button(threshold, Button1, true, 0, 0);
	EXPECT_EQ(0, threshold->getDragMode()) << "the second press starts no drag";
	serverTime += 50;
	button(threshold, Button1, false, 0, Button1Mask);
	EXPECT_NEAR(-15.0, instance.value("modKespCompressor.threshold"), 1e-9);
	// The fine drag is one step and the reset another; the first click, which moved nothing, adds
	// none.
	EXPECT_EQ(steps + 2, instance.undoSteps());
	// The engine's answer reaches the editor at the connector's next poll.
	auto* connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	EXPECT_NEAR(0.722222, threshold->getValue(), 1e-6) << "the knob shows the default";

	// One notch up: a press of button 4.
	serverTime += 1000;
	button(threshold, Button4, true, 0, 0);
	// One notch adds 0.031623 to the normalized value: 0.722222 + 0.031623 = 0.753845.
	EXPECT_NEAR(0.753845, threshold->getController()->getElementNormValue(0), 1e-6);
	EXPECT_EQ(steps + 3, instance.undoSteps());
}

TEST_F(CKnobEditor, TheSecondButtonPressedDuringADragTurnsFinely)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* threshold = knob("threshold");
	ASSERT_NE(nullptr, threshold);
	const int steps = instance.undoSteps();
	instance.hostCalls.clear();
	serverTime += 1000;
	button(threshold, Button1, true, 0, 0);
	serverTime += 10;
	// The left button is still down, so its mask is in the state of this press; from the next
	// motion on both masks are set.
	button(threshold, Button3, true, 0, Button1Mask);
	for (int dy = 1; dy <= 100; ++dy)
	{
		serverTime += 10;
		motion(threshold, -dy, Button1Mask | Button3Mask);
	}
	// The right button goes up first. The gesture must stay open until the left one is released,
	// which is why just one undo step is expected.
	button(threshold, Button3, false, -100, Button1Mask | Button3Mask);
	button(threshold, Button1, false, -100, Button1Mask);
	EXPECT_NEAR(0.778683, threshold->getValue(), 1e-6) << "fine mode, as with Shift";
	ASSERT_FALSE(instance.hostCalls.empty());
	EXPECT_EQ("begin 3", instance.hostCalls.front());
	EXPECT_EQ("end 3", instance.hostCalls.back());
	EXPECT_EQ(steps + 1, instance.undoSteps());
}

TEST_F(CKnobEditor, TheKneeKnobChangesTheEnginesKneeWithoutHostEdit)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* knee = knob("knee");
	ASSERT_NE(nullptr, knee);
	EXPECT_FALSE(knee->isDisabled());
	const double before = instance.value("modKespCompressor.knee");
	instance.hostCalls.clear();
	dragUp(knee);
	EXPECT_GT(instance.value("modKespCompressor.knee"), before);
	// The engine's value changed, yet no begin, perform or end call may reach the host.
	EXPECT_TRUE(instance.hostCalls.empty()) << "a global parameter without a host parameter";
}

} // namespace
} // namespace ZEM_UNITY_ID
