#include "Platform/CX11Clipboard.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <thread>
#include <poll.h>
#include <unistd.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11EventWait.h"
#include "support/ThreadTest.h"

namespace ZEM_UNITY_ID {
namespace {

namespace {

const std::string kText = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8E\xB5";

// The product waits 300 ms for a server that is answering other clients too; a loaded test
// machine may take far longer, and a test that waits longer only waits when it fails.
constexpr int kTestTimeoutMs = 10000;

using zem_test::waitForEvent;

} // namespace

// Two connections stand for two applications on one X server. Each test has a selection of
// its own, so parallel test runs do not take it from each other.
class CX11Clipboard : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const char* display = std::getenv("DISPLAY");
		if (display == nullptr || *display == 0)
			GTEST_SKIP() << "DISPLAY is not set";
		mSelection = std::string("ZEM_TEST_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_"
			+ std::to_string(getpid());
		mFirst = std::make_unique<zem::CX11Clipboard>(nullptr, kTestTimeoutMs, mSelection.c_str());
		mSecond = std::make_unique<zem::CX11Clipboard>(nullptr, kTestTimeoutMs, mSelection.c_str());
		if (!mFirst->isConnected() || !mSecond->isConnected())
			GTEST_SKIP() << "cannot open display " << display;
	}
	// Asks the owner for one target the way any other client would; empty on refusal.
	std::string requestAsForeignClient(const char* targetName, Atom* typeOut);

	std::string mSelection;
	std::unique_ptr<zem::CX11Clipboard> mFirst;
	std::unique_ptr<zem::CX11Clipboard> mSecond;
};

std::string CX11Clipboard::requestAsForeignClient(const char* targetName, Atom* typeOut)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return "<no display>";
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	Atom clipboard = XInternAtom(display, mSelection.c_str(), False);
	Atom target = XInternAtom(display, targetName, False);
	Atom property = XInternAtom(display, "TEST_PROPERTY", False);
	XConvertSelection(display, clipboard, target, property, window, CurrentTime);
	std::string result = "<timeout>";
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestTimeoutMs);
	XEvent event;
	while (waitForEvent(display, window, SelectionNotify, event, deadline))
	{
		result.clear();
		if (event.xselection.property == None)
			break;
		Atom type;
		int format;
		unsigned long count, remaining;
		unsigned char* data = nullptr;
		XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
			&count, &remaining, &data);
		*typeOut = type;
		result.assign(reinterpret_cast<char*>(data), format == 8 ? count : 0);
		XFree(data);
		break;
	}
	XDestroyWindow(display, window);
	XCloseDisplay(display);
	return result;
}

ZEM_THREAD_TEST_F(CX11Clipboard, ConcurrentOwnersRoundTripThroughTheServer)
{
	ASSERT_TRUE(mFirst->setText(kText, kTestTimeoutMs));
	std::string read;
	ASSERT_TRUE(mSecond->getText(read, kTestTimeoutMs));
	EXPECT_EQ(read, kText);

	// Taking the selection over tells the old owner, which then asks the new one.
	ASSERT_TRUE(mSecond->setText("second \xC3\xA9", kTestTimeoutMs));
	ASSERT_TRUE(mFirst->getText(read, kTestTimeoutMs));
	EXPECT_EQ(read, "second \xC3\xA9");
}

TEST_F(CX11Clipboard, ServesUtf8AndLatin1Targets)
{
	ASSERT_TRUE(mFirst->setText("A\xC3\xA9\xE2\x82\xAC", kTestTimeoutMs));
	Atom type = None;
	EXPECT_EQ(requestAsForeignClient("UTF8_STRING", &type), "A\xC3\xA9\xE2\x82\xAC");
	EXPECT_EQ(requestAsForeignClient("STRING", &type), "A\xE9?");
	EXPECT_EQ(type, XA_STRING);
	EXPECT_EQ(requestAsForeignClient("image/png", &type), "");
}

// An owner that only speaks Latin-1 STRING: the reader falls back to it and converts.
ZEM_THREAD_TEST_F(CX11Clipboard, ReadsLatin1WhenUtf8IsRefused)
{
	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr);
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	Atom selection = XInternAtom(display, mSelection.c_str(), False);
	XSetSelectionOwner(display, selection, window, CurrentTime);
	ASSERT_EQ(XGetSelectionOwner(display, selection), window);
	std::atomic<bool> done{false};
	std::thread owner([&] {
		while (!done)
		{
			// Wakes now and then to see whether the test is over.
			XEvent event;
			if (!waitForEvent(display, window, SelectionRequest, event,
					std::chrono::steady_clock::now() + std::chrono::milliseconds(50)))
				continue;
			const XSelectionRequestEvent& request = event.xselectionrequest;
			XSelectionEvent reply = {};
			reply.type = SelectionNotify;
			reply.requestor = request.requestor;
			reply.selection = request.selection;
			reply.target = request.target;
			reply.time = request.time;
			if (request.target == XA_STRING)
			{
				const unsigned char latin1[] = {'c', 'a', 'f', 0xE9};
				XChangeProperty(display, request.requestor, request.property, XA_STRING, 8, PropModeReplace, latin1, 4);
				reply.property = request.property;
			}
			XEvent sent;
			sent.xselection = reply;
			XSendEvent(display, request.requestor, False, NoEventMask, &sent);
			XFlush(display);
		}
	});
	std::string read;
	EXPECT_TRUE(mFirst->getText(read, kTestTimeoutMs));
	EXPECT_EQ(read, "caf\xC3\xA9");
	done = true;
	owner.join();
	XDestroyWindow(display, window);
	XCloseDisplay(display);
}

} // namespace
} // namespace ZEM_UNITY_ID
