// The colour editor window opened from the editor's main window under an X server of the
// test's own; its pixels go to build/test-output/color-editor-x11.png for a person to look at.
#include "Core/CErrorChain.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CMainLoop.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Display.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CColorPicker.h"
#include "support/ErrorText.h"
#include "support/PngWriter.h"
#include "support/PrivateXServer.h"
#include "support/EditorTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

namespace {

class CColorPickerWindow : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	void SetUp() override
	{
		zem_test::keepPreferencesIn(tmp);
		const char* previous = std::getenv("DISPLAY");
		keptDisplay = previous != nullptr ? previous : "";
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
		if (host != nullptr)
			XCloseDisplay(host);
		if (keptDisplay.empty())
			unsetenv("DISPLAY");
		else
			setenv("DISPLAY", keptDisplay.c_str(), 1);
	}

	// Pumps the editor's main loop until done, for seconds at most.
	static bool pumpUntil(const std::function<bool()>& done)
	{
		zem::CMainLoop* loop = zem::CMainLoop::main();
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done())
		{
			if (loop == nullptr || std::chrono::steady_clock::now() > deadline)
				return false;
			loop->pump(20'000'000);
			// Events a round trip queued behind a silent descriptor.
			if (zem::CX11Display* connection = zem::CX11Display::current())
			{
				XFlush(connection->display());
				connection->processPending();
			}
		}
		return true;
	}

	zem_test::CPrivateXServer server;
	zem_test::TempFolder tmp;
	std::string keptDisplay;
	Display* host = nullptr;
	zem::CObject* root = nullptr;
};

} // namespace

TEST_F(CColorPickerWindow, OpensFromTheMainWindowUnderX)
{
	if (server.display().empty())
		GTEST_SKIP() << "no Xvfb";
	host = XOpenDisplay(server.display().c_str());
	ASSERT_NE(nullptr, host);
	const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 800, 600, 0, 0, 0);
	XMapWindow(host, parent);
	XSync(host, False);
	setenv("DISPLAY", server.display().c_str(), 1);

	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
	ASSERT_EQ(nullptr, root->setAttrPtr(zem::CString("ParentWindow"), reinterpret_cast<void*>(parent), true));
	ASSERT_EQ("", zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true)));
	auto* mainWindow = dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window")));
	ASSERT_NE(mainWindow, nullptr);

	// What the main window's colour editor button runs on release.
	zem::CAttrMap params;
	params.findOrInsertCStr("popup-tag")->value.setFromString(zem::CString("ui:uicolor-editor"));
	ASSERT_EQ("", zem_test::takeText(mainWindow->runEvent(zem::CString("popup-toggle"), params)));
	zem::CWindowRenderer* popup = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		popup = dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.popup-1.window-renderer")));
		return popup != nullptr && popup->isCreated && popup->nativeWindow != nullptr;
	})) << "the colour editor window opens";
	ASSERT_FALSE(popup->nativeWindow->isHeadless());
	EXPECT_TRUE(popup->isPopupWindow);
	auto* picker = dynamic_cast<zem::CColorPicker*>(root->findObject(zem::CString("ui.main-window.popup-1.color-picker")));
	ASSERT_NE(picker, nullptr);
	ASSERT_NE(picker->currentColor.get(), nullptr);

	const Window window = popup->nativeWindow->windowId();
	XWindowAttributes attributes;
	ASSERT_NE(0, XGetWindowAttributes(host, window, &attributes));
	// A few frames, then the window's pixels as the X server holds them.
	const int painted = popup->paintCount;
	ASSERT_TRUE(pumpUntil([&] { return popup->paintCount > painted; })) << "the window paints: " << popup->paintCount;
	EXPECT_EQ(attributes.width, 640);
	EXPECT_EQ(attributes.height, 420);
	// Read from the screen, where the window may stand partly outside.
	int left = 0, top = 0;
	Window child = 0;
	ASSERT_TRUE(XTranslateCoordinates(host, window, DefaultRootWindow(host), 0, 0, &left, &top, &child));
	const int x0 = std::max(left, 0), y0 = std::max(top, 0);
	const int width = std::min(left + attributes.width, DisplayWidth(host, DefaultScreen(host))) - x0;
	const int height = std::min(top + attributes.height, DisplayHeight(host, DefaultScreen(host))) - y0;
	ASSERT_GT(width, 100);
	ASSERT_GT(height, 100);
	XImage* image = XGetImage(host, DefaultRootWindow(host), x0, y0, width, height, AllPlanes, ZPixmap);
	ASSERT_NE(image, nullptr);
	zem::CLinearBitmap bitmap;
	ASSERT_EQ(nullptr, bitmap.resize(width, height, true));
	// The views of the window paint nothing of their own yet: the picture shows the window's
	// size and place, and becomes the editor's look as the controls learn to draw.
	std::set<unsigned long> colours;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const unsigned long pixel = XGetPixel(image, x, y);
			colours.insert(pixel);
			std::uint8_t* out = bitmap.pixelAt(x, y);
			out[0] = static_cast<std::uint8_t>((pixel >> 16) & 255);
			out[1] = static_cast<std::uint8_t>((pixel >> 8) & 255);
			out[2] = static_cast<std::uint8_t>(pixel & 255);
			out[3] = 255;
		}
	XDestroyImage(image);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/color-editor-x11.png", bitmap));
	EXPECT_FALSE(colours.empty());
	// What the pad's fill will paint: the hue of the selected colour, at full strength.
	zem::CColorFill* fill = picker->colorFill.get();
	ASSERT_NE(fill, nullptr);
	EXPECT_NE(fill->color.ramp, nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
