// The editor's windows on a desktop with a window manager (openbox on the test's own Xvfb),
// driven through XTest: every level of a menu is a menu the manager never sees, a window opened
// from another editor window stacks above it and takes the click meant for it, and every window
// opens inside the screen's usable area, also at 175 %.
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

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

TEST_F(CWindowRendererUnderWindowManagerLarge, ThePresetManagerAt175PercentOpensInsideTheUsableArea)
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

} // namespace
} // namespace ZEM_UNITY_ID
