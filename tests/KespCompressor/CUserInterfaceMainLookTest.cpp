// The main window and its settings window as a user meets them under a real X server: long
// names in the title row keep their beginning and stay in their place (pictures
// title-row-x1.png and title-row-x175.png), the settings window shows its last button whole
// (settings-bottom-x1.png, settings-bottom-x175.png) and stays open whatever scale is chosen in
// it, and opening its windows through their buttons logs no missing colour or slot.
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Other/CFont.h"
#include "Platform/CNativeHostFrame.h"
#include "Platform/CNativeWindow.h"
#include "UI/CTextLine.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "support/EditorOnX.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/LogCapture.h"
#include "support/WindowManagerOnX.h"
#include "support/X11WindowPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

class CUserInterfaceMainLook : public zem_test::CEditorOnX
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instanceRoot = instance.getInstanceRoot();
	}
	// The editor in a host window with room for it at every scale the tests use.
	void openEditorWithRoom()
	{
		hostWidth = kHostWidth;
		hostHeight = kHostHeight;
		openEditor(&instanceRoot);
	}
	CView* mainView(const char* path) const { return view((std::string("ui.main-window.c.") + path).c_str()); }
	// The root view of the window the opener opened last (its child "popup-n"), null when none.
	CView* popupOf(CObject* opener) const
	{
		CView* found = nullptr;
		for (int i = 0; opener != nullptr && i < opener->getChildCount(); ++i)
			if (zem_test::text(opener->getChild(i)->getShortName()).rfind("popup-", 0) == 0)
				if (auto* v = dynamic_cast<CView*>(opener->getChild(i)))
					found = v;
		return found;
	}
	bool isOpen(CView* rootView) const
	{
		CWindowRenderer* window = rootView != nullptr ? rootView->getWindowRenderer() : nullptr;
		return window != nullptr && window->isCreated && !window->isClosePending;
	}
	// The editor settled: every window painted and nothing left to draw.
	bool settled()
	{
		return pumpUntil([&] { return main->sectorMap->dirtySectors.isEmpty(); });
	}
	// The window drawn anew and on the screen, for a picture of what it shows now.
	bool repainted(CView* rootView)
	{
		CWindowRenderer* window = rootView->getWindowRenderer();
		const int painted = window->paintCount;
		rootView->invalidate();
		return pumpUntil([&] { return window->paintCount > painted && window->sectorMap->dirtySectors.isEmpty(); });
	}

	void expectTitleRowNamesFit(double scale, const char* picture);
	void expectWindowsOpenQuietly(double scale);
	// The settings window opened by a click on the settings button; null when it did not open.
	CView* openSettings()
	{
		click(mainView("buttons.settings"));
		CView* settings = nullptr;
		pumpUntil([&] { return isOpen(settings = popupOf(mainView("buttons.settings"))) && settings->getWindowRenderer()->paintCount >= 2; });
		return isOpen(settings) ? settings : nullptr;
	}
	// A click on the entry of the open popup list that shows the text, once it is shown.
	bool choose(const std::string& item)
	{
		int paragraph = -1;
		CTextView* list = nullptr;
		if (!pumpUntil([&] { return (list = popupListing(root, item, paragraph)) != nullptr; }))
			return false;
		const CAreaRect& area = list->viewArea()->totalRect();
		const CTextLine* line = list->wrapper->getParagraph(paragraph).lines[0];
		clickIn(list->getWindowRenderer(), area.x + area.width / 2, area.y + line->startY + line->height / 2);
		return true;
	}
	// A click at a point of the window (window pixels), as its native view reports one: the
	// pointer moves there, the left button goes down and up.
	void clickIn(CWindowRenderer* window, double x, double y)
	{
		// Root coordinates, as the server reports them: an embedded window's frame starts at 0, 0.
		const auto [left, top] = screenPosition(window);
		const double scale = window->windowScale();
		CAttrMap move;
		move.findOrInsertCStr("x")->value.setDouble(left + x / scale);
		move.findOrInsertCStr("y")->value.setDouble(top + y / scale);
		EXPECT_EQ("", zem_test::takeText(window->runEvent(CString("mouse-move"), move)));
		for (const bool down : {true, false})
		{
			CAttrMap press = move;
			press.findOrInsertCStr("button")->value.setInt(76);
			press.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
			EXPECT_EQ("", zem_test::takeText(window->runEvent(CString("mouse-button"), press)));
			loop->pump(20'000'000);
		}
	}
	void clickIn(CView* v)
	{
		const CAreaRect& r = v->viewArea()->totalRect();
		clickIn(v->getWindowRenderer(), r.x + r.width / 2, r.y + r.height / 2);
	}
	// The text view of an open popup window (not the main one) that lists the item, laid out.
	CTextView* popupListing(CObject* object, const std::string& item, int& paragraph) const
	{
		for (int i = 0; i < object->getChildCount(); ++i)
		{
			CObject* child = object->getChild(i);
			auto* list = dynamic_cast<CTextView*>(child);
			CWindowRenderer* window = list != nullptr ? list->getWindowRenderer() : nullptr;
			if (list != nullptr && list->wrapper != nullptr && window != nullptr && window != main && window->paintCount >= 2)
				for (int p = 0; p < list->wrapper->getParagraphCount(); ++p)
					if (zem_test::text(list->wrapper->getParagraph(p).text) == item && !list->wrapper->getParagraph(p).lines.isEmpty())
					{
						paragraph = p;
						return list;
					}
			if (CTextView* found = popupListing(child, item, paragraph))
				return found;
		}
		return nullptr;
	}

	// Room on the screen for the editor at 175 %, for the pictures.
	static constexpr int kHostWidth = 1300, kHostHeight = 790;
	zem_test::CHostRecordingInstance instance;
	CObject* instanceRoot = nullptr;
};

// What a text view's first line shows: whether it begins with the text's first character where
// a left-aligned line starts (or further right), ends inside the view, and ends with "...".
struct CShownLine
{
	bool startsAtBeginning = false;
	bool endsInside = false;
	bool endsWithDots = false;
	// Window pixels.
	double left = 0.0;
	double right = 0.0;
};

CShownLine shownLine(CTextView* text)
{
	CShownLine shown;
	CTextLine* line = text->wrapper->getFirstLine();
	if (line == nullptr || line->glyphs.count() < 3)
		return shown;
	const CTextWrapper& wrapper = *text->wrapper;
	shown.startsAtBeginning = line->glyphs[0].textOffset == 0 && line->offsetX >= wrapper.getInsetLeft() - 0.5;
	shown.left = text->viewArea()->totalRect().x + line->offsetX;
	shown.right = shown.left + line->width;
	shown.endsInside = line->offsetX + line->width <= wrapper.getWidth() - wrapper.getInsetRight() + 0.5;
	const CFont* font = wrapper.getFont(3);
	const CImage* dot = font != nullptr ? font->images[static_cast<int>(U'.')] : nullptr;
	shown.endsWithDots = dot != nullptr;
	for (int i = line->glyphs.count() - 3; i < line->glyphs.count(); ++i)
		shown.endsWithDots = shown.endsWithDots && line->glyphs[i].image == dot;
	return shown;
}

// A preset name longer than the drop-down and a 20-character instance name, each in its place.
void CUserInterfaceMainLook::expectTitleRowNamesFit(double scale, const char* picture)
{
	visualScale = scale;
	openEditorWithRoom();
	ASSERT_FALSE(HasFatalFailure());
	auto* preset = dynamic_cast<CTextView*>(mainView("buttons.preset.list.label"));
	auto* name = dynamic_cast<CTextView*>(mainView("title-bar.instance-name"));
	CView* groups = mainView("title-bar.selector-group-minimal2");
	ASSERT_NE(nullptr, preset);
	ASSERT_NE(nullptr, name);
	ASSERT_NE(nullptr, groups);
	// Each name written through its readout as a typed one is, so that it comes back from the
	// instance's parameter as shown.
	for (const auto& [readout, text] : {std::pair{preset, "Vintage Bus Compressor"}, std::pair{name, "Lead Vocals Double 2"}})
	{
		ASSERT_EQ("", zem_test::takeText(readout->setAttr(CString("title"), CString(text), true)));
		ASSERT_EQ("", zem_test::takeText(readout->notifyTextChanged()));
	}
	ASSERT_TRUE(pumpUntil([&] {
		return zem_test::text(preset->wrapper->getParagraph(0).text) == "Vintage Bus Compressor"
			&& zem_test::text(name->wrapper->getParagraph(0).text) == "Lead Vocals Double 2" && settled();
	}));

	const CShownLine presetLine = shownLine(preset);
	EXPECT_TRUE(presetLine.startsAtBeginning) << "\"Vintage\" shows whole";
	EXPECT_TRUE(presetLine.endsInside);
	EXPECT_TRUE(presetLine.endsWithDots);
	// The name fits at some scales; where it does not, it is cut as the preset's.
	const CShownLine nameLine = shownLine(name);
	EXPECT_TRUE(nameLine.startsAtBeginning);
	EXPECT_TRUE(nameLine.endsInside);
	const CTextWrapper& nameText = *name->wrapper;
	const bool nameFits = name->wrapper->getNaturalTextWidth() <= nameText.getWidth() - nameText.getInsetLeft() - nameText.getInsetRight();
	EXPECT_EQ(!nameFits, nameLine.endsWithDots);
	EXPECT_LE(nameLine.right, groups->viewArea()->totalRect().x) << "the name ends before the group selector";
	// The title row and the buttons row below it; the host's window holds them at every scale.
	ASSERT_TRUE(repainted(mainView("title-bar")->getRootView()));
	const CNativeWindowFrame frame = main->nativeWindow->frame();
	EXPECT_TRUE(zem_test::writeWindowPicture(driver, main->nativeWindow->windowId(), std::min(frame.width, kHostWidth),
		static_cast<int>(std::ceil(60.0 * scale)), picture));
}

TEST_F(CUserInterfaceMainLook, LongNamesInTheTitleRowShowTheirBeginningAndStayInTheirPlaceAtScaleOne)
{
	expectTitleRowNamesFit(1.0, "title-row-x1.png");
}

TEST_F(CUserInterfaceMainLook, LongNamesInTheTitleRowShowTheirBeginningAndStayInTheirPlaceAtScale175)
{
	expectTitleRowNamesFit(1.75, "title-row-x175.png");
}


// The hint band made way for the pointer at the bottom edge and lies over the title row; the
// pointer then jumps to a control there and clicks in the same instant, as
// `xdotool mousemove X Y click 1` does it: the server sends the motion, the press and the release
// at once. The click is the control's: Copy opens its list, the colour button its editor.
TEST_F(CUserInterfaceMainLook, AClickThatComesWithTheJumpFromTheHintBandReachesTheControl)
{
	CStringList speakers;
	speakers.add(CString("L"));
	speakers.add(CString("R"));
	instance.setHostSpeakerNames(speakers, CStringList());
	ASSERT_NO_FATAL_FAILURE(openEditor(&instanceRoot));
	CView* band = mainView("window-status.frame");
	ASSERT_NE(nullptr, band);
	ASSERT_TRUE(settled());
	const CAreaRect place = band->viewArea()->totalRect();
	const auto [left, top] = screenPosition(main);
	for (const char* control : {"title-bar.selector-group-minimal2.copy", "title-bar.colour-editor"})
	{
		SCOPED_TRACE(control);
		CView* button = mainView(control);
		ASSERT_NE(nullptr, button);
		moveTo(left + static_cast<int>(place.x + place.width) - 12, top + static_cast<int>(place.y + place.height) - 1);
		ASSERT_TRUE(pumpUntil([&] { return band->viewArea()->totalRect().y == 0.0 && settled(); })) << "the band made way";
		const CView* before = popupOf(button);
		const auto [x, y] = centreOf(button);
		moveTo(x, y);
		this->button(1, true);
		this->button(1, false);
		CView* opened = nullptr;
		EXPECT_TRUE(pumpUntil([&] {
			opened = popupOf(button);
			return opened != before && isOpen(opened);
		})) << "the control opened its window";
		if (opened != nullptr && opened != before && isOpen(opened))
		{
			ASSERT_EQ("", zem_test::takeText(opened->runEvent(CString("close-window"))));
			ASSERT_TRUE(pumpUntil([&] { return !isOpen(opened); }));
		}
	}
}

// The settings window's content fits it: its last button, "Global Settings...", lies whole inside
// the window, above its bottom edge.
void expectLastButtonWhole(CView* settings)
{
	CView* button = dynamic_cast<CView*>(settings->findObject(CString(".options.global.button")));
	ASSERT_NE(nullptr, button);
	const CAreaRect& window = settings->viewArea()->totalRect();
	const CAreaRect& last = button->viewArea()->totalRect();
	const CAreaRect& shown = button->viewArea()->clipRect();
	EXPECT_GT(last.height, 0.0);
	EXPECT_GE(shown.height, last.height - 0.5) << "nothing of the button is cut off";
	EXPECT_LE(last.y + last.height, window.y + window.height - 1.0) << "the button's bottom edge shows";
}

// At 100 %, then 175 % chosen in the window itself: the window stays open each time, its last
// button whole at both scales.
TEST_F(CUserInterfaceMainLook, TheSettingsWindowShowsItsLastButtonAndStaysOpenWhateverScaleIsChosen)
{
	// No scale from the host: the scale chosen applies to the open windows at once.
	visualScale = 0.0;
	openEditorWithRoom();
	ASSERT_FALSE(HasFatalFailure());
	CView* settings = openSettings();
	ASSERT_NE(nullptr, settings);
	expectLastButtonWhole(settings);
	ASSERT_TRUE(repainted(settings));
	EXPECT_TRUE(writePicture(settings->getWindowRenderer(), "settings-x1.png"));
	CView* scaleButton = dynamic_cast<CView*>(settings->findObject(CString(".options.scale.ui-scale-selector2.button")));
	ASSERT_NE(nullptr, scaleButton);
	const struct
	{
		const char* item;
		double scale;
	} choices[] = {{"175%", 1.75}, {"100%", 1.0}, {"175%", 1.75}};
	for (const auto& choice : choices)
	{
		SCOPED_TRACE(choice.item);
		clickIn(scaleButton);
		ASSERT_TRUE(choose(choice.item));
		// Both windows take the new size: 598 and 360 wide at 100 %.
		const auto width = [](CView* v) { return v->getWindowRenderer()->nativeWindow->frame().width; };
		ASSERT_TRUE(pumpUntil([&] { return width(mainView("title-bar")->getRootView()) == std::lround(598 * choice.scale) && settled(); }))
			<< width(mainView("title-bar")->getRootView());
		ASSERT_TRUE(pumpUntil([&] { return !isOpen(settings) || width(settings) == std::lround(360 * choice.scale); }));
		EXPECT_TRUE(isOpen(settings)) << "the settings window stays open";
		EXPECT_EQ(settings, popupOf(mainView("buttons.settings")));
		expectLastButtonWhole(settings);
	}
	ASSERT_TRUE(repainted(settings));
	EXPECT_TRUE(writePicture(settings->getWindowRenderer(), "settings-x175.png"));
}

// The host's window, as a host resizes it when the editor asks for another size.
class CResizingHost : public CNativeHostFrame
{
public:
	CResizingHost(Display* display, Window window) : m_display(display), m_window(window)
	{
		CNativeHostFrame::set(m_window, this);
	}
	~CResizingHost() override { CNativeHostFrame::set(m_window, nullptr); }
	CResizingHost(const CResizingHost&) = delete;
	CResizingHost& operator=(const CResizingHost&) = delete;
	void resizeView(int width, int height) override
	{
		XResizeWindow(m_display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
		XFlush(m_display);
	}

private:
	Display* m_display;
	Window m_window;
};

// Under a window manager, the host's window low on the screen: at 175 % the grown window no
// longer fits below its place and the manager moves it up. The settings window goes along and
// stays open, as it does at 100 %, where nothing needs to move.
TEST_F(CUserInterfaceMainLook, TheSettingsWindowStaysOpenWhenTheWindowManagerMovesTheGrownHostWindow)
{
	zem_test::CWindowManagerOnX manager(server.display());
	if (!manager.isRunning())
		GTEST_SKIP() << "no openbox";
	visualScale = 0.0;
	openEditor(&instanceRoot);
	ASSERT_FALSE(HasFatalFailure());
	CResizingHost resizing(driver, host);
	XMoveWindow(driver, host, 100, 400);
	XSync(driver, False);
	ASSERT_TRUE(pumpUntil([&] { return screenPosition(main).second >= 400; })) << screenPosition(main).second;
	// The window manager's grab of the host's clicks (to raise it) is none of this test's concern:
	// the button takes its click as its window reports one.
	clickIn(mainView("buttons.settings"));
	CView* settings = nullptr;
	pumpUntil([&] { return isOpen(settings = popupOf(mainView("buttons.settings"))) && settings->getWindowRenderer()->paintCount >= 2; });
	ASSERT_NE(nullptr, settings);
	CWindowRenderer* window = settings->getWindowRenderer();
	CView* scaleButton = dynamic_cast<CView*>(settings->findObject(CString(".options.scale.ui-scale-selector2.button")));
	ASSERT_NE(nullptr, scaleButton);
	const struct
	{
		const char* item;
		double scale;
		const char* picture;
	} choices[] = {{"100%", 1.0, "settings-wm-x1.png"}, {"175%", 1.75, "settings-wm-x175.png"},
		{"100%", 1.0, "settings-wm-x1-again.png"}};
	for (const auto& choice : choices)
	{
		SCOPED_TRACE(choice.item);
		const int yBefore = screenPosition(main).second;
		clickIn(scaleButton);
		ASSERT_TRUE(choose(choice.item));
		// The host's window takes the editor's new size; the manager keeps it on the screen.
		ASSERT_TRUE(pumpUntil([&] {
			const int bottom = screenPosition(main).second + main->nativeWindow->frame().height;
			return main->nativeWindow->frame().width == std::lround(598 * choice.scale) && bottom <= 900;
		})) << main->nativeWindow->frame().width << " wide at y " << screenPosition(main).second;
		if (choice.scale > 1.0)
		{
			ASSERT_LT(screenPosition(main).second, yBefore) << "the manager moved the grown window up";
		}
		// The settings window's watch has seen its opener's new place (or closed it). A window
		// closed is released soon after: only its opener is asked about it.
		const std::pair<int, int> place = screenPosition(main);
		const auto stillOpen = [&] { return popupOf(mainView("buttons.settings")) == settings && isOpen(settings); };
		ASSERT_TRUE(pumpUntil([&] {
			return !stillOpen()
				|| (window->openerAnchor[0] == place.first && window->openerAnchor[1] == place.second
					&& window->nativeWindow->frame().width == std::lround(360 * choice.scale) && settled());
		}));
		ASSERT_TRUE(stillOpen()) << "the settings window stays open";
		ASSERT_TRUE(repainted(settings));
		EXPECT_TRUE(writePicture(window, choice.picture));
	}
}

// Global Settings and the colour editor opened through their buttons, as a user opens them:
// their views find every colour and colour slot they name.
void CUserInterfaceMainLook::expectWindowsOpenQuietly(double scale)
{
	zem_test::CLogCapture log;
	visualScale = scale;
	openEditorWithRoom();
	ASSERT_FALSE(HasFatalFailure());
	CView* settings = openSettings();
	ASSERT_NE(nullptr, settings);
	// The settings window makes way for the global settings, which its button opens: it is gone
	// once the click is through, so its name is taken before.
	const std::string settingsName = zem_test::text(settings->getFullName());
	clickIn(dynamic_cast<CView*>(settings->findObject(CString(".options.global.button"))));
	CView* global = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		global = popupOf(mainView("buttons.settings"));
		return global != nullptr && zem_test::text(global->getFullName()) != settingsName && isOpen(global)
			&& global->getWindowRenderer()->paintCount >= 2;
	}));
	ASSERT_TRUE(settled());
	click(mainView("title-bar.colour-editor"));
	CView* colours = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		colours = popupOf(mainView("title-bar.colour-editor"));
		return isOpen(colours) && colours->getWindowRenderer()->paintCount >= 2;
	}));
	ASSERT_TRUE(settled());
	for (const std::string& line : log.lines)
	{
		EXPECT_EQ(std::string::npos, line.find("WRONG SLOT INDEX")) << line;
		EXPECT_EQ(std::string::npos, line.find("not found")) << line;
	}
}

TEST_F(CUserInterfaceMainLook, GlobalSettingsAndTheColourEditorOpenedByTheirButtonsFindTheirColoursAtScaleOne)
{
	expectWindowsOpenQuietly(1.0);
}

TEST_F(CUserInterfaceMainLook, GlobalSettingsAndTheColourEditorOpenedByTheirButtonsFindTheirColoursAtScaleTwo)
{
	expectWindowsOpenQuietly(2.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
