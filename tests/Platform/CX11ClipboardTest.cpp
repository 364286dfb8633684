#include "Platform/CX11Clipboard.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <unistd.h>


namespace {

const std::string kText = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8E\xB5";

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
		mFirst = std::make_unique<zem::CX11Clipboard>(nullptr, 2000, mSelection.c_str());
		mSecond = std::make_unique<zem::CX11Clipboard>(nullptr, 2000, mSelection.c_str());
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
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	while (std::chrono::steady_clock::now() < deadline)
	{
		XEvent event;
		if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
			continue;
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

TEST_F(CX11Clipboard, RoundTripThroughTheServer)
{
	ASSERT_TRUE(mFirst->setText(kText));
	std::string read;
	ASSERT_TRUE(mSecond->getText(read));
	EXPECT_EQ(read, kText);

	// Taking the selection over tells the old owner, which then asks the new one.
	ASSERT_TRUE(mSecond->setText("second \xC3\xA9"));
	ASSERT_TRUE(mFirst->getText(read));
	EXPECT_EQ(read, "second \xC3\xA9");
}

TEST_F(CX11Clipboard, ServesUtf8AndLatin1Targets)
{
	ASSERT_TRUE(mFirst->setText("A\xC3\xA9\xE2\x82\xAC"));
	Atom type = None;
	EXPECT_EQ(requestAsForeignClient("UTF8_STRING", &type), "A\xC3\xA9\xE2\x82\xAC");
	EXPECT_EQ(requestAsForeignClient("STRING", &type), "A\xE9?");
	EXPECT_EQ(type, XA_STRING);
	EXPECT_EQ(requestAsForeignClient("image/png", &type), "");
}
