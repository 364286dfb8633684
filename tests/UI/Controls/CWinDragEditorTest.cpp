// The editor's windows under a real X server, driven through XTest: the colour editor moves by
// its title band, its colour list scrolls by the wheel with the bar following, the hint line
// gets out of the pointer's way, and an error opens the error window whose button copies the
// text to the X clipboard.
#include "UI/Controls/CWinDrag.h"

#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Clipboard.h"
#include "UI/CHIDInfo.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "support/CompressorInstance.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/PngWriter.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The main window over a running instance, embedded into a "host" window at (100, 100) of a
// private X server; the main loop runs the editor's timers as a host's run loop would.
class CWinDragEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { staticInit(); }
	static void TearDownTestSuite() { staticShutdown(); }

	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		zem_test::keepPreferencesIn(tmp);
		display = std::make_unique<zem_test::CDisplayVariable>(server.display());
		driver = XOpenDisplay(server.display().c_str());
		ASSERT_NE(driver, nullptr);
		loop = CMainLoop::main();
		ASSERT_NE(loop, nullptr);
		keptTimers = CMainTimers::attached();
		timersAttached = true;
		ASSERT_EQ("", zem_test::takeText(CMainTimers::attach(loop)));
		host = XCreateSimpleWindow(driver, DefaultRootWindow(driver), 100, 100, 598, 476, 0, 0, 0);
		XMapWindow(driver, host);
		XSync(driver, False);
		ASSERT_EQ("", instance.initError);
		instance.start(48000.0, 2);
		CObject* instanceRoot = instance.getInstanceRoot();
		ASSERT_EQ("", zem_test::takeText(theApplication->initRootObject(root, CString())));
		ASSERT_EQ("", zem_test::takeText(root->setAttrPtr(CString("ParentWindow"), reinterpret_cast<void*>(host), true)));
		ASSERT_EQ("", zem_test::takeText(root->setAttrPtr(CString("BaseConnectorRootPtr"), &instanceRoot, true)));
		ASSERT_EQ("", zem_test::takeText(root->loadXMLData(CString("UserInterface.xml"), true)));
		main = renderer("ui.main-window.window-renderer");
		ASSERT_NE(main, nullptr);
		ASSERT_TRUE(pumpUntil([&] { return main->isCreated && main->paintCount >= 2; }));
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
		if (driver != nullptr)
			XCloseDisplay(driver);
		if (timersAttached)
			CErrorChain::logAndRelease(CMainTimers::attach(keptTimers));
	}

	CWindowRenderer* renderer(const char* path) const
	{
		return dynamic_cast<CWindowRenderer*>(root->findObject(CString(path)));
	}
	CView* view(const char* path) const { return dynamic_cast<CView*>(root->findObject(CString(path))); }
	bool pumpUntil(const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return done();
	}
	// Where the server has the window's top-left corner.
	std::pair<int, int> screenPosition(CWindowRenderer* window) const
	{
		int x = 0, y = 0;
		Window child = 0;
		XTranslateCoordinates(driver, window->nativeWindow->windowId(), DefaultRootWindow(driver), 0, 0, &x, &y, &child);
		return {x, y};
	}
	// The centre of the view on the screen.
	std::pair<int, int> centreOf(CView* v) const
	{
		const auto [x, y] = screenPosition(v->getWindowRenderer());
		const CAreaRect& r = v->viewArea()->totalRect();
		return {x + static_cast<int>(r.x + r.width / 2), y + static_cast<int>(r.y + r.height / 2)};
	}
	void moveTo(int x, int y)
	{
		XTestFakeMotionEvent(driver, -1, x, y, 0);
		XFlush(driver);
	}
	void button(unsigned number, bool down)
	{
		XTestFakeButtonEvent(driver, number, down ? True : False, 0);
		XFlush(driver);
	}
	void click(CView* v)
	{
		const auto [x, y] = centreOf(v);
		moveTo(x, y);
		loop->pump(50'000'000);
		button(1, true);
		loop->pump(50'000'000);
		button(1, false);
	}
	// The window's pixels as the server holds them, written for a person to look at.
	bool writePicture(CWindowRenderer* window, const char* file)
	{
		XSync(driver, False);
		const CNativeWindowFrame frame = window->nativeWindow->frame();
		XImage* image = XGetImage(driver, window->nativeWindow->windowId(), 0, 0, static_cast<unsigned>(frame.width),
			static_cast<unsigned>(frame.height), AllPlanes, ZPixmap);
		if (image == nullptr)
			return false;
		CLinearBitmap bitmap;
		CErrorChain::release(bitmap.resize(frame.width, frame.height, true));
		for (int y = 0; y < frame.height; ++y)
			for (int x = 0; x < frame.width; ++x)
			{
				const unsigned long p = XGetPixel(image, x, y);
				std::uint8_t* out = bitmap.pixelAt(x, y);
				out[0] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
				out[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
				out[2] = static_cast<std::uint8_t>(p & 0xFF);
				out[3] = 255;
			}
		XDestroyImage(image);
		return zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + file, bitmap);
	}
	CWindowRenderer* openColourEditor()
	{
		CView* opener = view("ui.main-window.c.title-bar.colour-editor");
		CErrorChain::logAndRelease(opener->runCommand(CString("mouse-release")));
		CWindowRenderer* editor = nullptr;
		pumpUntil([&] {
			editor = renderer("ui.main-window.c.title-bar.colour-editor.popup-1.window-renderer");
			return editor != nullptr && editor->isCreated && editor->paintCount >= 2;
		});
		return editor;
	}

	zem_test::CPrivateXServer server{"1440x900x24"};
	zem_test::TempFolder tmp;
	// A running stereo instance: without one every control stays disabled.
	zem_test::CCompressorInstance instance;
	std::unique_ptr<zem_test::CDisplayVariable> display;
	Display* driver = nullptr;
	Window host = 0;
	CMainLoop* loop = nullptr;
	CTimerScheduler* keptTimers = nullptr;
	bool timersAttached = false;
	CObject* root = nullptr;
	CWindowRenderer* main = nullptr;
};

TEST_F(CWinDragEditor, TheMainWindowStaysWhereTheHostPutIt)
{
	auto* drag = dynamic_cast<CWinDrag*>(view("ui.main-window"));
	ASSERT_NE(drag, nullptr);
	EXPECT_FALSE(drag->isDragEnabled());
	const auto before = screenPosition(main);
	const auto [x, y] = centreOf(view("ui.main-window.c.title-bar.title"));
	moveTo(x, y);
	button(1, true);
	ASSERT_TRUE(pumpUntil([&] { return main->hasPointerMoved && drag->getHIDInfo()->isButtonL; }));
	moveTo(x + 40, y + 30);
	button(1, false);
	ASSERT_TRUE(pumpUntil([&] { return !drag->getHIDInfo()->isButtonL; }));
	EXPECT_EQ(screenPosition(main), before);
}

TEST_F(CWinDragEditor, TheColourEditorMovesByItsTitleBand)
{
	CWindowRenderer* editor = openColourEditor();
	ASSERT_NE(editor, nullptr);
	auto* drag = dynamic_cast<CWinDrag*>(editor->getRootView());
	ASSERT_NE(drag, nullptr);
	EXPECT_TRUE(drag->isDragEnabled());
	const auto [startX, startY] = screenPosition(editor);
	const auto [x, y] = centreOf(view("ui.main-window.c.title-bar.colour-editor.popup-1.window-title"));
	moveTo(x, y);
	loop->pump(50'000'000);
	button(1, true);
	ASSERT_TRUE(pumpUntil([&] { return drag->isDragging(); }));
	for (int step = 1; step <= 4; ++step)
	{
		moveTo(x + 10 * step, y + static_cast<int>(7.5 * step));
		loop->pump(20'000'000);
	}
	button(1, false);
	ASSERT_TRUE(pumpUntil([&] { return !drag->isDragging(); }));
	EXPECT_TRUE(pumpUntil([&] { return screenPosition(editor) == std::make_pair(startX + 40, startY + 30); }))
		<< screenPosition(editor).first - startX << ", " << screenPosition(editor).second - startY;
}

TEST_F(CWinDragEditor, TheWheelScrollsTheColourListAndTheBarFollows)
{
	CWindowRenderer* editor = openColourEditor();
	ASSERT_NE(editor, nullptr);
	CView* list = view("ui.main-window.c.title-bar.colour-editor.popup-1.color-picker.color-selector.list");
	auto* bar = dynamic_cast<CScrollerBar*>(list->findObject(CString(".scroller-v.bar")));
	ASSERT_NE(bar, nullptr);
	// The palette has more colours than the list shows: the track is out and the thumb short.
	ASSERT_TRUE(pumpUntil([&] { return bar->getRatio() < 1.0; }));
	auto* track = dynamic_cast<CView*>(list->findObject(CString(".scroller-v")));
	ASSERT_NE(track, nullptr);
	ASSERT_TRUE(pumpUntil([&] { return track->viewArea()->totalRect().width == 22.0; }));
	EXPECT_NEAR(bar->getRatio(), list->viewArea()->value(CViewArea::RatioY), 1e-9);
	const auto [x, y] = centreOf(list);
	moveTo(x - 40, y);
	loop->pump(50'000'000);
	// Two notches down, as the window's routing hands them to the list (the server's test
	// pointer has no wheel buttons).
	for (int notch = 0; notch < 2; ++notch)
	{
		CAttrMap wheel;
		wheel.findOrInsertCStr("delta")->value.setInt(-1);
		ASSERT_EQ("", zem_test::takeText(list->runEvent(CString("mouse-wheel"), wheel)));
	}
	ASSERT_TRUE(pumpUntil([&] { return list->viewArea()->value(CViewArea::OffsetY) > 0.0; }));
	pumpUntil([&] { return editor->sectorMap != nullptr && editor->sectorMap->dirtySectors.isEmpty(); });
	EXPECT_NEAR(bar->getOffset(), list->viewArea()->value(CViewArea::OffsetY), 1e-9);
	EXPECT_GT(bar->getThumbPosition(), 0.0);
	EXPECT_TRUE(writePicture(editor, "scroll-bars.png"));

	// The arrow below the bar steps on.
	const double before = bar->getOffset();
	click(view("ui.main-window.c.title-bar.colour-editor.popup-1.color-picker.color-selector.list.scroller-v.button-next"));
	EXPECT_TRUE(pumpUntil([&] { return bar->getOffset() > before && !bar->isScrolling(); }));
}

TEST_F(CWinDragEditor, TheHintLineJumpsToTheTopWhenEntered)
{
	CView* frame = view("ui.main-window.c.window-status.frame");
	ASSERT_NE(frame, nullptr);
	EXPECT_EQ(zem_test::text(frame->getTag()), "ui:status-line-controller");
	const auto [x, y] = centreOf(frame);
	moveTo(x, y);
	ASSERT_TRUE(pumpUntil([&] { return frame->getAttrString("placement").equals("top"); }));
	EXPECT_TRUE(pumpUntil([&] { return frame->viewArea()->totalRect().y == 0.0; }));
}

TEST_F(CWinDragEditor, HoveringAKnobsReadoutShowsThatKnobsLabels)
{
	const char* const knobs = "ui.main-window.c.body.knobs.row-1.";
	auto* threshold = dynamic_cast<CKnob*>(view((std::string(knobs) + "threshold.knob.knob-base").c_str()));
	auto* ratio = dynamic_cast<CKnob*>(view((std::string(knobs) + "ratio.knob.knob-base").c_str()));
	ASSERT_NE(threshold, nullptr);
	ASSERT_NE(ratio, nullptr);
	const auto [x, y] = centreOf(view((std::string(knobs) + "threshold.knob.knob-base.readout").c_str()));
	moveTo(x, y);
	EXPECT_TRUE(pumpUntil([&] { return threshold->getKnobLabelsView() != nullptr; }));
	EXPECT_EQ(ratio->getKnobLabelsView(), nullptr);
	const auto [awayX, awayY] = centreOf(view("ui.main-window.c.title-bar"));
	moveTo(awayX, awayY);
	EXPECT_TRUE(pumpUntil([&] { return threshold->getKnobLabelsView() == nullptr; }));
}

TEST_F(CWinDragEditor, AnErrorOpensTheErrorWindowAndItsButtonCopiesTheText)
{
	const char* const message = "Cannot read the preset 'Drum {Slam}.xml': the file is damaged.";
	CView* mainRoot = view("ui.main-window");
	mainRoot->showErrorMessage(CString(message), CString(), true);
	CWinErrorMessage* window = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		window = nullptr;
		for (int i = 0; i < mainRoot->getChildCount() && window == nullptr; ++i)
			window = dynamic_cast<CWinErrorMessage*>(mainRoot->getChild(i));
		return window != nullptr && window->getWindowRenderer() != nullptr && window->getWindowRenderer()->isCreated &&
			window->getWindowRenderer()->paintCount >= 2;
	}));
	CView* text = dynamic_cast<CView*>(window->findObject(CString(".c.message")));
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(zem_test::text(text->getAttrString("title")), message);
	EXPECT_EQ(zem_test::text(dynamic_cast<CView*>(window->findObject(CString(".window-title.caption")))->getAttrString("title")),
		"Error occured");
	EXPECT_TRUE(window->isDragEnabled());
	pumpUntil([&] { return window->getWindowRenderer()->sectorMap->dirtySectors.isEmpty(); });
	EXPECT_TRUE(writePicture(window->getWindowRenderer(), "error-window.png"));

	click(dynamic_cast<CView*>(window->findObject(CString(".c.buttons.copy-to-clipboard"))));
	CX11Clipboard reader(server.display().c_str());
	std::string copied;
	EXPECT_TRUE(pumpUntil([&] { return reader.getText(copied, 200) && copied == message; })) << copied;
}

} // namespace
} // namespace ZEM_UNITY_ID
