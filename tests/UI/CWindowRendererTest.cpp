#include "UI/CWindowRenderer.h"

#include "Core/CErrorChain.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/RendererElement.h"
#include "support/ViewTree.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

namespace {

using zem_test::kRendererTimers;

std::string window(const std::string& rootAttributes, const std::string& rendererAttributes = "")
{
	return "<ui:view name='main' " + rootAttributes + ">" + zem_test::rendererElement(rendererAttributes) + "</ui:view>";
}

const char kSettings[] = "<ui:global-settings name='global-settings'/>";

struct CTree
{
	explicit CTree(const std::string& body)
	{
		root = zem_test::loadViewTree("test/ui/renderer.xml", body, error, "", kSettings);
	}
	~CTree()
	{
		if (root != nullptr)
			root->release();
	}
	CTree(const CTree&) = delete;
	CTree& operator=(const CTree&) = delete;

	zem::CWindowRenderer* renderer() const { return zem_test::findIn<zem::CWindowRenderer>(root, "main.window-renderer"); }

	// Keeps the tree writable: timers add their groups to the shared data after it started.
	zem_test::CSharedObjectScope scope;
	zem::CObject* root = nullptr;
	std::string error;
};

} // namespace

TEST(CWindowRenderer, StartsUpInsideItsRootView)
{
	zem_test::CLogCapture log;
	CTree tree(window("window-x='30' window-y='-5' unique-name='editor-1' is-window-position-stored='true'",
		"is-main-window='true'"));
	ASSERT_EQ("", tree.error);
	zem::CWindowRenderer* renderer = tree.renderer();
	ASSERT_NE(nullptr, renderer);
	zem::CView* main = zem_test::findIn(tree.root, "main");
	EXPECT_EQ(main, renderer->rootView);
	EXPECT_EQ(main->getSectorMap(), renderer->sectorMap);
	EXPECT_EQ("main.window-renderer", zem_test::text(main->getAttrString("window")));
	EXPECT_EQ("editor-1", zem_test::text(renderer->uniqueName));
	EXPECT_EQ(30.0, renderer->basePosition[0]);
	EXPECT_EQ(-5.0, renderer->basePosition[1]);
	EXPECT_EQ(30.0, renderer->getAttrDouble("x"));
	EXPECT_EQ(-5.0, renderer->getAttrDouble("y"));
	EXPECT_TRUE(renderer->isMainWindow);
	EXPECT_TRUE(renderer->isPositionStored);
	EXPECT_FALSE(renderer->isPopupWindow);
	EXPECT_TRUE(renderer->isLayerSetupPending);
	EXPECT_EQ(1.0, renderer->getWindowScale());
	EXPECT_NE(nullptr, renderer->eventBridge);

	// Registered, and recorded as the main window once its position handler ran.
	zem::CWindowSharedData* shared = zem_test::sharedDataOf(tree.root);
	ASSERT_EQ(1, shared->windowCount());
	EXPECT_EQ(renderer, shared->getWindow(0));
	EXPECT_EQ(renderer, shared->getMainWindow());

	// The timers: render and actual-position always; no auto-click timer for "-1" (the
	// default), no deactivate timer outside a popup.
	EXPECT_EQ(zem_test::findIn<zem::CUpdateTimer>(tree.root, "main.window-renderer.render-timer"), renderer->renderTimer);
	EXPECT_EQ(zem_test::findIn<zem::CIntervalTimer>(tree.root, "main.window-renderer.update-actual-pos-timer"),
		renderer->actualPosTimer);
	EXPECT_EQ(nullptr, renderer->autoClickTimer);
	EXPECT_EQ(nullptr, renderer->deactivateTimer);

	// The opening line names the renderer.
	bool logged = false;
	for (const std::string& line : log.lines)
		logged |= line.rfind("Open window on: ", 0) == 0 && line.find(" s // main.window-renderer") != std::string::npos;
	EXPECT_TRUE(logged);

	// Leaving: out of the shared data.
	renderer->release();
	EXPECT_EQ(0, shared->windowCount());
	EXPECT_EQ(nullptr, shared->getMainWindow());
}

TEST(CWindowRenderer, PopupsAndAutoClickBindTheirTimers)
{
	CTree tree("<ui:view name='opener'/>"
		+ window("is-root-view='true' is-popup-window='true' opener='opener' auto-click-timeout='0.5'"));
	ASSERT_EQ("", tree.error);
	zem::CWindowRenderer* renderer = tree.renderer();
	ASSERT_NE(nullptr, renderer);
	EXPECT_TRUE(renderer->isPopupWindow);
	EXPECT_NE(nullptr, renderer->autoClickTimer);
	EXPECT_NE(nullptr, renderer->deactivateTimer);
	EXPECT_EQ(zem_test::findIn(tree.root, "opener"), zem_test::sharedDataOf(tree.root)->getPopupOpener());
	EXPECT_EQ(nullptr, zem_test::sharedDataOf(tree.root)->getMainWindow());
}

TEST(CWindowRenderer, FailsWithoutARootViewAndRegistersNothing)
{
	CTree tree("<core:object name='main'><ui:window-renderer name='window-renderer'/></core:object>");
	EXPECT_NE(std::string::npos, tree.error.find("Unable to find root view.")) << tree.error;
	EXPECT_EQ(0, zem_test::sharedDataOf(tree.root)->windowCount());

	// A renderer without a full name (no parent) logs the bare line.
	zem_test::CLogCapture log;
	auto* orphan = zem::zemNew<zem::CWindowRenderer>();
	EXPECT_EQ("Unable to find root view.", zem_test::takeFirstLine(orphan->init()));
	zem::zemDelete(orphan);
	ASSERT_FALSE(log.lines.empty());
	const std::string& line = log.lines.front();
	EXPECT_EQ(0u, line.rfind("Open window on: ", 0)) << line;
	EXPECT_EQ(line.size() - 2, line.rfind(" s")) << line;
}

ZEM_THREAD_TEST(CWindowRenderer, FailsOnAnotherThreadThanItsEventBridge)
{
	// The tree is built on a worker thread while its bridge belongs to this one.
	std::string error;
	zem::CObject* root = nullptr;
	zem_test::CSharedObjectScope scope;
	zem_test::registerViewTreeTags();
	std::vector<std::uint8_t> compiled;
	ASSERT_TRUE(zem::tools::CXmlCompiler().compile("<core:object><core:object name='ui'>"
												   "<test:window-shared-data name='window-shared-data'/><test:palette name='palette' color-list='.color-list'><ui:value-list-manual name='color-list'/></test:palette>"
			+ std::string(kSettings) + "</core:object>" + window("") + "</core:object>",
		compiled, error));
	zem_test::registerBlob("test/ui/renderer-thread.xml", compiled);
	root = zem::zemNew<zem::CStdEventBridge>();
	root->initRoot(zem::zemNew<zem::CEventRegistry>());
	std::thread builder([&] { error = zem_test::takeFirstLine(root->loadXMLData(zem::CString("test/ui/renderer-thread.xml"), true)); });
	builder.join();
	EXPECT_NE(std::string::npos, error.find("Unable to locate a suitable event bridge.")) << error;
	root->release();
}

TEST(CWindowRenderer, ObjectsSameOrInside)
{
	CTree tree("<ui:view name='a'><ui:view name='b'/></ui:view><ui:view name='ab'/>");
	ASSERT_EQ("", tree.error);
	zem::CObject* a = zem_test::findIn(tree.root, "a");
	zem::CObject* b = zem_test::findIn(tree.root, "a.b");
	zem::CObject* ab = zem_test::findIn(tree.root, "ab");
	EXPECT_TRUE(zem::isObjectSameOrInside(a, a));
	EXPECT_TRUE(zem::isObjectSameOrInside(b, a));
	EXPECT_FALSE(zem::isObjectSameOrInside(a, b));
	EXPECT_FALSE(zem::isObjectSameOrInside(ab, a));
	EXPECT_FALSE(zem::isObjectSameOrInside(nullptr, a));
}

TEST(CWindowRenderer, SubtractRectCutsBandsLeftRightTopBottom)
{
	struct CCase
	{
		zem::CIntRect a;
		zem::CIntRect b;
		std::vector<zem::CIntRect> parts;
	};
	const CCase cases[] = {
		// Apart, or only touching: all of a.
		{{0, 0, 10, 10}, {10, 0, 5, 5}, {{0, 0, 10, 10}}},
		{{0, 0, 10, 10}, {20, 20, 5, 5}, {{0, 0, 10, 10}}},
		// A hole in the middle: left, right, top, bottom.
		{{0, 0, 10, 10}, {3, 4, 2, 3}, {{0, 0, 3, 10}, {5, 0, 5, 10}, {3, 0, 2, 4}, {3, 7, 2, 3}}},
		// Covered: nothing.
		{{2, 2, 4, 4}, {0, 0, 10, 10}, {}},
		// Overhanging on the right and bottom: the left band and the top band.
		{{0, 0, 10, 10}, {6, 6, 10, 10}, {{0, 0, 6, 10}, {6, 0, 4, 6}}},
	};
	for (const CCase& c : cases)
	{
		zem::CArray<zem::CIntRect> parts;
		zem::subtractRect(c.a, c.b, parts);
		EXPECT_EQ(c.parts, std::vector<zem::CIntRect>(parts.begin(), parts.end()))
			<< c.b.x << "," << c.b.y << " " << c.b.width << "x" << c.b.height;
	}
}

TEST(CWindowRenderer, NativeWindowsKnowTheirRoleOwnerAndDrops)
{
	// Popups add their position timer at run time.
	zem_test::CSharedObjectScope writable;
	const std::string popup = "<ui:view name='popup' is-root-view='true' is-popup-window='true' opener='main' "
							  "is-modal-window='true' width='200' height='120' window-alignment='bottom'><ui:window-renderer name='window-renderer' is-drop-files-enabled='true'>"
		+ std::string(kRendererTimers) + "</ui:window-renderer></ui:view>";
	CTree tree("<ui:view name='main' width='598' height='296' window-alignment='center'>" + popup + "<ui:window-renderer name='window-renderer' is-main-window='true'>"
		+ kRendererTimers + "</ui:window-renderer></ui:view>");
	ASSERT_EQ("", tree.error);
	zem::CWindowRenderer* main = tree.renderer();
	auto* renderer = zem_test::findIn<zem::CWindowRenderer>(tree.root, "main.popup.window-renderer");
	ASSERT_NE(nullptr, main);
	ASSERT_NE(nullptr, renderer);
	EXPECT_EQ(main, renderer->getTopOwner());
	// Popups open once their owner's window exists.
	renderer->destroyWindow(true);
	ASSERT_EQ(nullptr, renderer->runEvent(zem::CString("content-ready")));
	ASSERT_NE(nullptr, main->nativeWindow);
	ASSERT_NE(nullptr, renderer->nativeWindow);
	auto* mainWindow = static_cast<zem::CHeadlessWindow*>(main->nativeWindow);
	auto* popupWindow = static_cast<zem::CHeadlessWindow*>(renderer->nativeWindow);
	EXPECT_FALSE(mainWindow->role.isPopup);
	EXPECT_FALSE(mainWindow->role.isDialog);
	EXPECT_FALSE(mainWindow->acceptsFileDrops());
	EXPECT_EQ(0u, mainWindow->ownerWindow);
	// A popup of record that blocks its owner (a question) is a dialog of its owner, no menu.
	EXPECT_FALSE(popupWindow->role.isPopup);
	EXPECT_TRUE(popupWindow->role.isDialog);
	EXPECT_TRUE(popupWindow->role.isModal);
	EXPECT_FALSE(popupWindow->role.isHelper);
	EXPECT_EQ(mainWindow->windowId(), popupWindow->ownerWindow);
	EXPECT_TRUE(popupWindow->acceptsFileDrops());
}

// What each kind of window is to the window system, and which window it is kept with: every
// level of a menu is a menu, kept with the window the first level came from; a window the user
// drags or that blocks its owner is a dialog of the window it came from.
TEST(CWindowRenderer, NativeRolesFollowWhatTheWindowIsFor)
{
	zem_test::CSharedObjectScope writable;
	const auto root = [](const std::string& name, const std::string& attributes, const std::string& inside = "") {
		return "<ui:view name='" + name + "' is-root-view='true' opener='main' width='100' height='60' window-alignment='bottom' "
			+ attributes + "><ui:view name='item'>" + inside + "</ui:view>" + zem_test::rendererElement() + "</ui:view>";
	};
	// A sub-list is no popup of record: the first level stays that.
	const std::string menu = root("menu", "is-popup-window='true'",
		root("sub", "is-popup-window='false' is-local-popup='true'", root("subsub", "is-popup-window='false' is-local-popup='true'")));
	const std::string manager = root("manager", "is-popup-window='true' is-window-draggable='true'",
		root("question", "is-modal-window='true' is-window-draggable='true'") + root("list", "is-popup-window='true'"));
	const std::string helper = root("keyboard", "is-helper-window='true' is-local-popup='true'");
	CTree tree("<ui:view name='main' width='598' height='296' window-alignment='center'>" + menu + manager + helper
		+ zem_test::rendererElement("is-main-window='true'") + "</ui:view>");
	ASSERT_EQ("", tree.error);
	const struct
	{
		const char* path;
		bool isPopup;
		bool isDialog;
		bool isHelper;
		bool isModal;
		// The window it is kept with.
		const char* owner;
	} cases[] = {
		{"main.menu", true, false, false, false, "main"},
		{"main.menu.item.sub", true, false, false, false, "main"},
		{"main.menu.item.sub.item.subsub", true, false, false, false, "main"},
		{"main.manager", false, true, false, false, "main"},
		{"main.manager.item.question", false, true, false, true, "main.manager"},
		{"main.manager.item.list", true, false, false, false, "main.manager"},
		{"main.keyboard", false, false, true, false, "main"},
	};
	// Owners open before the windows they hold.
	for (const auto& item : cases)
	{
		auto* renderer = zem_test::findIn<zem::CWindowRenderer>(tree.root, (std::string(item.path) + ".window-renderer").c_str());
		ASSERT_NE(nullptr, renderer) << item.path;
		renderer->destroyWindow(true);
		ASSERT_EQ(nullptr, renderer->runEvent(zem::CString("content-ready"))) << item.path;
		auto* window = dynamic_cast<zem::CHeadlessWindow*>(renderer->nativeWindow);
		ASSERT_NE(nullptr, window) << item.path;
		EXPECT_EQ(item.isPopup, window->role.isPopup) << item.path;
		EXPECT_EQ(item.isDialog, window->role.isDialog) << item.path;
		EXPECT_EQ(item.isHelper, window->role.isHelper) << item.path;
		EXPECT_EQ(item.isModal, window->role.isModal) << item.path;
		auto* owner = zem_test::findIn<zem::CWindowRenderer>(tree.root, (std::string(item.owner) + ".window-renderer").c_str());
		ASSERT_NE(nullptr, owner) << item.path;
		ASSERT_NE(nullptr, owner->nativeWindow) << item.path;
		EXPECT_EQ(owner->nativeWindow->windowId(), window->ownerWindow) << item.path;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
