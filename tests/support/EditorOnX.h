#pragma once

// The editor's main window embedded into a "host" window at (100, 100) of a private X server,
// driven through XTest; the main loop runs the editor's timers as a host's run loop would.
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "Platform/CNativeWindow.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"
#include "support/X11WindowPicture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <poll.h>

namespace zem_test {

class CEditorOnX : public ::testing::Test
{
protected:
	// screen: the private server's screen, "WIDTHxHEIGHTxDEPTH".
	explicit CEditorOnX(const char* screen = "1440x900x24")
		: server(screen)
	{
	}
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	// The editor in its host window, over the instance whose root is `*instanceRoot` (null: no
	// instance); the caller checks HasFatalFailure.
	void openEditor(zem::CObject** instanceRoot)
	{
		keepPreferencesIn(tmp);
		display = std::make_unique<CDisplayVariable>(server.display());
		driver = XOpenDisplay(server.display().c_str());
		ASSERT_NE(driver, nullptr);
		ASSERT_NO_FATAL_FAILURE(runTimersOnMainLoop());
		host = createHostWindow(hostX, hostY, hostWidth, hostHeight, 0, "Host");
		// Under a window manager the host's window shows once the manager has taken it in.
		ASSERT_TRUE(showWithin(host, std::chrono::seconds(10)));
		ASSERT_EQ("", takeText(zem::theApplication->initRootObject(root, zem::CString())));
		ASSERT_EQ("", takeText(root->setAttrPtr(zem::CString("ParentWindow"), reinterpret_cast<void*>(host), true)));
		if (visualScale != 1.0)
		{
			ASSERT_EQ("", takeText(root->setAttrDouble(zem::CString("VisualScale"), visualScale, true)));
		}
		if (instanceRoot != nullptr)
		{
			ASSERT_EQ("", takeText(root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), instanceRoot, true)));
		}
		ASSERT_EQ("", takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true)));
		main = renderer("ui.main-window.window-renderer");
		ASSERT_NE(main, nullptr);
		ASSERT_TRUE(pumpUntil([&] { return main->isCreated && main->paintCount >= 2; }));
	}
	// The editor's timers (core:timer) tick on the main loop, as a host's run loop drives them once
	// the editor is attached; without it they never tick. Undone at the end of the test.
	void runTimersOnMainLoop()
	{
		loop = zem::CMainLoop::main();
		ASSERT_NE(loop, nullptr);
		keptTimers = zem::CMainTimers::attached();
		timersAttached = true;
		ASSERT_EQ("", takeText(zem::CMainTimers::attach(loop)));
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
		if (driver != nullptr)
			XCloseDisplay(driver);
		if (timersAttached)
			zem::CErrorChain::logAndRelease(zem::CMainTimers::attach(keptTimers));
	}

	// A top-level window of the host's, unmapped, where the test puts it (also under a window
	// manager), with its title.
	Window createHostWindow(int x, int y, int width, int height, unsigned long background, const char* title) const
	{
		const Window window = XCreateSimpleWindow(driver, DefaultRootWindow(driver), x, y, static_cast<unsigned>(width),
			static_cast<unsigned>(height), 0, 0, background);
		if (XSizeHints* hints = XAllocSizeHints())
		{
			hints->flags = USPosition | USSize;
			XSetWMNormalHints(driver, window, hints);
			XFree(hints);
		}
		XStoreName(driver, window, title);
		return window;
	}
	// Maps the window and waits until it shows. A window manager still starting up passes over
	// the requests it got meanwhile: the request is made again every half second.
	bool showWithin(Window window, std::chrono::seconds bound) const
	{
		const auto deadline = std::chrono::steady_clock::now() + bound;
		auto nextRequest = std::chrono::steady_clock::now();
		XWindowAttributes attributes{};
		while (XGetWindowAttributes(driver, window, &attributes) != 0 && attributes.map_state != IsViewable
			&& std::chrono::steady_clock::now() < deadline)
		{
			if (std::chrono::steady_clock::now() >= nextRequest)
			{
				XMapWindow(driver, window);
				XSync(driver, False);
				nextRequest += std::chrono::milliseconds(500);
			}
			poll(nullptr, 0, 20);
		}
		return attributes.map_state == IsViewable;
	}
	zem::CWindowRenderer* renderer(const char* path) const
	{
		return dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString(path)));
	}
	zem::CView* view(const char* path) const { return dynamic_cast<zem::CView*>(root->findObject(zem::CString(path))); }
	// Runs the main loop until done holds, for at most ten seconds; whether it holds.
	bool pumpUntil(const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return done();
	}
	// Where the server has the window's top-left corner.
	std::pair<int, int> screenPosition(zem::CWindowRenderer* window) const
	{
		int x = 0, y = 0;
		Window child = 0;
		XTranslateCoordinates(driver, window->nativeWindow->windowId(), DefaultRootWindow(driver), 0, 0, &x, &y, &child);
		return {x, y};
	}
	// The centre of the view on the screen.
	std::pair<int, int> centreOf(zem::CView* v) const
	{
		const auto [x, y] = screenPosition(v->getWindowRenderer());
		const zem::CAreaRect& r = v->viewArea()->totalRect();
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
	// Pointer to (x, y) on the screen, then a press and release of the first button.
	void clickAt(int x, int y)
	{
		moveTo(x, y);
		loop->pump(50'000'000);
		button(1, true);
		loop->pump(50'000'000);
		button(1, false);
	}
	void click(zem::CView* v)
	{
		const auto [x, y] = centreOf(v);
		clickAt(x, y);
	}
	// A key pressed and released through XTest, with Shift held when asked.
	void press(KeySym key, bool shift = false)
	{
		const KeyCode shiftCode = XKeysymToKeycode(driver, XK_Shift_L);
		if (shift)
			XTestFakeKeyEvent(driver, shiftCode, True, 0);
		XTestFakeKeyEvent(driver, XKeysymToKeycode(driver, key), True, 0);
		XTestFakeKeyEvent(driver, XKeysymToKeycode(driver, key), False, 0);
		if (shift)
			XTestFakeKeyEvent(driver, shiftCode, False, 0);
		XFlush(driver);
	}
	// Letters, digits, "-" and "." typed key by key.
	void type(const std::string& text)
	{
		for (const char c : text)
		{
			if (c == '-' || c == '.')
				press(c == '-' ? XK_minus : XK_period);
			else
				press(XStringToKeysym(std::string(1, static_cast<char>(std::tolower(c))).c_str()), std::isupper(c) != 0);
		}
	}
	// The window's pixels as the server holds them, written for a person to look at.
	bool writePicture(zem::CWindowRenderer* window, const char* file)
	{
		const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
		return writeWindowPicture(driver, window->nativeWindow->windowId(), frame.width, frame.height, file);
	}

	CPrivateXServer server;
	TempFolder tmp;
	std::unique_ptr<CDisplayVariable> display;
	Display* driver = nullptr;
	Window host = 0;
	zem::CMainLoop* loop = nullptr;
	zem::CTimerScheduler* keptTimers = nullptr;
	bool timersAttached = false;
	zem::CObject* root = nullptr;
	zem::CWindowRenderer* main = nullptr;
	// The editor's scale and where the host's window is on the screen, set before openEditor.
	double visualScale = 1.0;
	// The host window's size: the editor's at scale 1 unless a test needs room for a larger scale.
	int hostWidth = 598;
	int hostHeight = 476;
	int hostX = 100;
	int hostY = 100;
};

} // namespace zem_test
