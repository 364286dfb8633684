// The editor's windows on a desktop with a window manager (openbox on the test's own Xvfb),
// driven through XTest: every level of a menu is a menu the manager never sees, a window opened
// from another editor window stacks above it and takes the click meant for it, and every window
// opens inside the screen's usable area, also at 175 %; a click outside the editor's windows,
// on the bare desktop, on any window of the host or into another editor of the process, closes
// the open popup.
#include "UI/CWindowRenderer.h"

#include "Core/CObject.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/EditorOnX.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"
#include "support/TempFolder.h"
#include "support/WindowManagerOnX.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"
#include "support/ThreadTest.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The value of a window's property of 32-bit items; empty when it has none.
std::vector<long> longProperty(Display* display, Window window, const char* name)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	std::vector<long> values;
	if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type, &format,
			&count, &after, &data) == Success && data != nullptr && format == 32)
		values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
	if (data != nullptr)
		XFree(data);
	return values;
}

// Makes PATH name only an empty folder while it lives: no helper program can be started.
class CEmptyPath
{
public:
	CEmptyPath()
	{
		const char* kept = std::getenv("PATH");
		m_kept = kept != nullptr ? kept : "";
		setenv("PATH", m_folder.path().c_str(), 1);
	}
	~CEmptyPath() { setenv("PATH", m_kept.c_str(), 1); }
	CEmptyPath(const CEmptyPath&) = delete;
	CEmptyPath& operator=(const CEmptyPath&) = delete;

private:
	zem_test::TempFolder m_folder;
	std::string m_kept;
};

class CWindowRendererUnderWindowManager : public zem_test::CEditorOnX
{
protected:
	explicit CWindowRendererUnderWindowManager(const char* screen = "1440x900x24")
		: CEditorOnX(screen)
	{
	}
	void SetUp() override { start(0); }
	// The manager first (bottomMargin: points it keeps free at the screen's bottom), then the
	// host's window and the editor in it.
	void start(int bottomMargin)
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		manager = std::make_unique<zem_test::CWindowManagerOnX>(server.display(), bottomMargin);
		if (!manager->isRunning())
			GTEST_SKIP() << "no window manager (openbox)";
		zem_test::freshPreferencesIn(tmp);
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instanceRoot = instance.getInstanceRoot();
		openEditor(&instanceRoot);
	}

	static bool isShown(CWindowRenderer* window) { return window != nullptr && window->isCreated && window->paintCount >= 2; }
	// The first open window below the object, other than those given, whose root view is a T.
	template <class T = CView>
	CWindowRenderer* newWindowBelow(CObject* object, const std::vector<CWindowRenderer*>& known) const
	{
		for (int i = 0; i < object->getChildCount(); ++i)
		{
			CObject* child = object->getChild(i);
			auto* window = dynamic_cast<CWindowRenderer*>(child);
			if (window != nullptr && dynamic_cast<T*>(window->rootView) != nullptr && isShown(window)
				&& std::find(known.begin(), known.end(), window) == known.end())
				return window;
			if (CWindowRenderer* found = newWindowBelow<T>(child, known))
				return found;
		}
		return nullptr;
	}
	// Waits for a window that is not yet known to open below the object.
	template <class T = CView>
	CWindowRenderer* waitForWindow(CObject* object, const std::vector<CWindowRenderer*>& known)
	{
		CWindowRenderer* found = nullptr;
		pumpUntil([&] { return (found = newWindowBelow<T>(object, known)) != nullptr; });
		return found;
	}
	// The list of a shown window that holds the item, and the item's paragraph.
	static CTextView* listing(CObject* object, const std::string& item, int& paragraph)
	{
		for (int i = 0; i < object->getChildCount(); ++i)
		{
			CObject* child = object->getChild(i);
			auto* list = dynamic_cast<CTextView*>(child);
			if (list != nullptr && list->wrapper != nullptr && !list->getWindowRenderer()->isMainWindow
				&& isShown(list->getWindowRenderer()))
				for (int p = 0; p < list->wrapper->getParagraphCount(); ++p)
					if (zem_test::text(list->wrapper->getParagraph(p).text) == item && !list->wrapper->getParagraph(p).lines.isEmpty())
					{
						paragraph = p;
						return list;
					}
			if (CTextView* found = listing(child, item, paragraph))
				return found;
		}
		return nullptr;
	}
	// Clicks the item of the open list that shows it; its window, null when none shows it.
	CWindowRenderer* choose(const std::string& item)
	{
		int paragraph = -1;
		CTextView* list = nullptr;
		if (!pumpUntil([&] { return (list = listing(root, item, paragraph)) != nullptr; }))
			return nullptr;
		const CAreaRect& area = list->viewArea()->totalRect();
		const CTextLine* line = list->wrapper->getParagraph(paragraph).lines[0];
		const auto [left, top] = screenPosition(list->getWindowRenderer());
		clickAt(left + static_cast<int>(area.x + 10.0), top + static_cast<int>(area.y + line->startY + line->height / 2.0));
		return list->getWindowRenderer();
	}
	// The preset manager, opened by a click on its button in the preset place.
	CWindowRenderer* openPresetManager()
	{
		CView* button = zem_test::findViewEndingWith(root, "buttons.preset.manager");
		if (button == nullptr)
			return nullptr;
		click(button);
		return waitForWindow<CPresetManager>(button, {});
	}
	Window windowOf(CWindowRenderer* window) const { return window->nativeWindow->windowId(); }
	// The host's window as the manager manages it (the client, not the manager's frame).
	Window transientFor(Window window) const
	{
		Window owner = 0;
		return XGetTransientForHint(driver, window, &owner) != 0 ? owner : 0;
	}
	// The position of the window's outermost ancestor among the root's children, bottom-most
	// first: the server's stacking order.
	int stackingIndex(Window window) const
	{
		const Window top = manager->frameOf(window);
		const std::vector<Window> order = zem_test::childWindows(driver, DefaultRootWindow(driver));
		return static_cast<int>(std::find(order.begin(), order.end(), top) - order.begin());
	}

	std::unique_ptr<zem_test::CWindowManagerOnX> manager;
	zem_test::CHostRecordingInstance instance;
	CObject* instanceRoot = nullptr;
};

TEST_F(CWindowRendererUnderWindowManager, EveryLevelOfTheDropDownIsAMenuOfTheEditor)
{
	CView* dropDown = view("ui.main-window.c.buttons.preset.list");
	ASSERT_NE(nullptr, dropDown);
	click(dropDown);
	CWindowRenderer* first = choose("Factory ROM");
	if (first == nullptr)
		zem_test::writeWindowPicture(driver, DefaultRootWindow(driver), 1440, 900, "window-manager-drop-down.png");
	ASSERT_NE(nullptr, first) << "the drop-down's banks";
	int paragraph = -1;
	ASSERT_TRUE(pumpUntil([&] { return listing(root, "Drum Slam", paragraph) != nullptr; })) << "the factory presets";
	CWindowRenderer* second = listing(root, "Drum Slam", paragraph)->getWindowRenderer();
	ASSERT_NE(first, second);

	const long menuType = static_cast<long>(XInternAtom(driver, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False));
	for (CWindowRenderer* level : {first, second})
	{
		const Window id = windowOf(level);
		XWindowAttributes attributes{};
		ASSERT_NE(0, XGetWindowAttributes(driver, id, &attributes));
		const std::string name = level == first ? "first level" : "second level";
		EXPECT_TRUE(attributes.override_redirect) << name;
		EXPECT_FALSE(manager->manages(id)) << name << " is framed (decorated) by the window manager";
		EXPECT_EQ(std::vector<long>{menuType}, longProperty(driver, id, "_NET_WM_WINDOW_TYPE")) << name;
		EXPECT_EQ(host, transientFor(id)) << name << " is not kept with the host's window";
		XWMHints* hints = XGetWMHints(driver, id);
		ASSERT_NE(nullptr, hints) << name;
		EXPECT_FALSE(hints->input) << name;
		XFree(hints);
	}
	// The host keeps the keyboard.
	Window focus = 0;
	int revert = 0;
	XGetInputFocus(driver, &focus, &revert);
	EXPECT_NE(windowOf(first), focus);
	EXPECT_NE(windowOf(second), focus);
}

TEST_F(CWindowRendererUnderWindowManager, AnErrorWindowFromThePresetManagerComesAboveItAndTakesItsClick)
{
	CEmptyPath noFilePanel;
	CWindowRenderer* managerWindow = openPresetManager();
	ASSERT_NE(nullptr, managerWindow);
	auto* presetManager = dynamic_cast<CPresetManager*>(managerWindow->rootView);
	const CString managerPath = presetManager->getFullName();
	auto* save = dynamic_cast<CView*>(presetManager->findObject(CString(".c.presets.buttons.save")));
	ASSERT_NE(nullptr, save);
	click(save);
	CWindowRenderer* error = waitForWindow(root, {main, managerWindow});
	ASSERT_NE(nullptr, error) << "no error window without a file panel";
	ASSERT_TRUE(error->rootView->getAttrBool("is-modal-window"));
	const CString errorPath = error->rootView->getFullName();

	// Above the window it came from, kept with it, and the manager's frame does not decorate it.
	ASSERT_TRUE(pumpUntil([&] { return stackingIndex(windowOf(error)) > stackingIndex(windowOf(managerWindow)); }))
		<< "the error window opened below the preset manager";
	EXPECT_EQ(windowOf(managerWindow), transientFor(windowOf(error)));

	// Its close button takes the click.
	auto* close = dynamic_cast<CView*>(error->rootView->findObject(CString(".window-title.close")));
	ASSERT_NE(nullptr, close);
	click(close);
	EXPECT_TRUE(pumpUntil([&] { return root->findObject(errorPath) == nullptr; })) << "the click did not reach the error window";

	// The manager is usable again: a click into its preset list selects a preset.
	ASSERT_NE(nullptr, root->findObject(managerPath));
	CTextView* presets = presetManager->getPresetList();
	ASSERT_NE(nullptr, presets);
	const CAreaRect& list = presets->viewArea()->totalRect();
	const auto [left, top] = screenPosition(managerWindow);
	clickAt(left + static_cast<int>(list.x + 20), top + static_cast<int>(list.y + 8));
	EXPECT_TRUE(pumpUntil([&] { return presets->wrapper->selectedParagraph >= 0; }));
}

TEST_F(CWindowRendererUnderWindowManager, AClickOnTheBareDesktopClosesThePopupAsOneOnTheHostsWindowDoes)
{
	CView* settingsButton = zem_test::findViewEndingWith(root, "buttons.settings");
	ASSERT_NE(nullptr, settingsButton);
	// On the host's window (the editor's background), then on the desktop far from every window.
	const auto [editorX, editorY] = screenPosition(main);
	const std::pair<int, int> places[] = {{editorX + 3, editorY + 272}, {1400, 880}};
	for (const auto& [x, y] : places)
	{
		const std::string where = x == 1400 ? "the bare desktop" : "the host's window";
		click(settingsButton);
		CWindowRenderer* settings = waitForWindow(root, {main});
		ASSERT_NE(nullptr, settings);
		const CString path = settings->getFullName();
		clickAt(x, y);
		EXPECT_TRUE(pumpUntil([&] { return root->findObject(path) == nullptr; }))
			<< "the settings window stayed open after a click on " << where;
		if (root->findObject(path) != nullptr)
			CErrorChain::logAndRelease(settings->rootView->runEvent(CString("close-window")));
		ASSERT_TRUE(pumpUntil([&] { return root->findObject(path) == nullptr; }));
	}
}

// The host's windows as a host has them: its window around the editor is taller than the
// editor (a strip of its own below it, as a host's toolbar), and its main window lies beside it.
// Both are top-level windows of the host's connection that the window manager frames.
class CWindowRendererUnderWindowManagerHostWindows : public CWindowRendererUnderWindowManager
{
protected:
	void SetUp() override
	{
		hostHeight = 476 + kStrip;
		start(0);
		if (IsSkipped() || HasFatalFailure())
			return;
		hostMain = createHostWindow(800, 200, 400, 300, 0xffffff, "Host main window");
		ASSERT_TRUE(showWithin(hostMain, std::chrono::seconds(10)));
		ASSERT_TRUE(pumpUntil([&] { return manager->manages(hostMain); }));
	}
	// The window's top-left corner on the screen and its size.
	CNativeWindowFrame rectOf(Window window) const
	{
		XWindowAttributes attributes{};
		XGetWindowAttributes(driver, window, &attributes);
		int x = 0, y = 0;
		Window child = 0;
		XTranslateCoordinates(driver, window, DefaultRootWindow(driver), 0, 0, &x, &y, &child);
		return {x, y, attributes.width, attributes.height};
	}
	// Screen points on each of the host's windows, none on the editor's, and the host's window
	// each lies on.
	struct CPlace
	{
		std::string name;
		int x, y;
		Window window;
	};
	std::vector<CPlace> hostPlaces() const
	{
		const CNativeWindowFrame editor = rectOf(windowOf(main));
		const CNativeWindowFrame mainWindow = rectOf(hostMain);
		const CNativeWindowFrame frame = rectOf(manager->frameOf(hostMain));
		return {{"the host's main window", mainWindow.x + mainWindow.width / 2, mainWindow.y + mainWindow.height / 2, hostMain},
			{"the title bar of the host's main window", mainWindow.x + mainWindow.width / 3, (frame.y + mainWindow.y) / 2,
				hostMain},
			{"the host's window around the editor", editor.x + 10, editor.y + editor.height + kStrip / 2, host}};
	}
	// The root's child that holds the pointer: a window manager's frame, or an unmanaged window.
	Window topWindowUnderPointer() const
	{
		Window rootWindow = 0, child = 0;
		int rootX = 0, rootY = 0, x = 0, y = 0;
		unsigned int state = 0;
		XQueryPointer(driver, DefaultRootWindow(driver), &rootWindow, &child, &rootX, &rootY, &x, &y, &state);
		return child;
	}

	static constexpr int kStrip = 40;
	Window hostMain = 0;
};

TEST_F(CWindowRendererUnderWindowManagerHostWindows, AClickOnAnyWindowOfTheHostClosesTheOpenList)
{
	CView* dropDown = view("ui.main-window.c.buttons.preset.list");
	ASSERT_NE(nullptr, dropDown);
	const std::vector<CPlace> places = hostPlaces();
	// Each place lies off the editor's windows (the title bar above the client, the strip below
	// the editor).
	const CNativeWindowFrame frame = rectOf(manager->frameOf(hostMain));
	ASSERT_LT(frame.y, rectOf(hostMain).y) << "the host's main window has no title bar";
	int closed = 0;
	std::string open;
	for (const CPlace& place : places)
	{
		click(dropDown);
		CWindowRenderer* list = waitForWindow(root, {main});
		ASSERT_NE(nullptr, list) << "the drop-down's list did not open";
		const CString path = list->getFullName();
		moveTo(place.x, place.y);
		ASSERT_TRUE(pumpUntil([&] { return topWindowUnderPointer() == manager->frameOf(place.window); }))
			<< place.name << " is not under the pointer";
		clickAt(place.x, place.y);
		if (pumpUntil([&] { return root->findObject(path) == nullptr; }))
			++closed;
		else
		{
			open += place.name + "\n";
			CErrorChain::logAndRelease(list->rootView->runEvent(CString("close-window")));
			ASSERT_TRUE(pumpUntil([&] { return root->findObject(path) == nullptr; }));
		}
	}
	EXPECT_EQ(static_cast<int>(places.size()), closed) << "the list stayed open after a click on:\n" << open;

	// A click on its opener, in the editor, still closes it as before.
	click(dropDown);
	CWindowRenderer* list = waitForWindow(root, {main});
	ASSERT_NE(nullptr, list);
	const CString path = list->getFullName();
	click(dropDown);
	EXPECT_TRUE(pumpUntil([&] { return root->findObject(path) == nullptr; })) << "a click on the opener left the list open";
}

// Two editors of one process, as a host with two instances of the plug-in shows them side by
// side: each in a host window of its own, both on the one connection the process shares.
class CWindowRendererUnderWindowManagerTwoEditors : public CWindowRendererUnderWindowManager
{
protected:
	void SetUp() override
	{
		start(0);
		if (IsSkipped() || HasFatalFailure())
			return;
		ASSERT_EQ("", otherInstance.initError);
		otherInstance.connectInterface();
		otherInstance.start(48000.0, 2);
		otherInstanceRoot = otherInstance.getInstanceRoot();
		otherHost = createHostWindow(kOtherHostX, hostY, hostWidth, hostHeight, 0, "Host, second track");
		ASSERT_TRUE(showWithin(otherHost, std::chrono::seconds(10)));
		ASSERT_EQ("", zem_test::takeText(theApplication->initRootObject(other, CString())));
		ASSERT_EQ("", zem_test::takeText(other->setAttrPtr(CString("ParentWindow"), reinterpret_cast<void*>(otherHost), true)));
		ASSERT_EQ("", zem_test::takeText(other->setAttrPtr(CString("BaseConnectorRootPtr"), &otherInstanceRoot, true)));
		ASSERT_EQ("", zem_test::takeText(other->loadXMLData(CString("UserInterface.xml"), true)));
		otherMain = dynamic_cast<CWindowRenderer*>(other->findObject(CString("ui.main-window.window-renderer")));
		ASSERT_NE(nullptr, otherMain);
		ASSERT_TRUE(pumpUntil([&] { return isShown(otherMain); }));
	}
	void TearDown() override
	{
		if (other != nullptr)
			other->release();
		CWindowRendererUnderWindowManager::TearDown();
	}
	// Opens the editor's preset list by a click on its drop-down; the list's path, empty when
	// it did not open.
	CString openList(CObject* editor, CWindowRenderer* editorMain)
	{
		auto* dropDown = dynamic_cast<CView*>(editor->findObject(CString(kDropDown)));
		if (dropDown == nullptr)
			return {};
		click(dropDown);
		CWindowRenderer* list = waitForWindow(editor, {editorMain});
		return list != nullptr ? list->getFullName() : CString();
	}
	bool closes(CObject* editor, const CString& path)
	{
		return pumpUntil([&] { return editor->findObject(path) == nullptr; });
	}
	// A point of the editor's main window off its controls.
	std::pair<int, int> backgroundOf(CWindowRenderer* editorMain) const
	{
		const auto [x, y] = screenPosition(editorMain);
		return {x + 3, y + 272};
	}

	static constexpr const char* kDropDown = "ui.main-window.c.buttons.preset.list";
	static constexpr int kOtherHostX = 740;
	zem_test::CHostRecordingInstance otherInstance;
	CObject* otherInstanceRoot = nullptr;
	Window otherHost = 0;
	CObject* other = nullptr;
	CWindowRenderer* otherMain = nullptr;
};

TEST_F(CWindowRendererUnderWindowManagerTwoEditors, AClickIntoTheOtherEditorClosesTheOpenListClicksInItsOwnEditorAsBefore)
{
	// A click on the other editor's background closes the list.
	CString list = openList(root, main);
	ASSERT_FALSE(list.isEmpty()) << "the first editor's list did not open";
	const auto [otherX, otherY] = backgroundOf(otherMain);
	clickAt(otherX, otherY);
	EXPECT_TRUE(closes(root, list)) << "the first editor's list stayed open after a click on the second editor";
	if (root->findObject(list) != nullptr)
		CErrorChain::logAndRelease(root->findObject(list)->runEvent(CString("close-window")));
	ASSERT_TRUE(closes(root, list));

	// A click on the other editor's drop-down opens its list and closes this one's; the other
	// way round as well.
	list = openList(root, main);
	ASSERT_FALSE(list.isEmpty());
	const CString otherList = openList(other, otherMain);
	EXPECT_FALSE(otherList.isEmpty()) << "the click did not reach the second editor's drop-down";
	EXPECT_TRUE(closes(root, list)) << "the first editor's list stayed open when the second editor's opened";
	const CString reopened = openList(root, main);
	EXPECT_FALSE(reopened.isEmpty()) << "the click did not reach the first editor's drop-down";
	if (!otherList.isEmpty())
	{
		EXPECT_TRUE(closes(other, otherList)) << "the second editor's list stayed open when the first editor's opened";
	}
	ASSERT_FALSE(reopened.isEmpty());

	// In its own editor a click behaves as before: on its opener the list closes and stays
	// closed, as it does on the editor's background.
	click(view(kDropDown));
	EXPECT_TRUE(closes(root, reopened)) << "a click on the opener left the list open";
	list = openList(root, main);
	ASSERT_FALSE(list.isEmpty());
	const auto [ownX, ownY] = backgroundOf(main);
	clickAt(ownX, ownY);
	EXPECT_TRUE(closes(root, list)) << "a click on the editor's background left the list open";
	EXPECT_TRUE(pumpUntil([&] { return newWindowBelow(root, {main}) == nullptr && newWindowBelow(other, {otherMain}) == nullptr; }))
		<< "a window stayed open";
}

// At 175 % on a 1600 × 1000 screen whose bottom 40 points a panel keeps: the preset manager
// (1225 × 700 points) centred on an editor near the screen's right edge would reach past it.
class CWindowRendererUnderWindowManagerLarge : public CWindowRendererUnderWindowManager
{
protected:
	CWindowRendererUnderWindowManagerLarge()
		: CWindowRendererUnderWindowManager("1600x1000x24")
	{
	}
	void SetUp() override
	{
		visualScale = 1.75;
		hostX = 500;
		hostY = 200;
		start(kPanel);
	}
	static constexpr int kPanel = 40;
};

ZEM_THREAD_TEST_F(CWindowRendererUnderWindowManagerLarge, ThePresetManagerAt175PercentOpensInsideTheUsableArea)
{
	CWindowRenderer* managerWindow = openPresetManager();
	ASSERT_NE(nullptr, managerWindow);
	const Window id = windowOf(managerWindow);
	XWindowAttributes attributes{};
	ASSERT_NE(0, XGetWindowAttributes(driver, id, &attributes));
	ASSERT_EQ(1225, attributes.width);
	ASSERT_EQ(700, attributes.height);
	// Where the server has it once every move is done.
	std::pair<int, int> at;
	pumpUntil([&] {
		at = screenPosition(managerWindow);
		return at.first >= 0 && at.first + 1225 <= 1600 && at.second >= 0 && at.second + 700 <= 1000 - kPanel;
	});
	EXPECT_GE(at.first, 0);
	EXPECT_LE(at.first + 1225, 1600) << "past the screen's right edge";
	EXPECT_GE(at.second, 0);
	EXPECT_LE(at.second + 700, 1000 - kPanel) << "under the panel";

	// The whole screen, for a person to look at.
	loop->pump(200'000'000);
	EXPECT_TRUE(zem_test::writeWindowPicture(driver, DefaultRootWindow(driver), 1600, 1000, "preset-manager-175-on-1600x1000.png"));
}


// Every kind of dialog opened again and again from the editor at 900,100 of a 1600 × 1000
// screen whose bottom 40 points a panel keeps, at 100 % and 175 %, while every core of the
// machine is busy: each open lands where the editor puts it (centred on the window of the view
// that opened it, kept inside the usable area) and stays there, however late the window
// manager takes the window in.
class CWindowRendererUnderWindowManagerOpens : public CWindowRendererUnderWindowManager,
											   public ::testing::WithParamInterface<double>
{
protected:
	CWindowRendererUnderWindowManagerOpens()
		: CWindowRendererUnderWindowManager("1600x1000x24")
	{
	}
	void SetUp() override
	{
		visualScale = GetParam();
		// The host's window holds the editor at its size; at 175 % it reaches near the
		// screen's right edge, its buttons still on the screen.
		hostWidth = static_cast<int>(598 * visualScale + 0.5);
		hostHeight = static_cast<int>(476 * visualScale + 0.5);
		hostX = visualScale > 1.0 ? 560 : 900;
		hostY = 100;
		start(kPanel);
	}
	static constexpr int kPanel = 40;
	static constexpr int kScreenWidth = 1600;
	static constexpr int kUsableHeight = 1000 - kPanel;
	// Opens of each kind: enough to meet the window manager early and late.
	static constexpr int kRounds = 12;

	struct CBadOpen
	{
		std::string kind;
		int x, y, width, height, expectedX, expectedY;
	};

	// The server's rectangle of an editor window: its origin on the root and its size.
	bool serverRect(CWindowRenderer* window, int& x, int& y, int& width, int& height) const
	{
		XWindowAttributes attributes{};
		if (window->nativeWindow == nullptr || XGetWindowAttributes(driver, windowOf(window), &attributes) == 0)
			return false;
		std::tie(x, y) = screenPosition(window);
		width = attributes.width;
		height = attributes.height;
		return attributes.map_state == IsViewable;
	}
	// Where the editor puts the window: centred on the window of the view that opened it, moved
	// the least that keeps it inside the usable area.
	bool expectedOrigin(CWindowRenderer* window, int width, int height, int& x, int& y) const
	{
		auto* opener = dynamic_cast<CView*>(window->rootView->findObject(window->rootView->getAttrString("opener")));
		CWindowRenderer* openerWindow = opener != nullptr ? opener->getWindowRenderer() : nullptr;
		int ox = 0, oy = 0, ow = 0, oh = 0;
		if (openerWindow == nullptr || !serverRect(openerWindow, ox, oy, ow, oh))
			return false;
		x = std::clamp(ox + (ow - width) / 2, 0, kScreenWidth - width);
		y = std::clamp(oy + (oh - height) / 2, 0, kUsableHeight - height);
		return true;
	}
	bool isWhereExpected(CWindowRenderer* window, CBadOpen& seen) const
	{
		int x = 0, y = 0, width = 0, height = 0;
		if (!serverRect(window, x, y, width, height) || !manager->manages(windowOf(window)))
			return false;
		seen.x = x;
		seen.y = y;
		seen.width = width;
		seen.height = height;
		if (!expectedOrigin(window, width, height, seen.expectedX, seen.expectedY))
			return false;
		// A point either way: centring rounds halves.
		return x >= 0 && y >= 0 && x + width <= kScreenWidth && y + height <= kUsableHeight
			&& std::abs(x - seen.expectedX) <= 1 && std::abs(y - seen.expectedY) <= 1;
	}
	// Waits for the window to lie where the editor puts it, then gives every move still on its
	// way (the editor's, the window manager's) a pass of the loop and checks again; records the
	// open as bad when it is not there.
	void checkPlacement(CWindowRenderer* window, const std::string& kind)
	{
		CBadOpen seen{kind, -1, -1, 0, 0, 0, 0};
		bool isPlaced = pumpUntil([&] { return isWhereExpected(window, seen); });
		if (isPlaced)
		{
			XSync(driver, False);
			loop->pump(100'000'000);
			isPlaced = isWhereExpected(window, seen);
		}
		++opens[kind];
		if (!isPlaced)
			bad.push_back(seen);
	}
	// Opens the window of the given kind with a click on the view, checks where it lies; the
	// window, null when none opened (a bad open too: the view may lie off the screen).
	template <class T = CView>
	CWindowRenderer* openAndCheck(CView* opener, const std::string& kind, const std::vector<CWindowRenderer*>& known)
	{
		CWindowRenderer* window = nullptr;
		if (opener != nullptr)
		{
			click(opener);
			window = waitForWindow<T>(root, known);
		}
		if (window != nullptr)
			checkPlacement(window, kind);
		else
		{
			++opens[kind];
			bad.push_back({kind + " (did not open)", -1, -1, 0, 0, 0, 0});
		}
		return window;
	}
	// Closes the window as the window manager's close does, and waits until it is gone, also
	// from the manager (whose frame would take the next click meant for the editor).
	bool close(CWindowRenderer* window)
	{
		const CString path = window->getFullName();
		const Window id = windowOf(window);
		CErrorChain::logAndRelease(window->runEvent(CString("close-window")));
		return pumpUntil([&] {
			const std::vector<Window> managed = manager->stacking();
			return root->findObject(path) == nullptr && std::find(managed.begin(), managed.end(), id) == managed.end();
		});
	}
	std::string badOpens() const
	{
		std::string text;
		for (const CBadOpen& open : bad)
			text += open.kind + " " + std::to_string(open.width) + "x" + std::to_string(open.height) + " at "
				+ std::to_string(open.x) + "," + std::to_string(open.y) + " (expected " + std::to_string(open.expectedX) + ","
				+ std::to_string(open.expectedY) + ")\n";
		return text;
	}

	std::map<std::string, int> opens;
	std::vector<CBadOpen> bad;
};

// Every core spins while it lives, at the lowest priority: the window manager, the X server and
// the editor get the processor late and in any order.
class CBusyCores
{
public:
	CBusyCores()
	{
		const unsigned count = std::max(2u, std::thread::hardware_concurrency());
		for (unsigned i = 0; i < count; ++i)
			m_threads.emplace_back([this] {
				setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
				while (!m_stop.load(std::memory_order_relaxed))
				{
				}
			});
	}
	~CBusyCores()
	{
		m_stop = true;
		for (std::thread& thread : m_threads)
			thread.join();
	}
	CBusyCores(const CBusyCores&) = delete;
	CBusyCores& operator=(const CBusyCores&) = delete;

private:
	std::atomic<bool> m_stop{false};
	std::vector<std::thread> m_threads;
};

TEST_P(CWindowRendererUnderWindowManagerOpens, EveryDialogOpensBesideItsOpenerInsideTheUsableArea)
{
	CEmptyPath noFilePanel;
	CBusyCores busy;
	CView* settingsButton = zem_test::findViewEndingWith(root, "buttons.settings");
	CView* colourButton = zem_test::findViewEndingWith(root, ".colour-editor");
	CView* presetButton = zem_test::findViewEndingWith(root, "buttons.preset.manager");
	ASSERT_NE(nullptr, settingsButton);
	ASSERT_NE(nullptr, colourButton);
	ASSERT_NE(nullptr, presetButton);
	for (int round = 0; round < kRounds; ++round)
	{
		CWindowRenderer* settings = openAndCheck(settingsButton, "settings", {main});
		// Its last button opens the global settings in its place.
		CView* global = settings != nullptr ? zem_test::findViewEndingWith(settings->rootView, ".global.button") : nullptr;
		if (CWindowRenderer* globalSettings = openAndCheck(global, "global settings", {main, settings}))
		{
			ASSERT_TRUE(close(globalSettings));
		}
		else if (settings != nullptr && root->findObject(settings->getFullName()) != nullptr)
		{
			ASSERT_TRUE(close(settings));
		}

		if (CWindowRenderer* colours = openAndCheck(colourButton, "colour editor", {main}))
		{
			ASSERT_TRUE(close(colours));
		}

		CWindowRenderer* presets = openAndCheck<CPresetManager>(presetButton, "preset manager", {main});
		// Its presets' "Save" without a file panel: an error window.
		auto* save = presets != nullptr ? dynamic_cast<CView*>(presets->rootView->findObject(CString(".c.presets.buttons.save")))
										: nullptr;
		if (CWindowRenderer* error = openAndCheck(save, "error window", {main, presets}))
		{
			ASSERT_TRUE(close(error));
		}
		if (presets != nullptr)
		{
			ASSERT_TRUE(close(presets));
		}
	}
	for (const char* kind : {"settings", "global settings", "colour editor", "preset manager", "error window"})
		EXPECT_EQ(kRounds, opens[kind]) << kind;
	EXPECT_EQ(0u, bad.size()) << "opens away from their place:\n" << badOpens();
}

INSTANTIATE_TEST_SUITE_P(Scales, CWindowRendererUnderWindowManagerOpens, ::testing::Values(1.0, 1.75),
	[](const ::testing::TestParamInfo<double>& info) { return info.param == 1.0 ? "At100Percent" : "At175Percent"; });

} // namespace
} // namespace ZEM_UNITY_ID
