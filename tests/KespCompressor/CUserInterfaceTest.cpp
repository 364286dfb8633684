// The editor's description, "UserInterface.xml", loaded as a host opens the editor.
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CMainLoop.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11Window.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUpdateTimer.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class CUserInterface : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	// Preferences the editors store go to a folder of the test's own.
	void SetUp() override
	{
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			if (scope != nullptr)
				scope->setBaseFolders(zem::CString(), tmp.string("prefs/"));
	}

	// The tree as the VST3 view builds it; parentWindow names the host's window (0: none).
	std::string open(unsigned long parentWindow)
	{
		EXPECT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
		if (root == nullptr)
			return "no root";
		if (parentWindow != 0)
		{
			EXPECT_EQ(nullptr, root->setAttrPtr(zem::CString("ParentWindow"), reinterpret_cast<void*>(parentWindow), true));
		}
		return zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
	}
	zem::CWindowRenderer* renderer() const
	{
		return dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.window-renderer")));
	}

	// A mapped window of the host's on its X server, for the editor to embed into.
	static Window hostWindow(Display* host)
	{
		const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 800, 600, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);
		return parent;
	}

	zem_test::TempFolder tmp;
	zem::CObject* root = nullptr;
};

} // namespace

TEST_F(CUserInterface, OpensTheMainWindowHeadlessWithoutAHostWindow)
{
	ASSERT_EQ("", open(0));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	EXPECT_TRUE(main->isMainWindow);
	EXPECT_TRUE(main->isCreated);
	ASSERT_NE(nullptr, main->nativeWindow);
	EXPECT_TRUE(main->nativeWindow->isHeadless());
	EXPECT_EQ(598, main->nativeWindow->frame().width);
	EXPECT_EQ(296, main->nativeWindow->frame().height);
	EXPECT_NE(nullptr, main->renderTimer);
	EXPECT_EQ(nullptr, main->autoClickTimer);
	EXPECT_EQ(main, dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")))->getMainWindow());
	// The renderer's rate comes from the stored preference, 40 by default.
	EXPECT_EQ(40, main->getAttrInt("fps"));
	auto* settings = dynamic_cast<zem::CGlobalSettings*>(root->findObject(zem::CString("ui.global-settings")));
	ASSERT_NE(nullptr, settings);
	EXPECT_EQ(40, settings->getFramesPerSecond());
}

TEST_F(CUserInterface, EmbedsIntoTheHostWindowUnderX)
{
	zem_test::CPrivateXServer server;
	if (server.display().empty())
		GTEST_SKIP() << "no Xvfb";
	Display* host = XOpenDisplay(server.display().c_str());
	ASSERT_NE(nullptr, host);
	const Window parent = hostWindow(host);
	const char* previous = std::getenv("DISPLAY");
	const std::string kept = previous != nullptr ? previous : "";
	setenv("DISPLAY", server.display().c_str(), 1);

	ASSERT_EQ("", open(parent));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	ASSERT_NE(nullptr, main->nativeWindow);
	EXPECT_FALSE(main->nativeWindow->isHeadless());
	EXPECT_TRUE(main->isEmbedded);
	const std::vector<Window> children = zem_test::childWindows(host, parent);
	ASSERT_EQ(1u, children.size());
	XWindowAttributes attributes;
	ASSERT_NE(0, XGetWindowAttributes(host, children[0], &attributes));
	EXPECT_EQ(598, attributes.width);
	EXPECT_EQ(296, attributes.height);

	// The editor moves the real pointer (a drag's wrap-around, a control's reset).
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	ASSERT_NE(nullptr, shared->hidInfo.systemPointer);
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(321);
	params.findOrInsertCStr("y")->value.setDouble(123);
	EXPECT_EQ("", zem_test::takeText(main->runEvent(zem::CString("move-mouse-cursor"), params)));
	Window rootWindow = 0, child = 0;
	int x = 0, y = 0, windowX = 0, windowY = 0;
	unsigned int mask = 0;
	ASSERT_TRUE(XQueryPointer(host, DefaultRootWindow(host), &rootWindow, &child, &x, &y, &windowX, &windowY, &mask));
	EXPECT_EQ(321, x);
	EXPECT_EQ(123, y);

	// Releasing the tree takes the window away, and nothing holds the connection any more.
	root->release();
	root = nullptr;
	EXPECT_TRUE(zem_test::childWindows(host, parent).empty());
	EXPECT_EQ(nullptr, zem::CX11Display::current());
	XCloseDisplay(host);
	if (kept.empty())
		unsetenv("DISPLAY");
	else
		setenv("DISPLAY", kept.c_str(), 1);
}

TEST_F(CUserInterface, AGlobalSettingChangedInOneEditorReachesAnother)
{
	ASSERT_EQ("", open(0));
	zem::CObject* second = nullptr;
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(second, zem::CString())));
	ASSERT_EQ("", zem_test::takeText(second->loadXMLData(zem::CString("UserInterface.xml"), true)));
	auto* secondSettings = dynamic_cast<zem::CGlobalSettings*>(second->findObject(zem::CString("ui.global-settings")));
	ASSERT_NE(nullptr, secondSettings);
	const bool before = secondSettings->getTabletMode();

	auto* shared = dynamic_cast<zem::CSharedAttribute*>(root->findObject(zem::CString("ui.global-data.tablet-mode")));
	ASSERT_NE(nullptr, shared);
	ASSERT_EQ(nullptr, shared->storeValue(zem::CString(before ? "false" : "true")));
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (secondSettings->getTabletMode() == before && std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	EXPECT_NE(before, secondSettings->getTabletMode());
	second->release();
}

TEST_F(CUserInterface, ADamagedStoredFrameRateRendersAtForty)
{
	ASSERT_EQ("", open(0));
	auto* shared = dynamic_cast<zem::CSharedAttribute*>(root->findObject(zem::CString("ui.global-data.frames-per-second")));
	ASSERT_NE(nullptr, shared);
	ASSERT_EQ(nullptr, shared->storeValue(zem::CString("abc")));
	// The next editor opens with the damaged preference stored.
	zem::CObject* second = nullptr;
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (root->findObject(zem::CString("ui.global-data.frames-per-second"))->getAttrString("frames-per-second") != zem::CString("abc")
		&& std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(second, zem::CString())));
	ASSERT_EQ("", zem_test::takeText(second->loadXMLData(zem::CString("UserInterface.xml"), true)));
	for (zem::CObject* tree : {root, second})
	{
		auto* timer = dynamic_cast<zem::CUpdateTimer*>(tree->findObject(zem::CString("ui.main-window.window-renderer.render-timer")));
		ASSERT_NE(nullptr, timer);
		EXPECT_EQ(25, timer->getPeriodMs());
		EXPECT_EQ(40, dynamic_cast<zem::CGlobalSettings*>(tree->findObject(zem::CString("ui.global-settings")))->getFramesPerSecond());
	}
	second->release();
}
