/*
 * Checks how a drag turns pointer positions into item positions and steps, and how it treats the
 * pointer meanwhile. A fixture builds a fake window with one view and writes pointer coordinates
 * straight into the HID info, so no real input is needed. A test starts a drag, moves the pointer,
 * calls update, then reads record 0. Pointer jumps made by the drag show up as events on the fake
 * window and as changed HID coordinates, which later relative moves build on.
 */
#include "UI/CDragInfo.h"

#include "Core/CErrorChain.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CDragInfo;
using zem::CString;
using zem::CView;
using zem_test::CFakeWindowRenderer;

namespace {

// A window at (100, 50) screen points, one pixel per point, with a knob at (20, 30), 40 × 40.
struct CDragWindow
{
	CDragWindow()
	{
		// The tags must be registered before loading, because the XML below uses
		// test:window-renderer.
		zem_test::registerFakeWindowTags();
		root = zem_test::loadViewTree("test/views/drag.xml",
			"<ui:view name='main' window='main.window-renderer'><test:window-renderer name='window-renderer'/>"
			"<ui:view name='knob'/></ui:view>",
			error, "", "<ui:global-settings name='global-settings' shift-key-precision='0.5'/>");
		// On a load error knob, window and settings stay null, so a test has to assert that error
		// is empty before it touches them.
		if (!error.empty())
			return;
		knob = zem_test::findIn(root, "main.knob");
		window = zem_test::findIn<CFakeWindowRenderer>(root, "main.window-renderer");
		settings = zem_test::findIn<zem::CGlobalSettings>(root, "ui.global-settings");
		zem_test::placeView(knob, 20, 30, 40, 40);
		zem_test::CViewPaintHarness(zem_test::findIn(root, "main"), 0).openWindow(400, 300, 1.0);
		window->isCreated = true;
		window->actualX = 100.0;
		window->actualY = 50.0;
		// The actual position is set first so that this call picks up (100, 50); a null result
		// means no error.
		EXPECT_EQ(nullptr, window->updateActualPosition(false));
		pointTo(200.0, 100.0);
	}
	~CDragWindow()
	{
		if (root != nullptr)
			root->release();
	}
	// A copy would release the same root a second time.
	CDragWindow(const CDragWindow&) = delete;
	CDragWindow& operator=(const CDragWindow&) = delete;

	zem::CHIDInfo& pointer() const { return *knob->getHIDInfo(); }
	// The pointer as a mouse event would leave it, in window pixels.
	void pointTo(double x, double y) const
	{
		// The window's origin is added because HID coordinates are in screen points: pointTo(200,
		// 100) stores (300, 150), the start point the tests expect later.
		pointer().pointerX = pointer().eventX = 100.0 + x;
		pointer().pointerY = pointer().eventY = 50.0 + y;
	}
	// Relative to the current event position, so it continues from wherever a restore or wrap has
	// put the pointer. The origin is taken off here because pointTo adds it again.
	void moveBy(double dx, double dy) const { pointTo(pointer().eventX - 100.0 + dx, pointer().eventY - 50.0 + dy); }
	void setSetting(const char* name, double value) const
	{
		EXPECT_EQ(nullptr, settings->setAttrDouble(CString(name), value, true));
	}

	// Declared first, so it is destroyed last and outlives the tree, which the destructor body
	// releases.
	zem_test::CSharedObjectScope shared;
	// Owned and released by the destructor; the pointers below are borrowed from this tree.
	zem::CObject* root = nullptr;
	std::string error;
	CView* knob = nullptr;
	CFakeWindowRenderer* window = nullptr;
	zem::CGlobalSettings* settings = nullptr;
};

} // namespace

TEST(CDragInfo, UpdatesAccumulateWithinLimits)
{
	struct SCase
	{
		const char* name;
		std::function<void(CDragInfo&, CDragWindow&)> setup;
		// With precision on, the setting picks the divisor: at 0 a move of 3 gives 2, at 1 a move
		// of 10 gives 1.
		bool usePrecision;
		std::vector<std::pair<double, double>> moves;
		std::vector<double> positionsX;
		std::vector<double> stepsX;
		// Left empty where the vertical position is not checked. In the rectangle case the item's
		// bottom edge is at 10, so moving up by 70 stops at -10, where it still touches.
		std::vector<double> positionsY;
	};
	const std::vector<std::pair<double, double>> up5down4 = {
		{4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {-4, 0}, {-4, 0}, {-4, 0}, {-4, 0}};
	// In the first case the third move is cut from 4 to 2 at the limit of 10, and the next two are
	// blocked entirely. Those 8 points must be travelled back first, so the position stays at 10
	// for two moves and then drops to 6.
	const SCase cases[] = {
		{"steps mode travels the overshoot back", [](CDragInfo& d, CDragWindow&) { d.setLimits(-100, 10); }, false,
			up5down4, {4, 8, 10, 10, 10, 10, 10, 6, 2}, {4, 4, 2, 0, 0, 0, 0, -4, -4}, {}},
		{"clamp at current cuts positions, not steps",
			[](CDragInfo& d, CDragWindow&) {
				// A positive position becomes the maximum: moving +4 leaves the position at 6
				// though the step says 4, and the next -4 gives 2 at once, with no overshoot to
				// travel back.
				d.record(0)->posX = 6;
				EXPECT_EQ(6.0, d.clampAtCurrent());
			},
			false, {{4, 0}, {-4, 0}, {-4, 0}}, {6, 2, -2}, {4, -4, -4}, {}},
		{"clamp at 0 sets a minimum",
			[](CDragInfo& d, CDragWindow&) {
				EXPECT_EQ(0.0, d.clampAtCurrent());
				EXPECT_TRUE(d.hasMinX);
				EXPECT_FALSE(d.hasMaxX);
			},
			false, {{-5, 0}, {3, 0}}, {0, 3}, {-5, 3}, {}},
		{"limits from rectangles keep the item touching",
			[](CDragInfo& d, CDragWindow&) { d.setLimitsFromRects({0, 0, 100, 50}, {90, 0, 20, 10}); }, false,
			{{8, 0}, {8, 0}, {-4, 0}, {0, -70}}, {8, 10, 6, 6}, {8, 8, -4, 0}, {0, 0, 0, -10}},
		{"precision 0 is 1/1.5", [](CDragInfo&, CDragWindow& w) { w.setSetting("shift-key-precision", 0); }, true,
			{{3, 0}}, {2}, {2}, {}},
		{"precision 1 is 1/10", [](CDragInfo&, CDragWindow& w) { w.setSetting("shift-key-precision", 1); }, true,
			{{10, 0}}, {1}, {1}, {}},
		{"a factor of 0 never moves vertically", [](CDragInfo& d, CDragWindow&) { d.record(0)->factorY = 0; }, false,
			{{5, 7}, {-2, 9}}, {5, 3}, {5, -2}, {0, 0}},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CDragWindow window;
		ASSERT_EQ("", window.error);
		// Declared after the window, so it is destroyed before the views it refers to.
		CDragInfo drag;
		drag.start(window.knob, nullptr, 0, false, false);
		// Runs on the started drag, so limits and record edits apply before the first move.
		c.setup(drag, window);
		for (size_t i = 0; i < c.moves.size(); ++i)
		{
			window.moveBy(c.moves[i].first, c.moves[i].second);
			drag.update(c.usePrecision, false);
			EXPECT_NEAR(c.positionsX[i], drag.record(0)->posX, 1e-12) << "update " << i;
			EXPECT_NEAR(c.stepsX[i], drag.record(0)->stepX, 1e-12) << "update " << i;
			if (!c.positionsY.empty())
			{
				EXPECT_NEAR(c.positionsY[i], drag.record(0)->posY, 1e-12) << "update " << i;
			}
		}
		drag.stop();
	}
}

TEST(CDragInfo, HoldingAndWrappingCountOnlyRealMovement)
{
	CDragWindow window;
	ASSERT_EQ("", window.error);
	CDragInfo drag;
	drag.start(window.knob, nullptr, 0, true, false);
	window.moveBy(30, 0);
	drag.update(false, false);
	EXPECT_EQ(30.0, drag.getDistanceFromStart());

	// Held: the pointer goes back to the start point and the jump counts for nothing.
	drag.restoreCursorPosition();
	ASSERT_EQ(1u, window.window->events.size());
	EXPECT_EQ("move-mouse-cursor", window.window->events[0].name);
	EXPECT_EQ(300.0, std::stod(window.window->events[0]["x"]));
	EXPECT_EQ(150.0, std::stod(window.window->events[0]["y"]));
	// This update has to absorb the jump: the position stays at 30, and the next 10 make 40.
	drag.update(false, false);
	window.moveBy(10, 0);
	drag.update(false, false);
	EXPECT_EQ(40.0, drag.record(0)->posX);

	// Wrapped: 60 points from the right edge of the display the pointer jumps 1300 points left.
	window.pointTo(1280.0 - 10.0, 100.0);
	drag.update(false, false);
	const double before = drag.record(0)->posX;
	window.moveBy(10, 0);
	drag.update(false, false);
	drag.wrapMouseCursor();
	// The pointer was at screen x 1380, and 1380 - 1300 = 80.
	EXPECT_EQ(80.0, window.pointer().eventX);
	drag.update(false, false);
	window.moveBy(5, 0);
	drag.update(false, false);
	// Only the 10 before the wrap and the 5 after it count; the jump of -1300 does not.
	EXPECT_EQ(before + 15.0, drag.record(0)->posX);
	drag.stop();
	EXPECT_EQ(0, window.pointer().cursorHideCount);
}

TEST(CDragInfo, PointerIsShownExactlyOnceAtStop)
{
	struct SCase
	{
		const char* name;
		bool restoreOnStop;
		std::function<void(CDragInfo&)> hide;
	};
	const SCase cases[] = {
		{"hidden by an update", false, [](CDragInfo& d) { d.update(false, false); }},
		{"hidden by holding", false, [](CDragInfo& d) { d.restoreCursorPosition(); }},
		{"hidden by the stop", true, [](CDragInfo&) {}},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CDragWindow window;
		ASSERT_EQ("", window.error);
		// Opened after the tree is loaded, so only messages from the drag itself are captured.
		zem_test::CLogCapture log;
		CDragInfo drag;
		drag.start(window.knob, nullptr, 1, true, c.restoreOnStop);
		window.moveBy(3, 4);
		c.hide(drag);
		// Repeating the call must not raise the hide count above 1, since a single stop has to
		// bring it back to 0.
		c.hide(drag);
		EXPECT_EQ(c.restoreOnStop ? 0 : 1, window.pointer().cursorHideCount);
		drag.stop();
		EXPECT_EQ(0, window.pointer().cursorHideCount);
		EXPECT_FALSE(window.pointer().isCursorHidden);
		EXPECT_TRUE(log.lines.empty());
		if (c.restoreOnStop)
		{
			ASSERT_EQ(1u, window.window->events.size());
			// The pointer was moved to x 303, so the stop sends it back to the start at 300.
			EXPECT_EQ(300.0, std::stod(window.window->events[0]["x"]));
		}
		// A second stop must not show the pointer again, which would unbalance the count.
		drag.stop();
		EXPECT_EQ(0, window.pointer().cursorHideCount);
	}
}

TEST(CDragInfo, TabletModeNeverMovesOrHidesThePointer)
{
	CDragWindow window;
	ASSERT_EQ("", window.error);
	window.setSetting("tablet-mode", 1);
	CDragInfo drag;
	// Both flags are on, as in the restoring case above, so the tablet setting alone accounts for
	// the missing events and hiding.
	drag.start(window.knob, nullptr, 0, true, true);
	window.moveBy(1370 - 300, 0);
	drag.update(false, false);
	// Movement is still measured: from screen x 300 to 1370 is 1070.
	EXPECT_EQ(1070.0, drag.record(0)->posX);
	EXPECT_FALSE(window.pointer().isCursorHidden);
	drag.restoreCursorPosition();
	drag.wrapMouseCursor();
	drag.moveCursorToRectCenter({0, 0, 40, 40});
	drag.stop();
	EXPECT_TRUE(window.window->events.empty());
	EXPECT_EQ(0, window.pointer().cursorHideCount);
}

TEST(CDragInfo, CentringAndRestartsKeepOneListener)
{
	CDragWindow window;
	ASSERT_EQ("", window.error);
	CDragInfo drag;
	drag.start(window.knob, nullptr, 0, false, false);
	drag.start(window.knob, nullptr, 0, false, false);
	EXPECT_EQ(1, window.pointer().listeners.count());

	// The knob's (10, 10, 20, 20) centre is window pixel (40, 50): the new start point.
	drag.moveCursorToRectCenter({10, 10, 20, 20});
	// Screen x is window 100 + knob 20 + rectangle centre 20 = 140, while startX below leaves out
	// the window's 100.
	EXPECT_EQ(140.0, window.pointer().eventX);
	EXPECT_EQ(100.0, window.pointer().eventY);
	EXPECT_EQ(40.0, drag.startX);
	EXPECT_EQ(50.0, drag.startY);
	EXPECT_EQ(0.0, drag.getDistanceFromStart());

	// A drag that follows another takes its steps.
	CDragInfo follower;
	follower.start(window.knob, &drag, 0, false, false);
	EXPECT_EQ(2, window.pointer().listeners.count());
	window.moveBy(6, -2);
	// The leader updates first, because the follower reads the step this call produces.
	drag.update(false, false);
	follower.update(false, false);
	EXPECT_EQ(6.0, follower.record(0)->posX);
	EXPECT_EQ(-2.0, follower.record(0)->posY);

	drag.stop();
	follower.stop();
	EXPECT_EQ(0, window.pointer().listeners.count());
}

} // namespace
} // namespace ZEM_UNITY_ID
