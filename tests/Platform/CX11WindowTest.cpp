#include "Core/CErrorChain.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11Window.h"
#include "support/NativeEventRecorder.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>

namespace {

// The host's side: a connection of its own and a top-level window to embed into.
struct CFakeHost
{
	explicit CFakeHost(const std::string& name)
	{
		display = XOpenDisplay(name.c_str());
		if (display == nullptr)
			return;
		parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 800, 500, 0, 0, 0);
		XMapWindow(display, parent);
		XSync(display, False);
	}
	~CFakeHost()
	{
		if (display != nullptr)
			XCloseDisplay(display);
	}
	std::vector<Window> children() const { return zem_test::childWindows(display, parent); }

	Display* display = nullptr;
	Window parent = 0;
};

class CX11EmbeddedWindow : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (server->display().empty())
			GTEST_SKIP() << "no Xvfb";
		host = std::make_unique<CFakeHost>(server->display());
		ASSERT_NE(nullptr, host->display);
	}

	std::unique_ptr<zem_test::CPrivateXServer> server = std::make_unique<zem_test::CPrivateXServer>();
	std::unique_ptr<CFakeHost> host;
	zem_test::CNativeEventRecorder recorder;
};

} // namespace

TEST_F(CX11EmbeddedWindow, IsAChildOfTheHostWindowOfTheRightSize)
{
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 598, 296}));
	ASSERT_EQ(std::vector<Window>{window.windowId()}, host->children());
	XWindowAttributes attributes;
	ASSERT_NE(0, XGetWindowAttributes(host->display, window.windowId(), &attributes));
	EXPECT_EQ(598, attributes.width);
	EXPECT_EQ(296, attributes.height);
	EXPECT_EQ(IsViewable, attributes.map_state);

	// The XEmbed information says version 0, mapped.
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	const Atom info = XInternAtom(host->display, "_XEMBED_INFO", False);
	ASSERT_EQ(Success, XGetWindowProperty(host->display, window.windowId(), info, 0, 2, False, info, &type, &format,
						   &count, &after, &data));
	ASSERT_EQ(2u, count);
	EXPECT_EQ(0, reinterpret_cast<long*>(data)[0]);
	EXPECT_EQ(1, reinterpret_cast<long*>(data)[1]);
	XFree(data);

	// Two windows share one connection, released with the last.
	{
		zem::CX11Window second;
		ASSERT_EQ(nullptr, second.open(server->display().c_str(), host->parent, {0, 0, 10, 10}));
		EXPECT_EQ(window.connection(), second.connection());
		EXPECT_EQ(2, window.connection()->referenceCount());
	}
	EXPECT_EQ(1, window.connection()->referenceCount());
}

TEST_F(CX11EmbeddedWindow, AParentThatIsNoWindowIsRefused)
{
	zem::CX11Window window;
	zem::CErrorChain* error = window.open(server->display().c_str(), 0x1234567, {0, 0, 10, 10});
	ASSERT_NE(nullptr, error);
	zem::CErrorChain::release(error);
	EXPECT_FALSE(window.isOpen());
	EXPECT_EQ(nullptr, zem::CX11Display::current());
}

TEST_F(CX11EmbeddedWindow, TheHostDestroyingItsWindowClosesOursOnce)
{
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
	window.setSink(&recorder);
	XDestroyWindow(host->display, host->parent);
	XSync(host->display, False);
	ASSERT_TRUE(zem_test::pumpUntil(*window.connection(), [&] { return recorder.count("close-window") > 0; }));
	EXPECT_FALSE(window.isOpen());
	// Whatever else comes, the renderer heard it once.
	window.connection()->processPending();
	EXPECT_EQ(1, recorder.count("close-window"));
}

TEST_F(CX11EmbeddedWindow, ClosedByTheRendererRaisesNothing)
{
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
	window.setSink(&recorder);
	window.setDontNeedDestroyWindow();
	XDestroyWindow(host->display, host->parent);
	XSync(host->display, False);
	ASSERT_TRUE(zem_test::pumpUntil(*window.connection(), [&] { return !window.isOpen(); }));
	EXPECT_EQ(0, recorder.count("close-window"));
}

TEST_F(CX11EmbeddedWindow, ALostServerClosesTheWindowAndTheProcessGoesOn)
{
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
	window.setSink(&recorder);
	zem::CX11Display* connection = window.connection();
	host.reset();
	server.reset(); // the server is gone
	ASSERT_TRUE(zem_test::pumpUntil(*connection, [&] { return recorder.count("close-window") > 0; }));
	EXPECT_TRUE(connection->isLost());
	connection->processPending();
	EXPECT_EQ(1, recorder.count("close-window"));
	// Drawing requests on the dead connection are dropped.
	window.invalidate(0, 0, 10, 10);
}

TEST_F(CX11EmbeddedWindow, TheMainLoopReadsTheConnectionEvenWhenItsDescriptorIsSilent)
{
	zem::CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	zem::CMainLoop::setMain(&loop);
	{
		zem::CX11Window window;
		// Opening waits for the server: the first exposure is read into Xlib's queue then, and
		// the descriptor has nothing more to say.
		ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
		window.setSink(&recorder);
		EXPECT_EQ(1, loop.watchCount());
		EXPECT_EQ(window.connection()->descriptor(), loop.watchedDescriptor(0));
		window.invalidate(0, 10, 50, 20);
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (recorder.count("paint") < 2 && std::chrono::steady_clock::now() < deadline)
			loop.pump(50'000'000);
		ASSERT_GE(recorder.count("paint"), 2);
		EXPECT_EQ((std::map<std::string, double>{{"x", 0}, {"y", 10}, {"width", 50}, {"height", 20}}),
			recorder.events.back().params);
	}
	// The connection went with its last window, and its watch with it.
	EXPECT_EQ(0, loop.watchCount());
	zem::CMainLoop::setMain(nullptr);
}

TEST(CHeadlessWindow, InvalidatedAreasPaintOnceAsTheirBounds)
{
	zem::CHeadlessWindow window({0, 0, 300, 200}, 0x400001);
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	EXPECT_EQ(300, window.presentView()->screen.width);
	EXPECT_FALSE(window.paintInvalidated());
	window.invalidate(10, 20, 5, 5);
	window.invalidate(40, 8, 10, 2);
	window.invalidate(0, 0, 0, 50);
	EXPECT_TRUE(window.paintInvalidated());
	EXPECT_FALSE(window.paintInvalidated());
	ASSERT_EQ(1u, recorder.events.size());
	EXPECT_EQ((std::map<std::string, double>{{"x", 10}, {"y", 8}, {"width", 40}, {"height", 17}}), recorder.events[0].params);

	window.destroyByHost();
	window.destroyByHost();
	EXPECT_EQ(1, recorder.count("close-window"));
}
