#include "Platform/CHeadlessWindow.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11InputTranslator.h"
#include "Platform/CX11Window.h"
#include "support/NativeEventRecorder.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CNativeEvent;

namespace {

// One pointer action: a press or release of an X button at a root position with modifiers
// held, at a server time (ms), and whether the table releases the button itself.
struct CPointerAction
{
	int type;
	unsigned int button;
	int x;
	int y;
	unsigned int modifiers;
	unsigned long time;
	bool isReleasedByTable = false;
};

CNativeEvent buttonEvent(const char* name, int button, int down, int doubleClick, int left, int right, int ctrl, double x, double y)
{
	return {name, {{"button", button}, {"is-button-down", down}, {"is-double-click", doubleClick}, {"is-button-l", left},
					  {"is-button-r", right}, {"is-alt", 0}, {"is-ctrl", ctrl}, {"is-shift", 0}, {"x", x}, {"y", y}}};
}

CNativeEvent withParam(CNativeEvent event, const char* name, double value)
{
	event.params[name] = value;
	return event;
}

CNativeEvent wheelEvent(int delta, double x, double y)
{
	return {"mouse-wheel", {{"delta", delta}, {"is-button-l", 0}, {"is-button-r", 0}, {"is-alt", 0}, {"is-ctrl", 0},
							   {"is-shift", 0}, {"x", x}, {"y", y}}};
}

// The table both backends play: presses with their releases, wheels, the extra buttons. The
// times put presses 2 to 4 of the left button inside 400 ms of each other.
const CPointerAction kActions[] = {
	{ButtonPress, Button1, 100, 200, ControlMask, 1000, true},
	{ButtonRelease, Button1, 100, 200, ControlMask, 1050},
	{ButtonPress, Button1, 101, 202, 0, 1300, true},
	{ButtonRelease, Button1, 101, 202, 0, 1350},
	{ButtonPress, Button1, 101, 202, 0, 1600},
	{ButtonPress, Button1, 103, 199, 0, 1900},
	{ButtonPress, Button4, 300, 40, 0, 5000, true},
	{ButtonRelease, Button4, 300, 40, 0, 5010},
	{ButtonPress, Button5, 300, 40, 0, 5020, true},
	{ButtonRelease, Button5, 300, 40, 0, 5030},
	{ButtonPress, 6, 300, 40, 0, 5040},
	{ButtonPress, 7, 300, 40, 0, 5050},
	{ButtonPress, 8, 320, 50, 0, 6000},
	{ButtonPress, 9, 340, 60, 0, 7000},
	{ButtonPress, Button2, 360, 70, 0, 8000},
	{ButtonPress, Button3, 380, 80, ShiftMask | Mod1Mask, 9000},
};

std::vector<CNativeEvent> expectedEvents()
{
	CNativeEvent shiftAlt = buttonEvent("mouse-button", 82, 1, 0, 0, 1, 0, 380, 80);
	shiftAlt.params["is-shift"] = 1;
	shiftAlt.params["is-alt"] = 1;
	return {
		buttonEvent("mouse-button", 76, 1, 0, 1, 0, 1, 100, 200),
		buttonEvent("mouse-button", 76, 0, 0, 0, 0, 1, 100, 200),
		buttonEvent("mouse-button", 76, 1, 1, 1, 0, 0, 101, 202),
		buttonEvent("mouse-button", 76, 0, 1, 0, 0, 0, 101, 202),
		buttonEvent("mouse-button", 76, 1, 0, 1, 0, 0, 101, 202),
		buttonEvent("mouse-button", 76, 1, 1, 1, 0, 0, 103, 199),
		wheelEvent(1, 300, 40),
		wheelEvent(-1, 300, 40),
		withParam(buttonEvent("mouse-xbutton", 3, 1, 0, 0, 0, 0, 320, 50), "xbutton", 2),
		withParam(buttonEvent("mouse-xbutton", 4, 1, 0, 0, 0, 0, 340, 60), "xbutton", 1),
		buttonEvent("mouse-button", 2, 1, 0, 0, 0, 0, 360, 70),
		shiftAlt,
	};
}

XEvent pointerEvent(const CPointerAction& action, unsigned int heldButtons)
{
	XEvent event{};
	event.xbutton.type = action.type;
	event.xbutton.button = action.button;
	event.xbutton.x_root = action.x;
	event.xbutton.y_root = action.y;
	event.xbutton.state = action.modifiers | heldButtons;
	event.xbutton.time = action.time;
	return event;
}

unsigned int buttonMask(unsigned int button)
{
	return button == Button1 ? Button1Mask : button == Button2 ? Button2Mask : button == Button3 ? Button3Mask : 0;
}

class CX11WindowFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		ASSERT_EQ(nullptr, window.open(server.display().c_str(), 0, {0, 0, 600, 400}));
		window.setSink(&recorder);
		display = window.connection()->display();
		// Mapped and exposed before anything is pressed.
		ASSERT_TRUE(zem_test::pumpUntil(*window.connection(), [&] { return recorder.count("paint") > 0; }));
		recorder.events.clear();
	}
	void pump(size_t count)
	{
		EXPECT_TRUE(zem_test::pumpUntil(*window.connection(), [&] { return recorder.events.size() >= count; }));
	}
	void fakeKey(KeySym keysym, bool isDown)
	{
		XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), isDown, CurrentTime);
	}
	void typeKey(KeySym keysym, KeySym modifier = NoSymbol)
	{
		if (modifier != NoSymbol)
			fakeKey(modifier, true);
		fakeKey(keysym, true);
		fakeKey(keysym, false);
		if (modifier != NoSymbol)
			fakeKey(modifier, false);
	}

	zem_test::CPrivateXServer server;
	zem::CX11Window window;
	zem_test::CNativeEventRecorder recorder;
	Display* display = nullptr;
};

} // namespace

TEST(CX11InputTranslator, PointerTableHeadless)
{
	zem::CHeadlessWindow window({0, 0, 600, 400});
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	// X reports the buttons held before the event: a release still holds its own.
	for (const CPointerAction& action : kActions)
		window.inject(pointerEvent(action, action.type == ButtonRelease ? buttonMask(action.button) : 0));
	EXPECT_EQ(expectedEvents(), recorder.events);
}

TEST(CX11InputTranslator, ExposeAndCrossingHeadless)
{
	zem::CHeadlessWindow window({0, 0, 600, 400});
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	XEvent expose{};
	expose.xexpose.type = Expose;
	expose.xexpose.x = 0;
	expose.xexpose.y = 10;
	expose.xexpose.width = 50;
	expose.xexpose.height = 20;
	window.inject(expose);
	XEvent leave{};
	leave.xcrossing.type = LeaveNotify;
	leave.xcrossing.detail = NotifyInferior;
	window.inject(leave);
	leave.xcrossing.detail = NotifyAncestor;
	window.inject(leave);
	XEvent motion{};
	motion.xmotion.type = MotionNotify;
	motion.xmotion.x_root = 7;
	motion.xmotion.y_root = 9;
	motion.xmotion.state = Button3Mask;
	window.inject(motion);
	const std::vector<CNativeEvent> expected = {
		{"paint", {{"x", 0}, {"y", 10}, {"width", 50}, {"height", 20}}},
		{"mouse-exit", {}},
		{"mouse-move", {{"is-button-l", 0}, {"is-button-r", 1}, {"is-alt", 0}, {"is-ctrl", 0}, {"is-shift", 0}, {"x", 7}, {"y", 9}, {"serial", 0}}},
	};
	EXPECT_EQ(expected, recorder.events);
}

TEST(CX11InputTranslator, KeysReachOnlyTheOwner)
{
	struct CKeyCase
	{
		unsigned long keysym;
		unsigned int state;
		int keycode;
	};
	const CKeyCase cases[] = {
		{XK_Return, 0, 0xE006}, {XK_KP_Enter, 0, 0xE006}, {XK_Tab, 0, 0xE005}, {XK_ISO_Left_Tab, ShiftMask, 0xE005},
		{XK_a, ControlMask, 97}, {XK_Escape, 0, 0xE001}, {XK_Delete, 0, 0xE003}, {XK_BackSpace, 0, 0xE004},
		{XK_Home, 0, 0xE007}, {XK_End, 0, 0xE008}, {XK_Prior, 0, 0xE009}, {XK_Next, 0, 0xE00A}, {XK_Left, 0, 0xE00B},
		{XK_Right, 0, 0xE00C}, {XK_Up, 0, 0xE00D}, {XK_Down, 0, 0xE00E}, {XK_eacute, 0, 0xE9},
		{0x010020AC /* euro sign */, 0, 0x20AC}, {XK_KP_7, 0, '7'},
		// Legacy keysym sets of non-Latin-1 layouts type their characters too.
		{XK_Cyrillic_zhe, 0, 0x0436}, {XK_Greek_OMEGA, ShiftMask, 0x03A9}, {XK_hebrew_aleph, 0, 0x05D0},
		{XK_lstroke, 0, 0x0142}, {XK_EuroSign, 0, 0x20AC},
	};
	zem::CHeadlessWindow owner({0, 0, 100, 100});
	zem::CHeadlessWindow other({0, 0, 100, 100});
	zem_test::CNativeEventRecorder ownerEvents, otherEvents;
	owner.setSink(&ownerEvents);
	other.setSink(&otherEvents);
	owner.takeKeyFocus();
	for (const CKeyCase& key : cases)
	{
		ownerEvents.events.clear();
		owner.injectKey(key.keysym, key.state);
		other.injectKey(key.keysym, key.state);
		ASSERT_EQ(1u, ownerEvents.events.size()) << std::hex << key.keysym;
		EXPECT_EQ(key.keycode, ownerEvents.events[0].params["keycode"]) << std::hex << key.keysym;
		EXPECT_EQ((key.state & ControlMask) != 0 ? 1 : 0, ownerEvents.events[0].params["is-ctrl"]);
		EXPECT_EQ((key.state & ShiftMask) != 0 ? 1 : 0, ownerEvents.events[0].params["is-shift"]);
	}
	EXPECT_TRUE(otherEvents.events.empty());

	// A key without a character (a modifier alone) raises nothing; neither does any key once
	// the owner let go.
	ownerEvents.events.clear();
	owner.injectKey(XK_Shift_L, ShiftMask);
	owner.releaseKeyFocus();
	owner.injectKey(XK_Return, 0);
	EXPECT_TRUE(ownerEvents.events.empty());
}

TEST(CX11InputTranslator, ServerTimeWrapsBetweenTwoClicks)
{
	zem::CHeadlessWindow window({0, 0, 100, 100});
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	window.inject(pointerEvent({ButtonPress, Button1, 5, 5, 0, 0xFFFFFF00ul}, 0));
	window.inject(pointerEvent({ButtonPress, Button1, 5, 5, 0, 0x20ul}, 0));
	// Far apart in space, or in time, or another button: a new run of clicks.
	window.inject(pointerEvent({ButtonPress, Button1, 10, 5, 0, 0x30ul}, 0));
	window.inject(pointerEvent({ButtonPress, Button1, 10, 5, 0, 0x30ul + 401}, 0));
	window.inject(pointerEvent({ButtonPress, Button3, 10, 5, 0, 0x30ul + 500}, 0));
	ASSERT_EQ(5u, recorder.events.size());
	const double expected[] = {0, 1, 0, 0, 0};
	for (size_t i = 0; i < 5; ++i)
		EXPECT_EQ(expected[i], recorder.events[i].params["is-double-click"]) << i;
}

TEST_F(CX11WindowFixture, PointerTableOnARealServer)
{
	// The server stamps its own times. All requests go in one flush and follow each other at
	// once, inside 400 ms on any machine; no row of the table relies on two presses being
	// further apart in time than that (the headless table covers that).
	for (const CPointerAction& action : kActions)
	{
		XTestFakeMotionEvent(display, 0, action.x, action.y, CurrentTime);
		const KeySym modifiers[] = {XK_Control_L, XK_Shift_L, XK_Alt_L};
		const unsigned int masks[] = {ControlMask, ShiftMask, Mod1Mask};
		for (int i = 0; i < 3; ++i)
			if (action.modifiers & masks[i])
				fakeKey(modifiers[i], true);
		XTestFakeButtonEvent(display, action.button, action.type == ButtonPress, CurrentTime);
		for (int i = 0; i < 3; ++i)
			if (action.modifiers & masks[i])
				fakeKey(modifiers[i], false);
		// Buttons pressed without a release in the table are let go where nothing listens.
		if (action.type == ButtonPress && !action.isReleasedByTable)
		{
			XTestFakeMotionEvent(display, 0, 1000, 800, CurrentTime);
			XTestFakeButtonEvent(display, action.button, False, CurrentTime);
		}
	}
	XSync(display, False);
	std::vector<CNativeEvent> expected = expectedEvents();
	// What the window hears apart from the table: the pointer moving and leaving.
	pump(expected.size());
	std::vector<CNativeEvent> buttons;
	for (const CNativeEvent& event : recorder.events)
		if (event.name != "mouse-move" && event.name != "mouse-exit")
			buttons.push_back(event);
	// A release outside the window still goes to it (the implicit grab), and says so.
	std::vector<CNativeEvent> fromTable;
	for (const CNativeEvent& event : buttons)
		if (!(event.params.count("is-button-down") && event.params.at("is-button-down") == 0 && event.params.at("x") == 1000))
			fromTable.push_back(event);
	EXPECT_EQ(expected, fromTable);
}

TEST_F(CX11WindowFixture, KeysOnARealServer)
{
	window.takeKeyFocus();
	XSync(display, False);
	typeKey(XK_Return);
	typeKey(XK_KP_Enter);
	typeKey(XK_Tab);
	typeKey(XK_Tab, XK_Shift_L);
	typeKey(XK_a, XK_Control_L);
	XSync(display, False);
	pump(5);
	std::vector<double> codes;
	for (const CNativeEvent& event : recorder.events)
		if (event.name == "key-press")
			codes.push_back(event.params.at("keycode"));
	EXPECT_EQ((std::vector<double>{0xE006, 0xE006, 0xE005, 0xE005, 97}), codes);

	// Given back to the host: the window no longer selects keys.
	window.releaseKeyFocus();
	XSync(display, False);
	recorder.events.clear();
	typeKey(XK_b);
	XTestFakeMotionEvent(display, 0, 50, 50, CurrentTime);
	pump(1);
	EXPECT_EQ(0, recorder.count("key-press"));
}

} // namespace
} // namespace ZEM_UNITY_ID
