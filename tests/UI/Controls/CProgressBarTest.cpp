#include "UI/Controls/CProgressBar.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Platform/CMainLoop.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CFrame.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/ViewTree.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

TEST(CProgressBarText, WidthIsThePercentageWithFourDecimals)
{
	const struct
	{
		double fraction;
		const char* text;
	} cases[] = {{0.25, "25.0000%"}, {1.0, "100.0000%"}, {0.123456, "12.3456%"}, {0.5, "50.0000%"},
		{0.0, "0.0000%"}, {-0.1, "-10.0000%"}, {1.5, "150.0000%"}, {0.0000005, "0.0001%"}};
	for (const auto& c : cases)
		EXPECT_EQ(zem_test::text(CProgressBar::widthText(c.fraction)), c.text) << c.fraction;
}

// The window as the editor's description builds it, opened over the main window's content.
class CProgressBarWindow : public zem_test::CEditorTreeTest
{
protected:
	void SetUp() override
	{
		zem_test::CEditorTreeTest::SetUp();
		opener = dynamic_cast<CView*>(find("ui.main-window.c"));
		ASSERT_NE(opener, nullptr);
		ASSERT_EQ("", zem_test::takeText(CProgressBar::open(opener, window, CString("Importing"), true, false)));
		ASSERT_NE(window, nullptr);
	}
	CView* view(const char* path) const { return dynamic_cast<CView*>(window->findObject(CString(path))); }
	// Runs the window's handler from the main loop, as a click on its button would.
	void postEvent(const char* event)
	{
		pendingEvent = event;
		ASSERT_EQ(nullptr, CMainLoop::main()->post(
							   [](void* context, std::uint64_t) -> CErrorChain* {
								   auto* self = static_cast<CProgressBarWindow*>(context);
								   ++self->deliveries;
								   return self->window->runEvent(CString(self->pendingEvent));
							   },
							   this, 0));
	}

	CView* opener = nullptr;
	CProgressBar* window = nullptr;
	const char* pendingEvent = "";
	int deliveries = 0;
};

TEST_F(CProgressBarWindow, OpensFromItsTemplateAtTheOpenersWindow)
{
	EXPECT_EQ(zem_test::text(window->getFullName()), "ui.main-window.c.progress-bar");
	EXPECT_EQ(zem_test::text(window->getAttrString("title")), "Importing");
	EXPECT_EQ(zem_test::text(window->getAttrString("opener")), "ui.main-window.c");
	auto* main = dynamic_cast<CWindowRenderer*>(find("ui.main-window.window-renderer"));
	ASSERT_NE(main, nullptr);
	EXPECT_EQ(window->getAttrDouble("window-x"), main->getAttrDouble("actual-x"));
	EXPECT_EQ(window->getAttrDouble("window-y"), main->getAttrDouble("actual-y"));
	EXPECT_TRUE(window->isDragEnabled());
	EXPECT_FALSE(window->isCancelled);
	EXPECT_FALSE(window->isPaused);
	// The template shows the pause button, not the overall bar, as asked.
	EXPECT_TRUE(view(".c.buttons.pause")->getAttrBool("is-visible"));
	EXPECT_FALSE(view(".c.overall")->getAttrBool("is-visible"));
	EXPECT_EQ(zem_test::text(view(".window-title.caption")->getAttrString("title")), "Importing");

	ASSERT_EQ("", zem_test::takeText(window->setCurrentCaption(CString("Reading bands"))));
	EXPECT_EQ(zem_test::text(view(".c.caption")->getAttrString("title")), "Reading bands");
	ASSERT_EQ("", zem_test::takeText(window->setCurrentProgress(0.123456)));
	EXPECT_EQ(zem_test::text(view(".c.current.fill")->getAttrString("width")), "12.3456%");
	ASSERT_EQ("", zem_test::takeText(window->setOverallProgress(0.5)));
	EXPECT_EQ(zem_test::text(view(".c.overall.fill")->getAttrString("width")), "50.0000%");
	EXPECT_FALSE(window->isCancelled);
}

// The window paints its bars and buttons (build/test-output/progress-window.png): the current
// bar half full in the highlight over the background colour, the rest of it in the background
// colour, the buttons standing out from the window.
TEST_F(CProgressBarWindow, PaintsItsBarsAndButtons)
{
	ASSERT_EQ("", zem_test::takeText(window->setCurrentCaption(CString("Reading bands"))));
	ASSERT_EQ("", zem_test::takeText(window->setCurrentProgress(0.5)));
	auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
	ASSERT_NE(renderer, nullptr);
	auto* headless = dynamic_cast<CHeadlessWindow*>(renderer->nativeWindow);
	ASSERT_NE(headless, nullptr);
	headless->invalidate(0, 0, headless->frame().width, headless->frame().height);
	headless->paintInvalidated();
	for (int tick = 0; tick < 3; ++tick)
	{
		ASSERT_EQ("", zem_test::takeText(renderer->onRenderTimer()));
		headless->paintInvalidated();
	}
	const CLinearBitmap& screen = headless->presentView()->screen;
	CLinearBitmap picture;
	CErrorChain::release(picture.resize(headless->frame().width, headless->frame().height, true));
	picture.copyRect(screen, 0, 0, {0, 0, picture.width, picture.height});
	for (int y = 0; y < picture.height; ++y)
		for (int x = 0; x < picture.width; ++x)
			picture.pixelAt(x, y)[3] = 255;
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/progress-window.png"), picture));
	const CAreaRect& bar = view(".c.current")->viewArea()->totalRect();
	const int middle = static_cast<int>(bar.y + bar.height / 2);
	const std::uint32_t shade = dynamic_cast<CFrame*>(view(".c.current"))->fillShade;
	const std::uint32_t rest = zem_test::rgbAt(picture, static_cast<int>(bar.x + bar.width * 3 / 4), middle);
	EXPECT_TRUE(zem_test::isLitShadeOf(zem_test::paletteRgb(root, "Background", shade), rest)) << std::hex << rest;
	// The highlight is translucent: over the background, but unlike it.
	EXPECT_NE(rest, zem_test::rgbAt(picture, static_cast<int>(bar.x + bar.width / 4), middle));
	const std::uint32_t panel = zem_test::rgbAt(picture, static_cast<int>(bar.x), static_cast<int>(bar.y) - 4);
	for (const char* button : {".c.buttons.cancel", ".c.buttons.pause"})
	{
		const CAreaRect& r = view(button)->viewArea()->totalRect();
		EXPECT_NE(panel, zem_test::rgbAt(picture, static_cast<int>(r.x + 4), static_cast<int>(r.y + r.height / 2))) << button;
	}
}

TEST_F(CProgressBarWindow, APausedTaskWaitsUntilResumedOrCancelled)
{
	// The overall bar never waits.
	window->isPaused = true;
	ASSERT_EQ("", zem_test::takeText(window->setOverallProgress(0.25)));
	EXPECT_EQ(deliveries, 0);

	postEvent("pause-toggle");
	ASSERT_EQ("", zem_test::takeText(window->setCurrentProgress(0.3)));
	EXPECT_EQ(deliveries, 1);
	EXPECT_FALSE(window->isPaused);
	EXPECT_FALSE(window->isCancelled);

	ASSERT_EQ("", zem_test::takeText(window->runEvent(CString("pause-toggle"))));
	postEvent("cancel-pressed");
	ASSERT_EQ("", zem_test::takeText(window->setCurrentProgress(0.4)));
	EXPECT_EQ(deliveries, 2);
	EXPECT_FALSE(window->isPaused);
	EXPECT_TRUE(window->isCancelled);
}

// close() tells the task at once and forgets its flag: the window goes later, when the caller may
// have reused or freed the flag, and its end writes nothing there.
TEST_F(CProgressBarWindow, ClosingTheWindowTellsTheTaskAtOnceAndForgetsItsFlag)
{
	bool closed = false;
	window->closedFlag = &closed;
	ASSERT_EQ("", zem_test::takeText(window->close()));
	EXPECT_TRUE(closed);
	closed = false;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (find("ui.main-window.c.progress-bar") != nullptr && std::chrono::steady_clock::now() < deadline)
		CMainLoop::main()->pump(20'000'000);
	EXPECT_EQ(find("ui.main-window.c.progress-bar"), nullptr);
	EXPECT_FALSE(closed) << "written after close() returned";
}

// A paused report made from inside the modal loop's own dispatch (a handler that reports) must
// not wait: nothing could resume it there, and the loop it would spin in never dispatches.
ZEM_THREAD_TEST_F(CProgressBarWindow, APausedReportFromInsideTheDispatchDoesNotWait)
{
	window->isPaused = true;
	bool reported = false;
	struct CReport
	{
		CProgressBar* window;
		bool* reported;
	} report{window, &reported};
	ASSERT_EQ(nullptr, CMainLoop::main()->post(
						   [](void* context, std::uint64_t) -> CErrorChain* {
							   auto* r = static_cast<CReport*>(context);
							   CErrorChain* error = r->window->setCurrentProgress(0.6);
							   *r->reported = true;
							   return error;
						   },
						   &report, 0));
	// Were the report to wait, it would never come back: end the process with a message instead
	// of hanging until the test run's limit.
	std::mutex mutex;
	std::condition_variable finished;
	bool done = false;
	std::thread watchdog([&] {
		std::unique_lock<std::mutex> lock(mutex);
		if (!finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
		{
			std::fputs("A paused report inside the dispatch waited for 30 s.\n", stderr);
			std::_Exit(1);
		}
	});
	CWindowSharedData* shared = window->getSharedData();
	ASSERT_NE(shared, nullptr);
	EXPECT_TRUE(shared->runModalLoop(false, 1));
	{
		std::lock_guard<std::mutex> lock(mutex);
		done = true;
	}
	finished.notify_one();
	watchdog.join();
	EXPECT_TRUE(reported);
	EXPECT_TRUE(window->isPaused);
	EXPECT_EQ(zem_test::text(view(".c.current.fill")->getAttrString("width")), "60.0000%");
}

TEST_F(CProgressBarWindow, WithEveryWindowClosedTheTaskIsCancelled)
{
	window->isPaused = true;
	postEvent("close-window");
	// The main window too: nothing is left that could resume the task.
	ASSERT_EQ("", zem_test::takeText(find("ui.main-window")->runEvent(CString("close-window"))));
	// The report's loop takes the window down: the task learns it through its flag, and the
	// report touches nothing of the window after that.
	bool closed = false;
	window->closedFlag = &closed;
	ASSERT_EQ("", zem_test::takeText(window->setCurrentProgress(0.2)));
	EXPECT_TRUE(closed);
}

TEST(CProgressBar, OpeningWithoutAWindowFails)
{
	zem_test::CLoadedViewTree tree("<ui:view name='v' is-root-view='true'/>", "progress-no-window");
	ASSERT_EQ(tree.error, "");
	CProgressBar* window = reinterpret_cast<CProgressBar*>(1);
	const std::string error = zem_test::takeText(
		CProgressBar::open(tree.view("v"), window, CString("t"), false, false), true);
	EXPECT_NE(error.find("Object name attribute 'window' cannot be empty"), std::string::npos) << error;
	EXPECT_NE(error.find("UI/Controls/CProgressBar"), std::string::npos) << error;
	EXPECT_EQ(window, nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
