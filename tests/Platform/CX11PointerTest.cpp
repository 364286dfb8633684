/*
 * Drives CX11Pointer directly and through the input record CHIDInfo, first with no display at all
 * and then against a private X server. The display tests work with two connections: the pointer's
 * own, and m_driver, which plays the user by faking input. Requests on separate connections have
 * no order between them, so the driver syncs after its input before the pointer is asked anything.
 */
#include "Platform/CX11Pointer.h"

#include "Platform/CX11Display.h"
#include "UI/CHIDInfo.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <vector>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11EventWait.h"

namespace ZEM_UNITY_ID {
namespace {

namespace {

class CWarpCounter : public zem::CHIDInfoUpdateHandler
{
public:
	void onCursorWarped() override { ++count; }
	int count = 0;
};

// Global because an Xlib error handler is a plain function without user data. SetUp sets it back
// to 0 for each display test.
int s_xErrors = 0;

// Stands in for Xlib's default handler, which ends the process on a protocol error.
int countError(Display*, XErrorEvent*)
{
	++s_xErrors;
	return 0;
}

// Server work takes seconds at most, even on a loaded machine.
bool waitForEvent(Display* display, Window window, int type, XEvent& event)
{
	// The deadline is computed per call, so a loop over this function grants ten seconds to each
	// event, not to the whole loop.
	return zem_test::waitForEvent(display, window, type, event, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

} // namespace

TEST(CX11Pointer, WithoutADisplayNothingMovesAndFlagsReadFalse)
{
	zem::CX11Pointer pointer;
	zem::CPointerState state{1, 2, true, true, true, true, true};
	EXPECT_FALSE(pointer.query(state));
	EXPECT_EQ(1.0, state.x);
	// Both start at 0, so the 30 and 40 below must have been written by the refused warp: it
	// reports the requested point.
	double x = 0.0, y = 0.0;
	EXPECT_FALSE(pointer.warp(30, 40, x, y));
	EXPECT_EQ(30.0, x);
	EXPECT_EQ(40.0, y);
	EXPECT_FALSE(pointer.isBeforeLastWarp(0));
	// Without a connection a hide is not counted, so show has nothing to balance and returns
	// false.
	pointer.hide();
	EXPECT_EQ(0, pointer.hideCount());
	EXPECT_FALSE(pointer.show());
	zem::CPointerRect bounds;
	EXPECT_FALSE(pointer.monitorBounds(0, 0, bounds));

	// A record without a pointer and one with an unconnected pointer must behave alike: positions
	// stay as they are, flags are cleared, and a warp moves the record itself.
	for (zem::CX11Pointer* system : {static_cast<zem::CX11Pointer*>(nullptr), &pointer})
	{
		zem::CHIDInfo hid;
		hid.systemPointer = system;
		hid.pointerX = hid.eventX = 12;
		hid.pointerY = hid.eventY = 34;
		hid.isAlt = hid.isCtrl = hid.isShift = hid.isButtonL = hid.isButtonR = true;
		hid.updateFromSystem(true, true);
		EXPECT_EQ(12.0, hid.pointerX);
		EXPECT_EQ(34.0, hid.eventY);
		EXPECT_FALSE(hid.isAlt || hid.isCtrl || hid.isShift || hid.isButtonL || hid.isButtonR);
		CWarpCounter listener;
		hid.addListener(&listener);
		hid.warpTo(50, 60);
		EXPECT_EQ(1, listener.count);
		EXPECT_EQ(50.0, hid.pointerX);
		EXPECT_EQ(60.0, hid.eventY);
		EXPECT_FALSE(hid.isMotionBeforeWarp(1));
	}
}

// Each test gets an X server of its own: pointer and keyboard are global to a server.
class CX11PointerDisplay : public ::testing::Test
{
protected:
	// The server comes first because both connections need its display name. A skip or failed
	// assertion here leaves out the test body but still runs TearDown, which is why that checks
	// for null.
	void SetUp() override
	{
		m_server = std::make_unique<zem_test::CPrivateXServer>();
		if (m_server->display().empty())
			GTEST_SKIP() << "no Xvfb to run a private X server";
		if (!m_pointer.open(m_server->display().c_str()))
			GTEST_SKIP() << "cannot open " << m_server->display();
		m_driver = XOpenDisplay(m_server->display().c_str());
		ASSERT_NE(nullptr, m_driver);
		m_hid.systemPointer = &m_pointer;
		m_previousHandler = XSetErrorHandler(&countError);
		s_xErrors = 0;
	}
	void TearDown() override
	{
		if (m_driver != nullptr)
			XCloseDisplay(m_driver);
		// Closed before the old error handler returns, so errors raised while closing are still
		// counted and do not end the process.
		m_pointer.close();
		if (m_previousHandler != nullptr)
			XSetErrorHandler(m_previousHandler);
	}

	// Members are destroyed in reverse order: the record goes before the pointer it refers to, and
	// the server goes last.
	std::unique_ptr<zem_test::CPrivateXServer> m_server;
	zem::CX11Pointer m_pointer;
	zem::CHIDInfo m_hid;
	Display* m_driver = nullptr;
	XErrorHandler m_previousHandler = nullptr;
};

TEST_F(CX11PointerDisplay, WarpReportsWhereThePointerReallyIs)
{
	double x = 0.0, y = 0.0;
	EXPECT_TRUE(m_pointer.warp(123, 45, x, y));
	EXPECT_EQ(123.0, x);
	EXPECT_EQ(45.0, y);
	zem::CPointerState state;
	ASSERT_TRUE(m_pointer.query(state));
	EXPECT_EQ(123.0, state.x);
	EXPECT_EQ(45.0, state.y);

	CWarpCounter listener;
	m_hid.addListener(&listener);
	m_hid.warpTo(300, 200);
	EXPECT_EQ(1, listener.count);
	EXPECT_EQ(300.0, m_hid.eventX);
	// Off the screen the server keeps the pointer on it: the record follows the real position.
	m_hid.warpTo(5000, 10);
	// The clamped warp notifies twice, taking the count from 1 to 3. On a screen 1440 wide, x 5000
	// ends at 1439, the last column, while y 10 is valid and stays.
	EXPECT_EQ(3, listener.count);
	EXPECT_EQ(1439.0, m_hid.eventX);
	EXPECT_EQ(1439.0, m_hid.pointerX);
	EXPECT_EQ(10.0, m_hid.eventY);
}

TEST_F(CX11PointerDisplay, PressedKeysAndButtonsReadAsFlags)
{
	// A button of 0 marks a keyboard case; otherwise key is unused. The flag is the one member
	// that must read true while the input is held.
	struct SCase
	{
		const char* name;
		KeySym key;
		unsigned int button;
		bool zem::CHIDInfo::*flag;
	};
	const SCase cases[] = {
		{"Shift", XK_Shift_L, 0, &zem::CHIDInfo::isShift},
		{"Control", XK_Control_L, 0, &zem::CHIDInfo::isCtrl},
		{"Alt", XK_Alt_L, 0, &zem::CHIDInfo::isAlt},
		{"button 1", 0, 1, &zem::CHIDInfo::isButtonL},
		{"button 3", 0, 3, &zem::CHIDInfo::isButtonR},
	};
	bool zem::CHIDInfo::*const flags[] = {&zem::CHIDInfo::isShift, &zem::CHIDInfo::isCtrl, &zem::CHIDInfo::isAlt,
		&zem::CHIDInfo::isButtonL, &zem::CHIDInfo::isButtonR};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto press = [&](bool down) {
			if (c.button != 0)
				XTestFakeButtonEvent(m_driver, c.button, down, CurrentTime);
			else
				XTestFakeKeyEvent(m_driver, XKeysymToKeycode(m_driver, c.key), down, CurrentTime);
			// Makes the server handle the fake input before the pointer asks for the state over
			// its own connection.
			XSync(m_driver, False);
		};
		press(true);
		// No real pointer position is negative, so a surviving -7 shows that this update left the
		// position alone.
		m_hid.pointerX = -7;
		m_hid.updateFromSystem(false, false);
		EXPECT_EQ(-7.0, m_hid.pointerX);
		// Checks the other flags too: with Shift held, isShift must be true and the remaining four
		// false.
		for (bool zem::CHIDInfo::*flag : flags)
			EXPECT_EQ(flag == c.flag, m_hid.*flag);
		// The server remembers held input, so a key left down would show up in the next case.
		press(false);
		m_hid.updateFromSystem(false, false);
		for (bool zem::CHIDInfo::*flag : flags)
			EXPECT_FALSE(m_hid.*flag);
	}
	m_hid.updateFromSystem(true, true);
	EXPECT_NE(-7.0, m_hid.eventX);
}

TEST_F(CX11PointerDisplay, HidingIsCountedAndBalanced)
{
	m_pointer.hide();
	m_pointer.hide();
	EXPECT_EQ(2, m_pointer.hideCount());
	EXPECT_TRUE(m_pointer.show());
	EXPECT_TRUE(m_pointer.show());
	EXPECT_FALSE(m_pointer.show());
	EXPECT_EQ(0, m_pointer.hideCount());
	// Closes with one hide outstanding: the count must drop to 0 without a matching show.
	m_pointer.hide();
	m_pointer.close();
	EXPECT_EQ(0, m_pointer.hideCount());
	XSync(m_driver, False);
	EXPECT_EQ(0, s_xErrors);
}

TEST_F(CX11PointerDisplay, MonitorBoundsOfTheScreen)
{
	zem::CPointerRect bounds;
	ASSERT_TRUE(m_pointer.monitorBounds(700, 400, bounds));
	EXPECT_EQ(0.0, bounds.x);
	EXPECT_EQ(0.0, bounds.y);
	EXPECT_EQ(1440.0, bounds.width);
	EXPECT_EQ(900.0, bounds.height);
}

TEST_F(CX11PointerDisplay, MotionOlderThanAWarpIsDropped)
{
	// The window lives on the pointer's own connection because event serials can only be compared
	// with requests of the same connection.
	Display* display = m_pointer.display();
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
	XSelectInput(display, window, PointerMotionMask | StructureNotifyMask);
	XMapWindow(display, window);
	XEvent event;
	ASSERT_TRUE(waitForEvent(display, window, MapNotify, event));

	// The user moves the pointer, then the editor warps it before reading the motion.
	XTestFakeMotionEvent(m_driver, -1, 50, 60, CurrentTime);
	// Without this round trip the server could handle the warp before the motion, as they come
	// from different connections.
	XSync(m_driver, False);
	double x = 0.0, y = 0.0;
	ASSERT_TRUE(m_pointer.warp(100, 120, x, y));
	bool sawOld = false, sawNew = false;
	while (waitForEvent(display, window, MotionNotify, event))
	{
		// An event carries the serial of the last request the server had handled for this
		// connection. The motion to 50, 60 came before the warp request and has a lower serial;
		// the motion the warp causes does not.
		const bool before = m_hid.isMotionBeforeWarp(event.xmotion.serial);
		if (event.xmotion.x == 50 && event.xmotion.y == 60)
		{
			sawOld = true;
			EXPECT_TRUE(before);
		}
		if (event.xmotion.x == 100 && event.xmotion.y == 120)
		{
			sawNew = true;
			EXPECT_FALSE(before);
			break;
		}
	}
	EXPECT_TRUE(sawOld);
	EXPECT_TRUE(sawNew);
	XDestroyWindow(display, window);
}

TEST_F(CX11PointerDisplay, SharesTheWindowsConnectionWhileAWindowUsesIt)
{
	// The test takes a reference of its own, so the count of 2 below is one for the test and one
	// for the pointer. The pointer's second use adds to connectionUses, not to the references.
	zem::CX11Display* connection = zem::CX11Display::acquire(m_server->display().c_str());
	ASSERT_NE(nullptr, connection);
	zem::CX11Pointer pointer;
	EXPECT_FALSE(pointer.useConnection(nullptr));
	ASSERT_TRUE(pointer.useConnection(connection));
	ASSERT_TRUE(pointer.useConnection(connection));
	EXPECT_EQ(connection->display(), pointer.display());
	EXPECT_EQ(2, connection->referenceCount());
	EXPECT_EQ(2, pointer.connectionUses());

	// One window closes: the pointer stays with the other one.
	pointer.endConnectionUse();
	EXPECT_TRUE(pointer.isConnected());
	double x = 0.0, y = 0.0;
	EXPECT_TRUE(pointer.warp(222, 111, x, y));
	EXPECT_EQ(222.0, x);
	// The last one closes: the pointer lets the connection go and shows what it hid.
	pointer.hide();
	pointer.endConnectionUse();
	EXPECT_FALSE(pointer.isConnected());
	EXPECT_EQ(0, pointer.hideCount());
	EXPECT_EQ(1, connection->referenceCount());
	pointer.endConnectionUse();
	EXPECT_EQ(1, connection->referenceCount()) << "an end without a use changes nothing";
	connection->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
