// The group names of the global settings window under a real X server, typed through XTest
// into the editor over the running instance: each box writes its group's name as one undo
// step, Escape leaves the old name, and build/test-output/readout-alt.png shows the row.
#include "UI/Controls/CReadOutAlt.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Platform/CNativeWindow.h"
#include "UI/CSectorMap.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CFrame.h"
#include "support/EditorOnX.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/PaletteColors.h"
#include "support/X11WindowPicture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor over the real instance in its host window under X (zem_test::CEditorOnX), with
// the global settings window opened from the main window.
class CReadOutAltEditor : public zem_test::CEditorOnX
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instanceRoot = instance.getInstanceRoot();
		openEditor(&instanceRoot);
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
	// A click a few pixels into the box's text area.
	void clickInto(CView* v)
	{
		const auto [x, y] = screenPosition(v->getWindowRenderer());
		const CAreaRect& r = v->viewArea()->totalRect();
		clickAt(x + static_cast<int>(r.x + 6), y + static_cast<int>(r.y + r.height / 2));
	}
	std::string groupName(std::int32_t element) const
	{
		CReadOutAlt* first = box(1);
		CString text;
		if (first != nullptr && first->getUIParam() != nullptr)
			first->getUIParam()->getValueText(element, text);
		return zem_test::text(text);
	}

	zem_test::CHostRecordingInstance instance;
	CObject* instanceRoot = nullptr;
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

	clickInto(box(1));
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
	clickInto(box(3));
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

// With the on-screen keyboard switched on, a click into a box opens the keyboard below it, over
// the settings window's lower part; real clicks on its keys type into the box and OK commits. A
// click outside the settings window then closes it, and the keyboard opened from it, at once.
TEST_F(CReadOutAltEditor, TheOnScreenKeyboardTypesIntoTheBoxThatOpenedIt)
{
	CObject* global = root->findObject(CString("ui.global-settings"));
	ASSERT_NE(nullptr, global);
	ASSERT_EQ("", zem_test::takeText(global->setAttrInt(CString("show-virtual-keyboard"), 1, true)));
	ASSERT_NE(nullptr, openSettings());
	const auto openKeyboard = [&](CReadOutAlt* field) {
		clickInto(field);
		CView* keyboard = nullptr;
		pumpUntil([&] {
			const CString path = settings->getAttrString("last-virtual-keyboard");
			auto* window = path.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(root->findObject(path));
			keyboard = window != nullptr ? window->getRootView() : nullptr;
			return keyboard != nullptr && window->isCreated && window->paintCount >= 2;
		});
		return keyboard;
	};
	CView* keyboard = openKeyboard(box(4));
	ASSERT_NE(nullptr, keyboard);
	EXPECT_TRUE(box(4)->focused) << "opening the keyboard's window keeps the focus";
	const auto key = [&](const char* path) { return dynamic_cast<CView*>(keyboard->findObject(CString(path))); };
	for (const char* path : {".letters.row-1.k-Q", ".letters.row-3.caps", ".letters.row-1.k-E", ".commands.row-3.k-OK"})
		ASSERT_NE(nullptr, key(path)) << path;

	// The window is as wide as its keys, and its top row lies over the settings window.
	const CNativeWindowFrame frame = keyboard->getWindowRenderer()->nativeWindow->frame();
	const CAreaRect& commands = key(".commands.row-3.k-OK")->viewArea()->totalRect();
	EXPECT_GE(frame.width, static_cast<int>(commands.x + commands.width)) << "OK is on the keyboard";
	const auto [settingsX, settingsY] = screenPosition(settings);
	EXPECT_LT(centreOf(key(".letters.row-1.k-Q")).second, settingsY + settings->getWindowRect().height)
		<< "the keys to click lie over the window below";

	click(key(".letters.row-1.k-Q"));
	ASSERT_TRUE(pumpUntil([&] { return zem_test::text(box(4)->getEditText()) == "q"; }))
		<< zem_test::text(box(4)->getEditText()) << ": the first key replaces the selected name";
	click(key(".letters.row-3.caps"));
	ASSERT_TRUE(pumpUntil([&] { return key(".letters.row-3.caps")->getAttrBool("is-active"); }));
	click(key(".letters.row-1.k-E"));
	ASSERT_TRUE(pumpUntil([&] { return zem_test::text(box(4)->getEditText()) == "qE"; })) << zem_test::text(box(4)->getEditText());
	EXPECT_TRUE(box(4)->focused);
	EXPECT_TRUE(settings->isCreated);
	EXPECT_TRUE(writePicture(keyboard->getWindowRenderer(), "virtual-keyboard.png"));
	{
		// The window's background is the panel colour; a key shows its face (the style's button
		// frame) there, not the background, nor the black of an unpainted window.
		const CNativeWindowFrame shownFrame = keyboard->getWindowRenderer()->nativeWindow->frame();
		CLinearBitmap shown;
		ASSERT_TRUE(zem_test::readWindowPixels(driver, keyboard->getWindowRenderer()->nativeWindow->windowId(), shownFrame.width,
			shownFrame.height, shown));
		const std::uint32_t background = zem_test::rgbAt(shown, 1, 1);
		auto* frame = dynamic_cast<CFrame*>(keyboard);
		ASSERT_NE(nullptr, frame);
		EXPECT_EQ(zem_test::paletteRgb(root, "Panel", frame->fillShade), background);
		const CAreaRect& face = key(".letters.row-1.k-Q")->viewArea()->totalRect();
		const std::uint32_t keyFace = zem_test::rgbAt(shown, static_cast<int>(face.x + 5), static_cast<int>(face.y + face.height / 2));
		EXPECT_NE(background, keyFace);
		EXPECT_NE(0u, keyFace);
	}

	const CString keyboardPath = keyboard->getFullName();
	click(key(".commands.row-3.k-OK"));
	ASSERT_TRUE(pumpUntil([&] { return groupName(3) == "qE"; })) << groupName(3);
	EXPECT_FALSE(box(4)->focused);
	EXPECT_TRUE(pumpUntil([&] { return root->findObject(keyboardPath) == nullptr; })) << "the blur closes the keyboard";
	EXPECT_TRUE(settings->isCreated) << "the settings window stays";

	// A click on the main window, outside the settings window and its keyboard, closes both.
	keyboard = openKeyboard(box(3));
	ASSERT_NE(nullptr, keyboard);
	auto* client = dynamic_cast<CAudioInterfaceClient*>(root->findObject(CString("ui.interface-client")));
	ASSERT_NE(nullptr, client);
	const std::string before = zem_test::text(client->getGroupName(2));
	const CString settingsPath = settings->getRootView()->getFullName();
	const auto [mainX, mainY] = screenPosition(main);
	clickAt(mainX + 4, mainY + 4);
	EXPECT_TRUE(pumpUntil([&] { return root->findObject(settingsPath) == nullptr; })) << "the settings window closes";
	settings = nullptr;
	EXPECT_EQ(before, zem_test::text(client->getGroupName(2))) << "nothing was typed";
}

} // namespace
} // namespace ZEM_UNITY_ID
