/*
 * Drives interval timers with a fake clock and counts their ticks through a listening object. The
 * tree is loaded from XML once a main loop is in place, a listener is tied to the timer's tick
 * event by name, and ticks then come from render events raised on the window renderer. Time stands
 * still until a test changes clock.now, which counts nanoseconds.
 */
#include "UI/CIntervalTimer.h"

#include "Platform/CMainLoop.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/ViewTree.h"
#include "support/VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Global because the bound event handler captures nothing and so has no other place to count; the
// tree's constructor sets it back to 0 after loading.
int g_ticks = 0;

class CTickCounter : public zem::CObject
{
};

struct CIntervalTree
{
	explicit CIntervalTree(const std::string& body)
	{
		zem::CMainLoop::setMain(&loop);
		zem_test::registerFakeWindowTags();
		zem_test::registerTag("test:tick-counter", &zem_test::createObject<CTickCounter>,
			[](zem::CClassDescriptor& descriptor) {
				descriptor.bindEvent("on-tick", [](zem::CObject*) -> zem::CErrorChain* {
					++g_ticks;
					return nullptr;
				});
			});
		root = zem_test::loadViewTree("test/ui/interval-timer.xml", body + "<test:tick-counter name='counter'/>", error);
		g_ticks = 0;
	}
	~CIntervalTree()
	{
		root->release();
		zem::CMainLoop::setMain(nullptr);
	}
	CIntervalTree(const CIntervalTree&) = delete;
	CIntervalTree& operator=(const CIntervalTree&) = delete;

	zem::CIntervalTimer* follow(const char* timerPath) const
	{
		auto* timer = zem_test::findIn<zem::CIntervalTimer>(root, timerPath);
		root->findObject(zem::CString("counter"))
			->listenObject(timer->getFullName(), zem::CString("tick"), zem::CString("on-tick"));
		return timer;
	}

	std::vector<std::string> timerLines() const { return log.linesButLoading(); }

	// Declaration order matters: loop takes clock in its initializer, and both outlive root, which
	// the destructor body releases before any member is destroyed.
	zem_test::CSharedObjectScope scope;
	zem_test::CFakeLoopClock clock;
	zem::CMainLoop loop{clock};
	zem_test::CLogCapture log;
	zem::CObject* root = nullptr;
	std::string error;
};

} // namespace

TEST(CIntervalTimer, TicksOnTheFirstFrameAtLeastAnIntervalAfterTheLastTick)
{
	CIntervalTree tree("<ui:view name='main' window='main.window-renderer'><test:window-renderer name='window-renderer'>"
					   "<ui:interval-timer name='cursor-timer' interval='0.3'/></test:window-renderer></ui:view>");
	ASSERT_EQ("", tree.error);
	tree.follow("main.window-renderer.cursor-timer");
	zem::CObject* renderer = tree.root->findObject(zem::CString("main.window-renderer"));

	// Frames every 25 ms, the first 1 ms after the timer was made.
	std::vector<int> tickFrames;
	tree.clock.now += 1'000'000;
	for (int frame = 0; frame <= 30; ++frame)
	{
		EXPECT_EQ("", zem_test::takeText(renderer->raiseEvent(zem::CString("render"), false)));
		if (g_ticks > static_cast<int>(tickFrames.size()))
			tickFrames.push_back(frame);
		tree.clock.now += 25'000'000;
	}
	// Frame n is drawn at 1 + 25n ms. Frame 11 at 276 ms is too early, frame 12 at 301 ms ticks,
	// and frame 24 at 601 ms is exactly 300 ms later; the next tick would need frame 36.
	EXPECT_EQ((std::vector<int>{12, 24}), tickFrames);
	EXPECT_EQ(std::vector<std::string>{}, tree.timerLines());
}

TEST(CIntervalTimer, LogsWhenTheNearestViewHasNoWindowAndIsSilentWithoutAView)
{
	CIntervalTree tree("<ui:view name='panel'><ui:interval-timer name='t' interval='0'/></ui:view>"
					   "<core:object name='plain'><ui:interval-timer name='t' interval='0'/></core:object>");
	ASSERT_EQ("", tree.error);
	EXPECT_EQ(std::vector<std::string>{"No parent CView for the interval timer! // panel.t"}, tree.timerLines());
	tree.follow("plain.t");
	tree.clock.now += 1'000'000'000;
	EXPECT_EQ(0, g_ticks);
}

} // namespace
} // namespace ZEM_UNITY_ID
