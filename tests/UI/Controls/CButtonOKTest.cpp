/*
 * Checks a button that swaps its title for an OK text, holds its width meanwhile and returns to
 * its own title when a timer runs out. Time passes only through frameAfter(), which moves the fake
 * clock and then raises a render event, so the timeout is tested without waiting. The main loop
 * has to be installed before the tree is loaded and is taken away after the tree is released.
 */
#include "UI/Controls/CButtonOK.h"

#include "Core/CErrorChain.h"
#include "Platform/CMainLoop.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"
#include "support/VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::takeText;

// An OK button 62 pixels wide ("compact") at visual scale 2 in a window whose frames the test
// raises on a clock it moves by hand.
struct COkTree
{
	explicit COkTree(const std::string& timerTag = "ui:interval-timer")
	{
		CMainLoop::setMain(&loop);
		zem_test::registerFakeWindowTags();
		root = zem_test::loadViewTree("test/ui/button-ok" + std::to_string(++made) + ".xml",
			"<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
			"<test:window-renderer name='window-renderer'/>"
			"<ui:button-ok name='ok' title='Reset' width='compact' ok-title='OK' ok-title-timeout='0.8' timer-tag='" +
				timerTag + "'/></ui:view>",
			error);
		if (!error.empty())
			return;
		main = zem_test::findIn(root, "main");
		button = zem_test::findIn<CButtonOK>(root, "main.ok");
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(200, 100, 1.0);
		// The title swap reads the laid-out width, so the button is placed and laid out before any
		// event runs.
		zem_test::placeView(button, 10, 10, 62, 24);
		harness->layout();
		main->viewArea()->viewScale()->visualScale = 2.0;
	}
	~COkTree()
	{
		// The harness works on a view of the tree and therefore goes before the tree. The loop is
		// a member that dies after this body, so the global pointer to it is cleared here.
		harness.reset();
		if (root != nullptr)
			root->release();
		CMainLoop::setMain(nullptr);
	}
	COkTree(const COkTree&) = delete;
	COkTree& operator=(const COkTree&) = delete;

	// One frame after ms milliseconds more.
	void frameAfter(int ms)
	{
		// The clock counts nanoseconds: 400 ms adds 400,000,000.
		clock.now += std::int64_t(ms) * 1'000'000;
		EXPECT_EQ("", takeText(main->getWindowRenderer()->raiseEvent(CString("render"), false)));
	}
	std::string title() const { return zem_test::text(button->getAttrString("title")); }
	std::string width() const { return zem_test::text(button->getAttrString("width")); }

	static inline int made = 0;
	zem_test::CSharedObjectScope scope;
	zem_test::CFakeLoopClock clock;
	// The loop uses the clock, so the clock has to be declared before it.
	CMainLoop loop{clock};
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	CView* main = nullptr;
	CButtonOK* button = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	std::string error;
};

TEST(CButtonOK, ShowsOkForTheTimeoutKeepingItsWidthAndIgnoresASecondShow)
{
	COkTree tree;
	ASSERT_EQ("", tree.error);
	ASSERT_DOUBLE_EQ(62.0, tree.button->viewArea()->totalRect().width);
	EXPECT_EQ("", takeText(tree.button->runEvent(CString("show-ok-title"))));
	EXPECT_EQ("OK", tree.title());
	// The width on screen is 62 and the visual scale is 2, so the fixed width attribute becomes 62
	// / 2 = 31.
	EXPECT_DOUBLE_EQ(31.0, tree.button->getAttrDouble("width"));
	CIntervalTimer* timer = tree.button->getTimer();
	ASSERT_NE(nullptr, timer);
	tree.frameAfter(400);
	EXPECT_EQ("", takeText(tree.button->runEvent(CString("show-ok-title"))));
	EXPECT_EQ(timer, tree.button->getTimer()) << "the second show does not restart the timer";
	// This makes 700 ms since the first show, still under 800. The next frame comes at 801 ms,
	// which would be too early had the second show restarted the timeout.
	tree.frameAfter(300);
	EXPECT_EQ("OK", tree.title());
	tree.frameAfter(101);
	EXPECT_EQ("Reset", tree.title()) << "the first frame after 0.8 s";
	EXPECT_EQ("compact", tree.width());
	EXPECT_FALSE(tree.button->isShowingOkTitle());
	EXPECT_EQ(nullptr, tree.button->getTimer());
}

TEST(CButtonOK, EarlyHideReleasesTheTimerAndABadTimerTagRestoresAtOnce)
{
	COkTree tree;
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", takeText(tree.button->runEvent(CString("show-ok-title"))));
	EXPECT_EQ("", takeText(tree.button->runEvent(CString("hide-ok-title"))));
	EXPECT_EQ("Reset", tree.title());
	EXPECT_EQ(nullptr, tree.button->getTimer());
	// A new title is set so that a late tick, which would bring "Reset" back, shows up.
	EXPECT_EQ("", takeText(tree.button->setAttr(CString("title"), CString("Again"), true)));
	tree.frameAfter(1000);
	EXPECT_EQ("Again", tree.title()) << "the released timer never ticks";

	COkTree bad("test:no-such-timer");
	ASSERT_EQ("", bad.error);
	// The timer cannot be made, so nothing would end the OK title later; the event reports the
	// error and the button is already restored.
	EXPECT_NE("", takeText(bad.button->runEvent(CString("show-ok-title"))));
	EXPECT_EQ("Reset", bad.title());
	EXPECT_EQ("compact", bad.width());
	EXPECT_FALSE(bad.button->isShowingOkTitle());
}

} // namespace
} // namespace ZEM_UNITY_ID
