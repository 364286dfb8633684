// The editor's windows under a real X server, driven through XTest: the colour editor moves by
// its title band, its colour list scrolls by the wheel with the bar following, the hint line
// gets out of the pointer's way, and an error opens the error window whose button copies the
// text to the X clipboard.
#include "UI/Controls/CWinDrag.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Platform/CMainLoop.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Clipboard.h"
#include "UI/CHIDInfo.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "support/EditorOnX.h"
#include "support/ErrorText.h"
#include "support/PrivateXServer.h"
#include "support/SharedClipboardOnDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The main window in its host window under X (zem_test::CEditorOnX), without an instance.
class CWinDragEditor : public zem_test::CEditorOnX
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		openEditor(nullptr);
	}
	// Drags the window by the band with the left button, (40, 30) in four moves; true once the
	// drag has ended.
	bool dragBand(CWinDrag& drag, CView* band)
	{
		const auto [x, y] = centreOf(band);
		moveTo(x, y);
		loop->pump(50'000'000);
		button(1, true);
		if (!pumpUntil([&] { return drag.isDragging(); }))
			return false;
		for (int step = 1; step <= 4; ++step)
		{
			moveTo(x + 10 * step, y + static_cast<int>(7.5 * step));
			loop->pump(20'000'000);
		}
		button(1, false);
		return pumpUntil([&] { return !drag.isDragging(); });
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
	ASSERT_TRUE(dragBand(*drag, view("ui.main-window.c.title-bar.colour-editor.popup-1.window-title")));
	EXPECT_TRUE(pumpUntil([&] { return screenPosition(editor) == std::make_pair(startX + 40, startY + 30); }))
		<< screenPosition(editor).first - startX << ", " << screenPosition(editor).second - startY;
}

// Both settings windows move by their title bands: the settings window opened by the main
// window's settings button, and the global settings window opened from it.
TEST_F(CWinDragEditor, TheSettingsWindowsMoveByTheirTitleBands)
{
	CErrorChain::logAndRelease(view("ui.main-window.c.buttons.settings")->runCommand(CString("mouse-release")));
	const char* const settingsPath = "ui.main-window.c.buttons.settings.popup-1";
	CWindowRenderer* settings = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		settings = renderer((std::string(settingsPath) + ".window-renderer").c_str());
		return settings != nullptr && settings->isCreated && settings->paintCount >= 2;
	}));
	// The global settings window belongs to the settings button too: the settings window closes
	// as it opens.
	const std::string globalPath = "ui.main-window.c.buttons.settings.popup-2";
	for (const std::string& path : {std::string(settingsPath), globalPath})
	{
		SCOPED_TRACE(path);
		if (path == globalPath)
			CErrorChain::logAndRelease(
				view((std::string(settingsPath) + ".options.global.button").c_str())->runCommand(CString("mouse-release")));
		CWindowRenderer* window = nullptr;
		ASSERT_TRUE(pumpUntil([&] {
			window = renderer((path + ".window-renderer").c_str());
			return window != nullptr && window->isCreated && window->paintCount >= 2;
		}));
		auto* drag = dynamic_cast<CWinDrag*>(window->getRootView());
		ASSERT_NE(nullptr, drag);
		EXPECT_TRUE(drag->isDragEnabled());
		const auto [startX, startY] = screenPosition(window);
		ASSERT_TRUE(dragBand(*drag, view((path + ".window-title").c_str())));
		EXPECT_TRUE(pumpUntil([&] { return screenPosition(window) == std::make_pair(startX + 40, startY + 30); }))
			<< screenPosition(window).first - startX << ", " << screenPosition(window).second - startY;
	}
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

TEST_F(CWinDragEditor, AnErrorOpensTheErrorWindowAndItsButtonCopiesTheText)
{
	// The copy must reach this editor's own X server, where another client reads it.
	zem_test::CSharedClipboardOnDisplay onDisplay;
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
