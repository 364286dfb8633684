// The group names of the global settings window under a real X server, typed through XTest
// into the editor over the running instance: each box writes its group's name as one undo
// step, Escape leaves the old name, and build/test-output/readout-alt.png shows the row.
#include "UI/Controls/CReadOutAlt.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CApplication.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "Platform/CNativeWindow.h"
#include "UI/CSectorMap.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/PngWriter.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"
#include "support/X11WindowPicture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor over the real instance, embedded into a "host" window at (100, 100) of a
// private X server, with the global settings window opened from the main window; the main
// loop runs the editor's timers as a host's run loop would.
class CReadOutAltEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { staticInit(); }
	static void TearDownTestSuite() { staticShutdown(); }

	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem_test::keepPreferencesIn(tmp);
		display = std::make_unique<zem_test::CDisplayVariable>(server.display());
		driver = XOpenDisplay(server.display().c_str());
		ASSERT_NE(driver, nullptr);
		loop = CMainLoop::main();
		ASSERT_NE(loop, nullptr);
		keptTimers = CMainTimers::attached();
		timersAttached = true;
		ASSERT_EQ("", zem_test::takeText(CMainTimers::attach(loop)));
		host = XCreateSimpleWindow(driver, DefaultRootWindow(driver), 100, 100, 598, 476, 0, 0, 0);
		XMapWindow(driver, host);
		XSync(driver, False);
		instanceRoot = instance.getInstanceRoot();
		ASSERT_EQ("", zem_test::takeText(theApplication->initRootObject(root, CString())));
		ASSERT_EQ("", zem_test::takeText(root->setAttrPtr(CString("ParentWindow"), reinterpret_cast<void*>(host), true)));
		ASSERT_EQ("", zem_test::takeText(root->setAttrPtr(CString("BaseConnectorRootPtr"), &instanceRoot, true)));
		ASSERT_EQ("", zem_test::takeText(root->loadXMLData(CString("UserInterface.xml"), true)));
		main = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		ASSERT_NE(main, nullptr);
		ASSERT_TRUE(pumpUntil([&] { return main->isCreated && main->paintCount >= 2; }));
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
		if (driver != nullptr)
			XCloseDisplay(driver);
		if (timersAttached)
			CErrorChain::logAndRelease(CMainTimers::attach(keptTimers));
	}

	bool pumpUntil(const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return done();
	}
	// The settings window, opened as the settings window's button opens it.
	CWindowRenderer* openSettings()
	{
		auto* opener = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
		CAttrMap params;
		params.findOrInsertCStr("popup-tag")->value.setFromString(CString("ui:win-global-settings"));
		if (const std::string failed = zem_test::takeText(opener->runEvent(CString("popup-toggle"), params)); !failed.empty())
		{
			ADD_FAILURE() << failed;
			return nullptr;
		}
		CWindowRenderer* window = nullptr;
		pumpUntil([&] {
			window = nullptr;
			for (int i = 0; i < opener->getChildCount() && window == nullptr; ++i)
				if (auto* child = dynamic_cast<CView*>(opener->getChild(i)); child != nullptr && child->findObject(CString(".sliders.group-names")) != nullptr)
					window = child->getWindowRenderer();
			return window != nullptr && window->isCreated && window->paintCount >= 2;
		});
		settings = window;
		return window;
	}
	CReadOutAlt* box(int number) const
	{
		const CString path = CString(".sliders.group-names.boxes.frame-") + CString::fromInt(number) + CString(".name-") +
			CString::fromInt(number);
		return settings != nullptr ? dynamic_cast<CReadOutAlt*>(settings->getRootView()->findObject(path)) : nullptr;
	}
	std::pair<int, int> screenPosition(CWindowRenderer* window) const
	{
		int x = 0, y = 0;
		Window child = 0;
		XTranslateCoordinates(driver, window->nativeWindow->windowId(), DefaultRootWindow(driver), 0, 0, &x, &y, &child);
		return {x, y};
	}
	// A click a few pixels into the box's text area.
	void click(CView* v)
	{
		const auto [x, y] = screenPosition(v->getWindowRenderer());
		const CAreaRect& r = v->viewArea()->totalRect();
		XTestFakeMotionEvent(driver, -1, x + static_cast<int>(r.x + 6), y + static_cast<int>(r.y + r.height / 2), 0);
		XFlush(driver);
		loop->pump(50'000'000);
		for (const bool down : {true, false})
		{
			XTestFakeButtonEvent(driver, 1, down ? True : False, 0);
			XFlush(driver);
			loop->pump(20'000'000);
		}
	}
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
	void type(const std::string& text)
	{
		for (const char c : text)
			press(XStringToKeysym(std::string(1, static_cast<char>(std::tolower(c))).c_str()), std::isupper(c) != 0);
	}
	std::string groupName(std::int32_t element) const
	{
		CReadOutAlt* first = box(1);
		CString text;
		if (first != nullptr && first->getUIParam() != nullptr)
			first->getUIParam()->getValueText(element, text);
		return zem_test::text(text);
	}
	// The window's pixels as the server holds them, written for a person to look at.
	bool writePicture(CWindowRenderer* window, const char* file)
	{
		const CNativeWindowFrame frame = window->nativeWindow->frame();
		return zem_test::writeWindowPicture(driver, window->nativeWindow->windowId(), frame.width, frame.height, file);
	}

	zem_test::CPrivateXServer server{"1440x900x24"};
	zem_test::CHostRecordingInstance instance;
	zem_test::TempFolder tmp;
	std::unique_ptr<zem_test::CDisplayVariable> display;
	Display* driver = nullptr;
	Window host = 0;
	CMainLoop* loop = nullptr;
	CTimerScheduler* keptTimers = nullptr;
	bool timersAttached = false;
	CObject* instanceRoot = nullptr;
	CObject* root = nullptr;
	CWindowRenderer* main = nullptr;
	CWindowRenderer* settings = nullptr;
};

TEST_F(CReadOutAltEditor, GroupNamesAreTypedIntoTheSettingsWindowOneUndoStepPerBox)
{
	ASSERT_NE(nullptr, openSettings());
	for (int number = 1; number <= 4; ++number)
		ASSERT_NE(nullptr, box(number)) << number;
	EXPECT_EQ("1", zem_test::text(box(1)->getEditText()));
	EXPECT_EQ("4", zem_test::text(box(4)->getEditText()));
	const int steps = instance.undoSteps();

	click(box(1));
	ASSERT_TRUE(pumpUntil([&] { return box(1)->focused; }));
	EXPECT_TRUE(box(1)->hasSelection()) << "the click selects the whole name";
	type("Drums");
	press(XK_Tab);
	ASSERT_TRUE(pumpUntil([&] { return box(2)->focused; }));
	type("Bass");
	press(XK_Return);
	ASSERT_TRUE(pumpUntil([&] { return !box(2)->focused && groupName(1) == "Bass"; })) << groupName(1);
	EXPECT_EQ("Drums", groupName(0));
	EXPECT_EQ("Drums", zem_test::text(box(1)->getEditText()));
	EXPECT_EQ(steps + 2, instance.undoSteps()) << "one undo step per box";
	auto* client = dynamic_cast<CAudioInterfaceClient*>(root->findObject(CString("ui.interface-client")));
	ASSERT_NE(nullptr, client);
	EXPECT_TRUE(pumpUntil([&] { return client->getGroupName(0).equals("Drums"); })) << zem_test::text(client->getGroupName(0));

	// Escape after typing: the old name stays and nothing is written.
	click(box(3));
	ASSERT_TRUE(pumpUntil([&] { return box(3)->focused; }));
	type("Keys");
	ASSERT_TRUE(pumpUntil([&] { return zem_test::text(box(3)->getEditText()) == "Keys"; }));
	press(XK_Escape);
	ASSERT_TRUE(pumpUntil([&] { return !box(3)->focused; }));
	EXPECT_EQ("3", zem_test::text(box(3)->getEditText()));
	EXPECT_EQ("3", groupName(2));
	EXPECT_EQ(steps + 2, instance.undoSteps());

	// The picture: the first box focused with its name selected, the second with the caret
	// after "Ba", the fourth given a name too long for it and no focus (cut, with dots).
	box(4)->getUIParam()->setValueFromText(3, CString("Background Vocal"));
	for (CReadOutAlt* shown : {box(1), box(2)})
		shown->focused = true;
	box(1)->setCaret(5, 0, 5, false);
	box(2)->setCaret(2, -1, -1, false);
	for (int number = 1; number <= 4; ++number)
		box(number)->invalidate();
	const int painted = settings->paintCount;
	ASSERT_TRUE(pumpUntil([&] {
		return settings->paintCount > painted && settings->sectorMap->dirtySectors.isEmpty() && box(2)->caretVisible;
	}));
	EXPECT_GT(box(4)->overflowLimit, 0.0) << "the long name is cut";
	EXPECT_TRUE(writePicture(settings, "readout-alt.png"));
	for (CReadOutAlt* shown : {box(1), box(2)})
		shown->focused = false;
}

} // namespace
} // namespace ZEM_UNITY_ID
