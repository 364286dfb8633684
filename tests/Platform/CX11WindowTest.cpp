/*
 * Tests the X11 and headless native windows: embedding, key focus, closing, merged painting,
 * window manager hints, clicks outside and file drops. The X11 tests play the host, or another
 * program, on a second connection to a private server, then let the window's connection process
 * its events and read what reached the recorder set as its sink. Where order matters, the host's
 * connection is synced first and the window's second, so that the events are queued before
 * processPending handles them. All X11 windows here share one connection, which goes with the last
 * of them.
 */
#include "Core/CErrorChain.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CNativeHostFrame.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11Window.h"
#include "support/NativeEventRecorder.h"
#include "support/PrivateXServer.h"
#include "support/WindowManagerOnX.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11EventWait.h"
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>

#include <poll.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// The host's side: a connection of its own and a top-level window to embed into.
struct CFakeHost
{
	explicit CFakeHost(const std::string& name)
	{
		// On failure parent stays 0 and display null, which the fixture checks before any test
		// uses them.
		display = XOpenDisplay(name.c_str());
		if (display == nullptr)
			return;
		parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 800, 500, 0, 0, 0);
		XMapWindow(display, parent);
		// The parent must exist on the server before a window on another connection names it.
		XSync(display, False);
	}
	~CFakeHost()
	{
		if (display != nullptr)
			XCloseDisplay(display);
	}
	// Asks the server, so it also lists windows that other connections created.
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

	// Created before SetUp runs, as the host needs its display name, and declared first so that it
	// outlives the host's connection.
	std::unique_ptr<zem_test::CPrivateXServer> server = std::make_unique<zem_test::CPrivateXServer>();
	std::unique_ptr<CFakeHost> host;
	zem_test::CNativeEventRecorder recorder;
};

} // namespace

TEST_F(CX11EmbeddedWindow, IsAChildOfTheHostWindowOfTheRightSize)
{
	zem::CX11Window window;
	// A null result means success; otherwise open hands back an error chain, which the caller
	// releases.
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 598, 296}));
	ASSERT_EQ(std::vector<Window>{window.windowId()}, host->children());
	XWindowAttributes attributes;
	ASSERT_NE(0, XGetWindowAttributes(host->display, window.windowId(), &attributes));
	EXPECT_EQ(598, attributes.width);
	EXPECT_EQ(296, attributes.height);
	// A window is viewable only if its ancestors are mapped too, which is why the fake host maps
	// its parent window.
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
	// Xlib returns 32-bit property items as an array of long, whatever the size of long, so the
	// data must be read as long and not as a 32-bit type.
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

// The window holds the server's key focus only while it has the keys: released, it gives the
// focus back to the window that had it, to the host's top-level window when that one is gone,
// and leaves it alone when the user gave it to another window meanwhile.
TEST_F(CX11EmbeddedWindow, TheKeyFocusGoesBackWhereItCameFrom)
{
	Display* d = host->display;
	const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 50, 50, 0, 0, 0);
	XMapWindow(d, other);
	XSync(d, False);
	// Reads the focus over the host's connection, so it shows what the server holds and not what
	// the window believes.
	const auto focus = [&] {
		Window w = 0;
		int revert = 0;
		XGetInputFocus(d, &w, &revert);
		return w;
	};
	// The server refuses the focus to a window that is not viewable, which is why the other window
	// was mapped first.
	const auto focusOn = [&](Window w) {
		XSetInputFocus(d, w, RevertToParent, CurrentTime);
		XSync(d, False);
	};
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
	XSync(window.connection()->display(), False);

	focusOn(other);
	window.takeKeyFocus();
	EXPECT_EQ(window.windowId(), focus());
	// If this second take recorded the current focus, the window would remember itself and could
	// no longer give the focus back to the other window.
	window.takeKeyFocus();
	window.releaseKeyFocus();
	EXPECT_EQ(other, focus()) << "back to the window that had it, also after a second take";

	window.takeKeyFocus();
	XDestroyWindow(d, other);
	XSync(d, False);
	// Releasing acts only while the window holds the focus, so the test makes sure of that after
	// destroying the window it was taken from.
	focusOn(window.windowId());
	window.releaseKeyFocus();
	EXPECT_EQ(host->parent, focus()) << "the window that had it is gone: the host's top-level window";

	// The focus to give back is now PointerRoot, which differs from the host's window. A release
	// that ignored the user's move would therefore show.
	focusOn(PointerRoot);
	window.takeKeyFocus();
	focusOn(host->parent);
	window.releaseKeyFocus();
	EXPECT_EQ(host->parent, focus()) << "a focus the user moved stays where it is";
	window.releaseKeyFocus();
	EXPECT_EQ(host->parent, focus());
}

TEST_F(CX11EmbeddedWindow, AParentThatIsNoWindowIsRefused)
{
	zem::CX11Window window;
	zem::CErrorChain* error = window.open(server->display().c_str(), 0x1234567, {0, 0, 10, 10});
	ASSERT_NE(nullptr, error);
	// The chain belongs to the caller. A refused open must also let go of the connection it
	// acquired, so current() is null again below.
	zem::CErrorChain::release(error);
	EXPECT_FALSE(window.isOpen());
	EXPECT_EQ(nullptr, zem::CX11Display::current());
}

TEST_F(CX11EmbeddedWindow, TheHostDestroyingItsWindowClosesOursOnce)
{
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
	window.setSink(&recorder);
	// The server destroys child windows along with their parent. Our window learns of it only from
	// an event on its own connection, so the test has to pump that one.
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
	// The window still closes when the host destroys it, but the sink is no longer told. With no
	// event to wait for, the pump below watches isOpen instead.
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
	// The host's connection is closed while the server still runs: Xlib ends the process by
	// default when it meets a broken connection, and closing one talks to the server.
	host.reset();
	server.reset(); // the server is gone
	ASSERT_TRUE(zem_test::pumpUntil(*connection, [&] { return recorder.count("close-window") > 0; }));
	EXPECT_TRUE(connection->isLost());
	// Another pass over a lost connection must return quietly and not report the close a second
	// time.
	connection->processPending();
	EXPECT_EQ(1, recorder.count("close-window"));
	// Drawing requests on the dead connection are dropped.
	window.invalidate(0, 0, 10, 10);
}

TEST_F(CX11EmbeddedWindow, TheMainLoopReadsTheConnectionEvenWhenItsDescriptorIsSilent)
{
	zem::CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	// Set before the window opens, so that the new connection finds a loop to register its
	// descriptor with. It is cleared at the end, before the local loop is destroyed.
	zem::CMainLoop::setMain(&loop);
	{
		zem::CX11Window window;
		// Opening waits for the server: the first exposure is read into Xlib's queue then, and
		// the descriptor has nothing more to say.
		ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 100, 100}));
		window.setSink(&recorder);
		EXPECT_EQ(1, loop.watchCount());
		EXPECT_EQ(window.connection()->descriptor(), loop.watchedDescriptor(0));
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// Only the loop drives the connection here. The paint can therefore arrive only if the
		// loop looks into Xlib's queue without waiting for the descriptor.
		while (recorder.count("paint") < 1 && std::chrono::steady_clock::now() < deadline)
			loop.pump(50'000'000);
		ASSERT_EQ(1, recorder.count("paint"));
		EXPECT_EQ((std::map<std::string, double>{{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}),
			recorder.events.back().params);
	}
	// The connection went with its last window, and its watch with it.
	EXPECT_EQ(0, loop.watchCount());
	zem::CMainLoop::setMain(nullptr);
}

// A window of ours whose first exposure is painted and forgotten.
static void openAndSettle(zem::CX11Window& window, const std::string& display, unsigned long parent,
	zem_test::CNativeEventRecorder& recorder)
{
	// A fatal assertion only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
	// stop the test as well.
	ASSERT_EQ(nullptr, window.open(display.c_str(), parent, {0, 0, 100, 100}));
	window.setSink(&recorder);
	ASSERT_TRUE(zem_test::pumpUntil(*window.connection(), [&] { return recorder.count("paint") > 0; }));
	// Later checks count from zero, without the first exposure.
	recorder.events.clear();
}

TEST_F(CX11EmbeddedWindow, ExposuresAndRedrawRequestsOfOnePassMergeIntoOnePaint)
{
	zem::CX11Window window;
	ASSERT_NO_FATAL_FAILURE(openAndSettle(window, server->display(), host->parent, recorder));
	// Another client exposes a part; the exposure is in our queue before we ask for our own.
	XClearArea(host->display, window.windowId(), 40, 30, 10, 20, True);
	// The first sync makes the server handle the clear and send the exposure; the second reads
	// that exposure into the window's queue. With either one missing, the pass below might see
	// only the window's own requests.
	XSync(host->display, False);
	XSync(window.connection()->display(), False);
	window.invalidate(5, 6, 10, 10);
	window.invalidate(20, 60, 4, 4);
	window.invalidate(0, 0, 0, 50); // empty: nothing
	window.connection()->processPending();
	ASSERT_EQ(1u, recorder.events.size());
	// The bounds of all three areas: x runs from 5 (first request) to 50 (exposure, 40 + 10),
	// giving 45; y runs from 6 to 64 (second request, 60 + 4), giving 58. The empty request would
	// have pulled x and y to 0.
	EXPECT_EQ((zem_test::CNativeEvent{"paint", {{"x", 5}, {"y", 6}, {"width", 45}, {"height", 58}}}), recorder.events[0]);
	// The first pass used up the pending area, so a second one has nothing to paint.
	window.connection()->processPending();
	EXPECT_EQ(1u, recorder.events.size());
}

TEST_F(CX11EmbeddedWindow, RedrawRequestsPaintOnceOnTheMainLoop)
{
	zem::CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	zem::CMainLoop::setMain(&loop);
	{
		// The inner scope ends the window while the loop still exists, leaving its last paint
		// request in the queue.
		zem::CX11Window window;
		ASSERT_NO_FATAL_FAILURE(openAndSettle(window, server->display(), host->parent, recorder));
		window.invalidate(10, 10, 5, 5);
		window.invalidate(30, 12, 5, 5);
		// The second request only widens the pending area; it does not queue another paint.
		EXPECT_EQ(1, loop.queuedCount());
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (recorder.events.empty() && std::chrono::steady_clock::now() < deadline)
			loop.pump(50'000'000);
		ASSERT_EQ(1u, recorder.events.size());
		// Spans 10 to 35 across and 10 to 17 down, hence 25 by 7.
		EXPECT_EQ((zem_test::CNativeEvent{"paint", {{"x", 10}, {"y", 10}, {"width", 25}, {"height", 7}}}), recorder.events[0]);
		// A request whose paint is still queued when the window goes is dropped with it.
		window.invalidate(0, 0, 1, 1);
	}
	// Runs whatever is still queued after the window is gone: the paint of the last request must
	// neither reach the recorder nor touch the destroyed window.
	loop.pump(0);
	EXPECT_EQ(1u, recorder.events.size());
	zem::CMainLoop::setMain(nullptr);
}

TEST_F(CX11EmbeddedWindow, AnUnmappedWindowIsNeverPainted)
{
	zem::CX11Window window;
	ASSERT_NO_FATAL_FAILURE(openAndSettle(window, server->display(), host->parent, recorder));
	EXPECT_TRUE(window.isMapped());
	// Our round trip after the host's reads every event the host's request caused.
	XUnmapWindow(host->display, window.windowId());
	XSync(host->display, False);
	XSync(window.connection()->display(), False);
	window.connection()->processPending();
	EXPECT_FALSE(window.isMapped());
	// Requested while unmapped: the area is kept, but neither a pass over the connection nor a
	// direct paintPending may paint it.
	window.invalidate(10, 10, 20, 20);
	window.connection()->processPending();
	window.paintPending();
	EXPECT_EQ(0, recorder.count("paint"));

	// Mapped again, the request kept meanwhile paints with the server's exposure.
	XMapWindow(host->display, window.windowId());
	XSync(host->display, False);
	XSync(window.connection()->display(), False);
	window.connection()->processPending();
	EXPECT_TRUE(window.isMapped());
	// The kept 20 by 20 area lies inside the server's exposure of the full 100 by 100, so both
	// merge into a single paint of the whole window.
	ASSERT_EQ(1u, recorder.events.size());
	EXPECT_EQ((zem_test::CNativeEvent{"paint", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}}), recorder.events[0]);
}

TEST(CHeadlessWindow, InvalidatedAreasPaintOnceAsTheirBounds)
{
	zem::CHeadlessWindow window({0, 0, 300, 200}, 0x400001);
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	EXPECT_EQ(300, window.presentView()->screen.width);
	// Unlike an X11 window, a headless one gets no first exposure, so nothing is pending until
	// something is invalidated.
	EXPECT_FALSE(window.paintInvalidated());
	window.invalidate(10, 20, 5, 5);
	window.invalidate(40, 8, 10, 2);
	window.invalidate(0, 0, 0, 50);
	EXPECT_TRUE(window.paintInvalidated());
	EXPECT_FALSE(window.paintInvalidated());
	ASSERT_EQ(1u, recorder.events.size());
	// Across from 10 to 50 and down from 8 to 25, hence 40 by 17. The area of zero width is
	// ignored, or x and y would be 0.
	EXPECT_EQ((std::map<std::string, double>{{"x", 10}, {"y", 8}, {"width", 40}, {"height", 17}}), recorder.events[0].params);

	window.destroyByHost();
	window.destroyByHost();
	EXPECT_EQ(1, recorder.count("close-window"));
}

TEST(CNativeWindow, RemovingTheHostViewClosesItsEmbeddedWindowsOnce)
{
	constexpr unsigned long kHostWindow = 0x400001;
	zem::CHeadlessWindow embedded({0, 0, 100, 100}, kHostWindow);
	zem::CHeadlessWindow closedByItsRenderer({0, 0, 100, 100}, kHostWindow);
	zem::CHeadlessWindow elsewhere({0, 0, 100, 100}, 0x400002);
	zem::CHeadlessWindow freeStanding({0, 0, 100, 100});
	zem_test::CNativeEventRecorder events[4];
	zem::CHeadlessWindow* windows[] = {&embedded, &closedByItsRenderer, &elsewhere, &freeStanding};
	for (int i = 0; i < 4; ++i)
		windows[i]->setSink(&events[i]);
	closedByItsRenderer.setDontNeedDestroyWindow();

	// Called twice to show that a closed window is not told again. Only the first window hears it:
	// the second had its notice switched off, and the other two are not in this host window.
	zem::CNativeWindow::closeEmbeddedIn(kHostWindow);
	zem::CNativeWindow::closeEmbeddedIn(kHostWindow);
	// Free-standing windows have 0 as their parent, so a plain comparison would close them all
	// here.
	zem::CNativeWindow::closeEmbeddedIn(0);
	EXPECT_EQ(1, events[0].count("close-window"));
	EXPECT_EQ(0, events[1].count("close-window"));
	EXPECT_EQ(0, events[2].count("close-window"));
	EXPECT_EQ(0, events[3].count("close-window"));
}

namespace {

// Reads a window's property of 32-bit items, as the window manager would.
std::vector<long> longProperty(Display* display, Window window, const char* name)
{
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	// Stays empty when the property does not exist or has another item size. The cases without
	// window states below rely on that.
	std::vector<long> values;
	if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 16, False, AnyPropertyType, &type,
			&format, &count, &after, &data) == Success && data != nullptr && format == 32)
		values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
	// Xlib allocates the data even when its format is not the wanted one, so it is freed apart
	// from the check above.
	if (data != nullptr)
		XFree(data);
	return values;
}

} // namespace

TEST_F(CX11EmbeddedWindow, FreeStandingWindowsTellTheWindowManagerWhatTheyAre)
{
	zem::CX11Window editor;
	ASSERT_EQ(nullptr, editor.open(server->display().c_str(), host->parent, {0, 0, 598, 296}));
	Display* display = host->display;
	const auto atom = [&](const char* name) { return static_cast<long>(XInternAtom(display, name, False)); };
	// The first flag of a role makes a popup, the second a utility window, the third adds the
	// modal and above states, and the fourth makes a dialog. A popup bypasses the window manager
	// through override redirect. A dialog takes the key input only when the third flag is set too.
	const struct
	{
		zem::CNativeWindowRole role;
		bool isOverrideRedirect;
		const char* type;
		bool takesInput;
		bool isTransient;
		std::vector<long> states;
	} cases[] = {
		{{true, false, false}, true, "_NET_WM_WINDOW_TYPE_POPUP_MENU", false, true, {}},
		{{false, true, false}, false, "_NET_WM_WINDOW_TYPE_UTILITY", true, true, {}},
		{{false, true, true}, false, "_NET_WM_WINDOW_TYPE_UTILITY", true, true, {atom("_NET_WM_STATE_MODAL"), atom("_NET_WM_STATE_ABOVE")}},
		{{false, false, false}, false, "_NET_WM_WINDOW_TYPE_NORMAL", true, false, {}},
		{{false, false, false, true}, false, "_NET_WM_WINDOW_TYPE_DIALOG", false, true, {}},
		{{false, false, true, true}, false, "_NET_WM_WINDOW_TYPE_DIALOG", true, true, {atom("_NET_WM_STATE_MODAL"), atom("_NET_WM_STATE_ABOVE")}},
	};
	for (const auto& item : cases)
	{
		zem::CX11Window window;
		// Parent 0 makes the window free-standing; the editor is passed only as its owner.
		ASSERT_EQ(nullptr, window.open(server->display().c_str(), 0, {300, 200, 120, 80}, item.role, editor.windowId()));
		// The windows share one connection, so syncing the editor's also sends everything the new
		// window has requested.
		XSync(editor.connection()->display(), False);
		const Window id = window.windowId();
		XWindowAttributes attributes;
		ASSERT_NE(0, XGetWindowAttributes(display, id, &attributes));
		EXPECT_EQ(item.isOverrideRedirect, attributes.override_redirect != 0) << item.type;
		// No window manager runs on this server, so the window sits exactly where it was asked to
		// be.
		EXPECT_EQ((std::vector<long>{300, 200, 120, 80}),
			(std::vector<long>{attributes.x, attributes.y, attributes.width, attributes.height}));
		EXPECT_EQ(std::vector<long>{atom(item.type)}, longProperty(display, id, "_NET_WM_WINDOW_TYPE")) << item.type;
		EXPECT_EQ(item.states, longProperty(display, id, "_NET_WM_STATE")) << item.type;
		XWMHints* hints = XGetWMHints(display, id);
		ASSERT_NE(nullptr, hints);
		EXPECT_EQ(item.takesInput, hints->input != 0) << item.type;
		XFree(hints);
		// Kept with the host's top-level window, which holds the editor.
		Window owner = 0;
		const bool isTransient = XGetTransientForHint(display, id, &owner) != 0;
		EXPECT_EQ(item.isTransient, isTransient) << item.type;
		if (isTransient)
		{
			// The owner given to open is the editor, a child window that no window manager
			// handles, so the hint has to name its top-level window instead.
			EXPECT_EQ(host->parent, owner);
		}
		// Not embedded, so not closed with the host's view.
		EXPECT_EQ(0u, window.parentWindow());
	}
}

// Under a window manager the host's top-level window sits in the manager's frame: the editor's
// own windows are kept with the host's window, which the manager knows, not with the frame.
TEST_F(CX11EmbeddedWindow, UnderAWindowManagerWindowsAreKeptWithTheHostsManagedWindow)
{
	// Started before the top-level window is mapped, so that the manager takes it in. The test
	// makes a window of its own because the fixture's was mapped earlier.
	zem_test::CWindowManagerOnX manager(server->display());
	if (!manager.isRunning())
		GTEST_SKIP() << "no window manager (openbox)";
	Display* display = host->display;
	const Window top = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 700, 500, 0, 0, 0);
	XMapWindow(display, top);
	XSync(display, False);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Taken in and shown by the manager (it marks the window's state as it shows it).
	const auto isShown = [&] {
		XWindowAttributes attributes{};
		return manager.manages(top) && XGetWindowAttributes(display, top, &attributes) != 0 && attributes.map_state == IsViewable;
	};
	// The manager is another process that reacts in its own time, so a sync with the server proves
	// nothing here; the state is checked every 20 milliseconds.
	while (!isShown() && std::chrono::steady_clock::now() < deadline)
		poll(nullptr, 0, 20);
	ASSERT_TRUE(isShown());
	zem::CX11Window editor;
	ASSERT_EQ(nullptr, editor.open(server->display().c_str(), top, {0, 0, 598, 296}));
	const zem::CNativeWindowRole roles[] = {{true, false, false}, {false, true, false}, {false, false, true, true}};
	for (const zem::CNativeWindowRole& role : roles)
	{
		zem::CX11Window window;
		ASSERT_EQ(nullptr, window.open(server->display().c_str(), 0, {300, 200, 120, 80}, role, editor.windowId()));
		XSync(editor.connection()->display(), False);
		Window owner = 0;
		ASSERT_NE(0, XGetTransientForHint(display, window.windowId(), &owner));
		// The manager's frame now stands between this window and the root, so taking the outermost
		// ancestor would give the frame and fail here.
		EXPECT_EQ(top, owner) << "popup " << role.isPopup << ", helper " << role.isHelper << ", dialog " << role.isDialog;
	}
}

// Two editors of one process share the connection: the windows an editor opens (a dialog, a
// popup opened from the dialog) belong to its main window's family, and a press in one family's
// window is a click outside for every other family, never for its own. A wheel step is none.
TEST_F(CX11EmbeddedWindow, APressInOneEditorsWindowIsAClickOutsideForTheOtherEditorsWindowsOnly)
{
	const std::string name = server->display();
	// Before the windows: they may still talk to their sinks as they go.
	zem_test::CNativeEventRecorder heard[5];
	zem::CX11Window editorA, editorB, dialogA, popupA, popupB;
	ASSERT_EQ(nullptr, editorA.open(name.c_str(), host->parent, {0, 0, 300, 200}));
	ASSERT_EQ(nullptr, editorB.open(name.c_str(), host->parent, {400, 0, 300, 200}));
	ASSERT_EQ(nullptr, dialogA.open(name.c_str(), 0, {100, 600, 150, 100}, {false, false, false, true}, editorA.windowId()));
	// Opened from the dialog and not from the editor: the family must pass through the dialog and
	// still be that of editor A.
	ASSERT_EQ(nullptr, popupA.open(name.c_str(), 0, {300, 600, 150, 100}, {true, false, false}, dialogA.windowId()));
	ASSERT_EQ(nullptr, popupB.open(name.c_str(), 0, {500, 600, 150, 100}, {true, false, false}, editorB.windowId()));
	EXPECT_EQ(editorA.windowId(), editorA.family());
	EXPECT_EQ(editorA.windowId(), dialogA.family());
	EXPECT_EQ(editorA.windowId(), popupA.family());
	EXPECT_EQ(editorB.windowId(), editorB.family());
	EXPECT_EQ(editorB.windowId(), popupB.family());

	struct CWindow
	{
		const char* name;
		zem::CX11Window* window;
		// Editor B starts at 400 inside the host, which is at 10, so its point 50 from the left
		// edge is 10 + 450 = 460 on the screen. The dialog and popups start at y 600, below the
		// host's window, so no window covers another's point.
		int x, y; // a point of it on the screen (the host's window lies at 10, 10)
		zem_test::CNativeEventRecorder& heard;
	} windows[] = {{"editor A", &editorA, 10 + 50, 10 + 50, heard[0]}, {"A's dialog", &dialogA, 150, 650, heard[1]},
		{"A's popup", &popupA, 350, 650, heard[2]}, {"editor B", &editorB, 10 + 450, 10 + 50, heard[3]},
		{"B's popup", &popupB, 550, 650, heard[4]}};
	for (CWindow& window : windows)
		window.window->setSink(&window.heard);
	zem::CX11Display& connection = *editorA.connection();
	Display* display = host->display;
	// Clears every recorder first, so the counts belong to this press alone. The release follows
	// at once, as a held button would keep later pointer events tied to the pressed window.
	const auto press = [&](const CWindow& at, unsigned button) {
		for (CWindow& window : windows)
			window.heard.events.clear();
		XTestFakeMotionEvent(display, -1, at.x, at.y, 0);
		XTestFakeButtonEvent(display, button, True, 0);
		XTestFakeButtonEvent(display, button, False, 0);
		XSync(display, False);
	};
	const auto isOther = [](const CWindow& window, const CWindow& pressed) {
		return window.window->family() != pressed.window->family();
	};
	for (const CWindow& pressed : windows)
	{
		press(pressed, 1);
		// Waits for both effects: the pressed window has heard the button and each window of the
		// other family its click outside.
		ASSERT_TRUE(zem_test::pumpUntil(connection, [&] {
			for (const CWindow& window : windows)
				if (isOther(window, pressed) && window.heard.count("deactivate-window") == 0)
					return false;
			return pressed.heard.count("mouse-button") > 0;
		})) << "a press on " << pressed.name;
		// One more pass brings in surplus events, so the exact counts below would also catch a
		// notice sent twice or to the wrong family.
		connection.processPending();
		// For a press on A's dialog, editor B and its popup count 1 each, while editor A, the
		// dialog and A's popup count 0.
		for (const CWindow& window : windows)
			EXPECT_EQ(isOther(window, pressed) ? 1 : 0, window.heard.count("deactivate-window"))
				<< window.name << " after a press on " << pressed.name;
	}
	// A wheel step on editor B: B hears it, nobody is clicked outside.
	press(windows[3], 4);
	ASSERT_TRUE(zem_test::pumpUntil(connection, [&] { return windows[3].heard.count("mouse-wheel") > 0; }));
	connection.processPending();
	for (const CWindow& window : windows)
		EXPECT_EQ(0, window.heard.count("deactivate-window")) << window.name << " after a wheel step";
}

TEST_F(CX11EmbeddedWindow, FilesDroppedByAnotherProgramRaiseDropFiles)
{
	zem::CX11Window window;
	ASSERT_EQ(nullptr, window.open(server->display().c_str(), host->parent, {0, 0, 200, 100}));
	window.setSink(&recorder);
	window.enableFileDrops();
	Display* display = host->display;
	const auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
	ASSERT_EQ(std::vector<long>{5}, longProperty(display, window.windowId(), "XdndAware"));

	// The drag source: a window of another program that owns the drag selection.
	const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
	// The target asks the owner of this selection for the file list, so the source must own it
	// before the drop.
	XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
	// Each drag message carries the source window in its first item, which is where the target
	// sends its replies. With an empty event mask the server delivers the message to the client
	// that created the window.
	const auto sendToTarget = [&](const char* type, long l1, long l2, long l3, long l4) {
		XEvent message{};
		message.xclient.type = ClientMessage;
		message.xclient.window = window.windowId();
		message.xclient.message_type = atom(type);
		message.xclient.format = 32;
		message.xclient.data.l[0] = static_cast<long>(source);
		message.xclient.data.l[1] = l1;
		message.xclient.data.l[2] = l2;
		message.xclient.data.l[3] = l3;
		message.xclient.data.l[4] = l4;
		XSendEvent(display, window.windowId(), False, NoEventMask, &message);
		XFlush(display);
	};
	// Source and target run in the same thread, so neither may block for long: the target handles
	// its messages, then the source waits 50 milliseconds for a reply. Client messages of another
	// type are taken off the queue and dropped.
	const auto awaitReply = [&](const char* type, XEvent& reply) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline)
		{
			window.connection()->processPending();
			if (zem_test::waitForEvent(display, source, ClientMessage, reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))
				&& reply.xclient.message_type == atom(type))
				return true;
		}
		return false;
	};

	const std::string list = "file:///tmp/Kick%20In.wav\r\nfile:///tmp/b.csv\r\n";
	// The top byte holds the protocol version, 5, and the low bit is clear because the offered
	// types fit into the message itself.
	sendToTarget("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
	// The position packs x into the upper 16 bits and y into the lower ones, in screen
	// coordinates.
	sendToTarget("XdndPosition", 0, (120L << 16) | 45, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
	XEvent reply{};
	ASSERT_TRUE(awaitReply("XdndStatus", reply));
	EXPECT_EQ(static_cast<long>(window.windowId()), reply.xclient.data.l[0]);
	// The low bit of the status says whether the target would accept a drop here.
	EXPECT_EQ(1, reply.xclient.data.l[1] & 1);
	EXPECT_EQ(static_cast<long>(atom("XdndActionCopy")), reply.xclient.data.l[4]);

	sendToTarget("XdndDrop", 0, CurrentTime, 0, 0);
	// The target asks for the list; the source hands it over.
	XEvent request{};
	ASSERT_TRUE(zem_test::pumpUntil(*window.connection(), [&] {
		return XCheckTypedWindowEvent(display, source, SelectionRequest, &request) != 0;
	}));
	// The data has to be in the property before the notice goes out, since the target reads it on
	// hearing the notice.
	XChangeProperty(display, request.xselectionrequest.requestor, request.xselectionrequest.property,
		request.xselectionrequest.target, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
		static_cast<int>(list.size()));
	XEvent notify{};
	// The answer repeats the fields of the request, which lets the target match it to what it
	// asked for.
	notify.xselection.type = SelectionNotify;
	notify.xselection.requestor = request.xselectionrequest.requestor;
	notify.xselection.selection = request.xselectionrequest.selection;
	notify.xselection.target = request.xselectionrequest.target;
	notify.xselection.property = request.xselectionrequest.property;
	notify.xselection.time = request.xselectionrequest.time;
	XSendEvent(display, request.xselectionrequest.requestor, False, NoEventMask, &notify);
	XFlush(display);
	ASSERT_TRUE(awaitReply("XdndFinished", reply));
	EXPECT_EQ(1, reply.xclient.data.l[1] & 1);

	ASSERT_EQ(1, recorder.count("drop-files"));
	const zem_test::CNativeEvent& drop = recorder.events.back();
	// The position stays in screen coordinates; inside the window, which lies at 10, 10, it would
	// be 110, 35. The line break after the last entry adds no third file.
	EXPECT_EQ((std::map<std::string, double>{{"count", 2}, {"x", 120}, {"y", 45}}), drop.params);
	// Each entry loses its file scheme and has its percent escapes decoded, so %20 becomes a
	// space.
	EXPECT_EQ((std::map<std::string, std::string>{{"0", "/tmp/Kick In.wav"}, {"1", "/tmp/b.csv"}}), recorder.texts.back());

	// A drag without a file list is refused, and its drop raises nothing.
	sendToTarget("XdndEnter", 5L << 24, static_cast<long>(atom("UTF8_STRING")), 0, 0);
	sendToTarget("XdndPosition", 0, (10L << 16) | 10, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
	ASSERT_TRUE(awaitReply("XdndStatus", reply));
	EXPECT_EQ(0, reply.xclient.data.l[1] & 1);
	sendToTarget("XdndDrop", 0, CurrentTime, 0, 0);
	// A refused drop is still answered, with the low bit clear, so that the source can end the
	// drag.
	ASSERT_TRUE(awaitReply("XdndFinished", reply));
	EXPECT_EQ(0, reply.xclient.data.l[1] & 1);
	EXPECT_EQ(1, recorder.count("drop-files"));
}

TEST(CNativeWindow, EmbeddedWindowsAskTheirHostForNewSizesOnly)
{
	struct CHost : zem::CNativeHostFrame
	{
		void resizeView(int width, int height) override { sizes.emplace_back(width, height); }
		std::vector<std::pair<int, int>> sizes;
	} host;
	constexpr unsigned long kHostWindow = 0x400003;
	// Registered under the window id that the embedded window has as its parent, which is how a
	// size change finds this host.
	zem::CNativeHostFrame::set(kHostWindow, &host);
	zem::CHeadlessWindow embedded({0, 0, 598, 296}, kHostWindow);
	zem::CHeadlessWindow freeStanding({0, 0, 598, 296});
	// Same size, then only a move, then 700 by 400: just the last one reaches the host. The
	// free-standing window changes size as well but has no host to ask.
	embedded.setFrame({0, 0, 598, 296});
	embedded.setFrame({10, 0, 598, 296});
	embedded.setFrame({0, 0, 700, 400});
	freeStanding.setFrame({0, 0, 800, 500});
	EXPECT_EQ((std::vector<std::pair<int, int>>{{700, 400}}), host.sizes);
	// The registry holds a pointer to a local object, so the entry is removed before the test
	// ends. The next call does change the size, from 700 by 400, but finds no host.
	zem::CNativeHostFrame::set(kHostWindow, nullptr);
	embedded.setFrame({0, 0, 598, 296});
	EXPECT_EQ(1u, host.sizes.size());
	EXPECT_EQ(nullptr, zem::CNativeHostFrame::find(kHostWindow));
}

} // namespace
} // namespace ZEM_UNITY_ID
