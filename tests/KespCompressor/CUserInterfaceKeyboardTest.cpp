// The keyboard in the editor as a host embeds it, under a real X server through XTest: a value
// typed into a knob's readout reaches the host and the key focus goes back to the host's window,
// Tab steps through the knobs' readouts, the edit box covers the readout it edits (pictures
// keyboard-readout-x1.png and keyboard-readout-x2.png), and a click on the selected preset of
// the preset manager renames it after the delay.
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "Platform/CNativeWindow.h"
#include "UI/CPresetBankStore.h"
#include "UI/CPresetManager.h"
#include "UI/CSectorMap.h"
#include "UI/CTextDrawLine.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CReadOut.h"
#include "support/EditorOnX.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/PresetBankStoreFuzzCheck.h"
#include "support/WindowManagerOnX.h"
#include "support/X11WindowPicture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

class CUserInterfaceKeyboard : public zem_test::CEditorOnX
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
	}
	// The editor open with the key focus on the host's window, as a host has it.
	void openWithHostFocused()
	{
		openEditor(&instanceRoot);
		if (HasFatalFailure())
			return;
		XSetInputFocus(driver, host, RevertToParent, CurrentTime);
		XSync(driver, False);
		ASSERT_EQ(host, keyFocus());
	}
	Window keyFocus() const
	{
		Window focus = 0;
		int revert = 0;
		XGetInputFocus(driver, &focus, &revert);
		return focus;
	}
	static Window windowOf(CView* v) { return static_cast<Window>(v->getWindowRenderer()->nativeWindow->windowId()); }

	// The value readout under the knob that the bridge drives.
	CReadOut* readout(const char* bridge) const { return findReadout(root->findObject(CString("ui.main-window")), CString(bridge)); }
	static CReadOut* findReadout(CObject* object, const CString& bridge)
	{
		if (object == nullptr)
			return nullptr;
		if (auto* found = dynamic_cast<CReadOut*>(object); found != nullptr && found->getAttrString("bridge").equals(bridge))
			return found;
		for (int i = 0; i < object->getChildCount(); ++i)
			if (CReadOut* found = findReadout(object->getChild(i), bridge))
				return found;
		return nullptr;
	}
	static CObject* findNamed(CObject* object, const CString& name)
	{
		if (object == nullptr || object->getShortName().equals(name))
			return object;
		for (int i = 0; i < object->getChildCount(); ++i)
			if (CObject* found = findNamed(object->getChild(i), name))
				return found;
		return nullptr;
	}
	// The text view of the open edit box of a readout or list; null while none is open.
	static CTextView* editBox(CTextView* owner)
	{
		return owner->editBoxPath.isEmpty() ? nullptr : dynamic_cast<CTextView*>(owner->findObject(owner->editBoxPath + CString(".readout")));
	}
	bool isFocused(CTextView* box) const { return box != nullptr && box->isFocused && keyFocus() == windowOf(box); }
	// The glyphs the view drew at its last paint.
	static int shownGlyphs(CTextView* v)
	{
		int count = 0;
		for (const zem::CTextDrawLine* line : v->drawLines)
			count += line->items.count();
		return count;
	}
	static std::string shown(CTextView* v) { return zem_test::text(v->wrapper->getParagraph(0).text); }

	// A click on the readout: its edit box opens and takes the keys.
	CTextView* openBox(CReadOut* owner)
	{
		// Each click a little beside the last one, so that none makes a double click.
		const auto [x, y] = centreOf(owner);
		clickAt(x + (++clicks % 2 == 0 ? 8 : -8), y);
		CTextView* box = nullptr;
		pumpUntil([&] {
			box = editBox(owner);
			return isFocused(box);
		});
		return isFocused(box) ? box : nullptr;
	}

	void checkEditBoxOverTheReadout(const char* picture);

	zem_test::CHostRecordingInstance instance;
	CObject* instanceRoot = nullptr;
	int clicks = 0;
};

// Enter commits the typed value to the host and gives the keys back to the window that had
// them; Escape leaves the value and gives them back too.
TEST_F(CUserInterfaceKeyboard, ATypedValueReachesTheHostAndTheKeysGoBackToTheHostsWindow)
{
	openWithHostFocused();
	ASSERT_FALSE(HasFatalFailure());
	CReadOut* threshold = readout("ui.threshold-bridge");
	ASSERT_NE(nullptr, threshold);
	const std::string index = std::to_string(instance.hostIndex("1Thresh"));
	ASSERT_NE("-1", index);

	ASSERT_NE(nullptr, openBox(threshold)) << "the edit box has the keys";
	EXPECT_EQ(windowOf(main->getRootView()), keyFocus());
	instance.hostCalls.clear();
	type("-20");
	press(XK_Return);
	ASSERT_TRUE(pumpUntil([&] { return editBox(threshold) == nullptr && shown(threshold).rfind("-20", 0) == 0; })) << shown(threshold);
	ASSERT_FALSE(instance.hostCalls.empty());
	EXPECT_EQ("begin " + index, instance.hostCalls.front());
	EXPECT_EQ("end " + index, instance.hostCalls.back());
	EXPECT_TRUE(pumpUntil([&] { return keyFocus() == host; })) << "the host's shortcuts work at once";

	const std::string before = shown(threshold);
	ASSERT_NE(nullptr, openBox(threshold));
	type("-5");
	press(XK_Escape);
	ASSERT_TRUE(pumpUntil([&] { return editBox(threshold) == nullptr; }));
	EXPECT_EQ(before, shown(threshold));
	EXPECT_TRUE(pumpUntil([&] { return keyFocus() == host; }));
}

// Tab commits the threshold and opens the ratio's readout; the value typed there lands on the
// ratio. Shift+Tab from the threshold's readout goes round to the key gain's beside the key
// filter, which the ring has between the dry mix and the threshold.
TEST_F(CUserInterfaceKeyboard, TabMovesFromReadoutToReadoutAndEachValueLandsOnItsKnob)
{
	openWithHostFocused();
	ASSERT_FALSE(HasFatalFailure());
	CReadOut* threshold = readout("ui.threshold-bridge");
	CReadOut* ratio = readout("ui.ratio-bridge");
	CReadOut* keyGain = readout("ui.keygain-bridge");
	ASSERT_NE(nullptr, threshold);
	ASSERT_NE(nullptr, ratio);
	ASSERT_NE(nullptr, keyGain);

	ASSERT_NE(nullptr, openBox(threshold));
	type("-30");
	press(XK_Tab);
	ASSERT_TRUE(pumpUntil([&] { return isFocused(editBox(ratio)) && editBox(threshold) == nullptr; }));
	EXPECT_EQ(0u, shown(threshold).rfind("-30", 0)) << shown(threshold);
	type("4");
	press(XK_Return);
	ASSERT_TRUE(pumpUntil([&] { return editBox(ratio) == nullptr && shown(ratio).rfind("4", 0) == 0; })) << shown(ratio);
	EXPECT_EQ(0u, shown(threshold).rfind("-30", 0)) << "the ratio's value did not land on the threshold";
	EXPECT_TRUE(pumpUntil([&] { return keyFocus() == host; }));

	ASSERT_NE(nullptr, openBox(threshold));
	press(XK_Tab, true);
	ASSERT_TRUE(pumpUntil([&] { return isFocused(editBox(keyGain)); }));
	press(XK_Escape);
	EXPECT_TRUE(pumpUntil([&] { return editBox(keyGain) == nullptr && keyFocus() == host; }));
}

// The edit box lies over the readout it edits, covering its value, with the typed text on the
// value's line; the pictures show it open over the threshold with "-1" typed.
void CUserInterfaceKeyboard::checkEditBoxOverTheReadout(const char* picture)
{
	openEditor(&instanceRoot);
	ASSERT_FALSE(HasFatalFailure());
	// Room on the screen for as much of the editor as it holds, for the picture.
	constexpr int kHostWidth = 1300, kHostHeight = 780;
	XResizeWindow(driver, host, kHostWidth, kHostHeight);
	XSync(driver, False);
	CReadOut* threshold = readout("ui.threshold-bridge");
	ASSERT_NE(nullptr, threshold);
	CTextView* box = openBox(threshold);
	ASSERT_NE(nullptr, box);
	type("-1");
	ASSERT_TRUE(pumpUntil([&] { return shown(box) == "-1"; })) << shown(box);
	auto* frame = dynamic_cast<CView*>(box->getParent());
	ASSERT_NE(nullptr, frame);
	const CAreaRect& owner = threshold->viewArea()->totalRect();
	const CAreaRect& cover = frame->viewArea()->totalRect();
	const CAreaRect& text = box->viewArea()->totalRect();
	EXPECT_LE(cover.x, owner.x + 0.5) << cover.x << " " << owner.x;
	EXPECT_LE(cover.y, owner.y + 0.5) << cover.y << " " << owner.y;
	EXPECT_GE(cover.x + cover.width, owner.x + owner.width - 0.5) << cover.width << " " << owner.width;
	EXPECT_GE(cover.y + cover.height, owner.y + owner.height - 0.5) << cover.height << " " << owner.height;
	EXPECT_LT(std::abs((text.y + text.height / 2) - (owner.y + owner.height / 2)), 1.0 * visualScale)
		<< text.y << " " << text.height << " / " << owner.y << " " << owner.height;
	const int painted = main->paintCount;
	ASSERT_TRUE(pumpUntil([&] { return main->paintCount > painted && main->sectorMap->dirtySectors.isEmpty(); }));
	EXPECT_EQ(0, shownGlyphs(threshold)) << "the old value is hidden under the box";
	const zem::CNativeWindowFrame shownFrame = main->nativeWindow->frame();
	EXPECT_TRUE(zem_test::writeWindowPicture(driver, windowOf(threshold), std::min(shownFrame.width, kHostWidth),
		std::min(shownFrame.height, kHostHeight), picture));
	press(XK_Escape);
	EXPECT_TRUE(pumpUntil([&] { return editBox(threshold) == nullptr && main->sectorMap->dirtySectors.isEmpty(); }));
	EXPECT_TRUE(pumpUntil([&] { return shownGlyphs(threshold) > 0; })) << "the value shows again";
}

TEST_F(CUserInterfaceKeyboard, TheEditBoxCoversTheReadoutItEditsAtScaleOne)
{
	checkEditBoxOverTheReadout("keyboard-readout-x1.png");
}

TEST_F(CUserInterfaceKeyboard, TheEditBoxCoversTheReadoutItEditsAtScaleTwo)
{
	visualScale = 2.0;
	checkEditBoxOverTheReadout("keyboard-readout-x2.png");
}

// The instance name's box starts where the name is shown and hides it while open.
TEST_F(CUserInterfaceKeyboard, TheInstanceNamesBoxLiesOverTheName)
{
	openEditor(&instanceRoot);
	ASSERT_FALSE(HasFatalFailure());
	auto* name = dynamic_cast<CReadOut*>(root->findObject(CString("ui.main-window")) == nullptr ? nullptr
		: findNamed(root->findObject(CString("ui.main-window")), CString("instance-name")));
	ASSERT_NE(nullptr, name);
	ASSERT_EQ("", zem_test::takeText(name->setAttr(CString("title"), CString("Lead Vox"), true)));
	ASSERT_TRUE(pumpUntil([&] { return shownGlyphs(name) > 0 && main->sectorMap->dirtySectors.isEmpty(); }));
	const double nameLeft = name->drawLines.count() > 0 && name->drawLines[0]->items.count() > 0 ? name->drawLines[0]->items[0].left : -1.0;
	CTextView* box = openBox(name);
	ASSERT_NE(nullptr, box);
	ASSERT_TRUE(pumpUntil([&] { return shownGlyphs(box) > 0 && main->sectorMap->dirtySectors.isEmpty(); }));
	const double boxLeft = box->drawLines[0]->items[0].left;
	EXPECT_NEAR(nameLeft, boxLeft, 2.0) << "the typed name starts where the name was shown";
	EXPECT_EQ(0, shownGlyphs(name));
	EXPECT_TRUE(writePicture(main, "keyboard-instance-name.png"));
	press(XK_Escape);
	EXPECT_TRUE(pumpUntil([&] { return editBox(name) == nullptr; }));
}

// A click on the already selected preset of a user bank opens its edit box after the delay;
// the typed name and Enter rename it in the store.
TEST_F(CUserInterfaceKeyboard, AClickOnTheSelectedUserPresetRenamesIt)
{
	zem_test::freshPreferencesIn(tmp);
	{
		CPresetBankStore store;
		CAudioPresetBank* bank = store.banks.addNew();
		bank->name = CString("Mine");
		bank->presets.addNew()->name = CString("Plain");
		bank->presets.addNew()->name = CString("Other");
		CAppData::getLocalScope()->writeData(CString("shared-banks"), zem_test::serialisedBanks(store), nullptr, CPresetBankStore::kTypeCode);
	}
	openWithHostFocused();
	ASSERT_FALSE(HasFatalFailure());
	auto* opener = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
	ASSERT_NE(nullptr, opener);
	CAttrMap params;
	params.findOrInsertCStr("popup-tag")->value.setFromString(CString("ui:win-preset-manager"));
	ASSERT_EQ("", zem_test::takeText(opener->runEvent(CString("popup-toggle"), params)));
	CPresetManager* manager = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		for (int i = 0; i < opener->getChildCount() && manager == nullptr; ++i)
			manager = dynamic_cast<CPresetManager*>(opener->getChild(i));
		CWindowRenderer* window = manager != nullptr ? manager->getWindowRenderer() : nullptr;
		return window != nullptr && window->isCreated && window->paintCount >= 2;
	}));
	CTextView* banks = manager->getBankList();
	CTextView* presets = manager->getPresetList();
	ASSERT_NE(nullptr, banks);
	ASSERT_NE(nullptr, presets);
	int mine = -1;
	ASSERT_TRUE(pumpUntil([&] {
		const CStringList& names = banks->valueListSource.get()->getValues();
		for (int i = 0; i < names.count(); ++i)
			if (names[i]->equals("Mine"))
				mine = i;
		return mine >= 0;
	}));
	banks->wrapper->setSelectedParagraph(mine);
	ASSERT_EQ("", zem_test::takeText(banks->raiseEvent(CString("selected-paragraph-changed"), false)));
	ASSERT_TRUE(pumpUntil([&] { return presets->wrapper->getParagraphCount() == 2 && presets->wrapper->selectedParagraph == 0; }));
	ASSERT_TRUE(pumpUntil([&] { return presets->getWindowRenderer()->sectorMap->dirtySectors.isEmpty(); }));

	const auto [x, y] = screenPosition(presets->getWindowRenderer());
	const CAreaRect& area = presets->viewArea()->totalRect();
	const CTextParagraph& row = presets->wrapper->getParagraph(0);
	clickAt(x + static_cast<int>(area.x + 20), y + static_cast<int>(area.y + row.startY + 5));
	CTextView* box = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		box = editBox(presets);
		return isFocused(box);
	})) << "the box opens after the delay";
	EXPECT_EQ("Plain", shown(box));
	EXPECT_NEAR(presets->viewArea()->totalRect().y + row.startY, box->viewArea()->totalRect().y, 1.5) << "the box lies on the row";
	type("Warm");
	press(XK_Return);
	ASSERT_TRUE(pumpUntil([&] { return editBox(presets) == nullptr && shown(presets) == "Warm"; })) << shown(presets);
	const std::string stored = zem_test::text(manager->getBankStore().banks[0]->presets[0]->name);
	EXPECT_EQ("Warm", stored.substr(stored.find(':') + 1));
	EXPECT_TRUE(pumpUntil([&] { return keyFocus() == host; }));

	// A new bank's name is typed on its own new row, not over another one.
	ASSERT_EQ("", zem_test::takeText(manager->runEvent(CString("bank-add"))));
	ASSERT_TRUE(pumpUntil([&] {
		box = editBox(banks);
		return isFocused(box);
	}));
	const std::int32_t added = banks->wrapper->selectedParagraph;
	ASSERT_EQ(banks->wrapper->getParagraphCount() - 1, added);
	const double shownTop = banks->viewArea()->totalRect().y + banks->wrapper->getParagraph(added).startY;
	EXPECT_NEAR(shownTop, box->viewArea()->totalRect().y, 1.5);
	EXPECT_TRUE(writePicture(manager->getWindowRenderer(), "keyboard-new-bank.png"));
	press(XK_Escape);
	EXPECT_TRUE(pumpUntil([&] { return editBox(banks) == nullptr && keyFocus() == host; }));
}


// Under a window manager, as a desktop has one: the click on the selected user preset reaches the
// preset manager's own window, whose edit box then holds the keys; the typed name renames the
// preset instead of reaching the host, and Enter gives the keys back.
TEST_F(CUserInterfaceKeyboard, UnderAWindowManagerTheRenameBoxHoldsTheKeys)
{
	zem_test::CWindowManagerOnX windowManager(server.display());
	if (!windowManager.isRunning())
		GTEST_SKIP() << "no openbox";
	zem_test::freshPreferencesIn(tmp);
	{
		CPresetBankStore store;
		CAudioPresetBank* bank = store.banks.addNew();
		bank->name = CString("Mine");
		bank->presets.addNew()->name = CString("Plain");
		CAppData::getLocalScope()->writeData(CString("shared-banks"), zem_test::serialisedBanks(store), nullptr, CPresetBankStore::kTypeCode);
	}
	openWithHostFocused();
	ASSERT_FALSE(HasFatalFailure());
	auto* opener = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
	ASSERT_NE(nullptr, opener);
	CAttrMap params;
	params.findOrInsertCStr("popup-tag")->value.setFromString(CString("ui:win-preset-manager"));
	ASSERT_EQ("", zem_test::takeText(opener->runEvent(CString("popup-toggle"), params)));
	CPresetManager* manager = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		for (int i = 0; i < opener->getChildCount() && manager == nullptr; ++i)
			manager = dynamic_cast<CPresetManager*>(opener->getChild(i));
		CWindowRenderer* window = manager != nullptr ? manager->getWindowRenderer() : nullptr;
		return window != nullptr && window->isCreated && window->paintCount >= 2;
	}));
	CTextView* banks = manager->getBankList();
	CTextView* presets = manager->getPresetList();
	int mine = -1;
	ASSERT_TRUE(pumpUntil([&] {
		const CStringList& names = banks->valueListSource.get()->getValues();
		for (int i = 0; i < names.count(); ++i)
			if (names[i]->equals("Mine"))
				mine = i;
		return mine >= 0;
	}));
	banks->wrapper->setSelectedParagraph(mine);
	ASSERT_EQ("", zem_test::takeText(banks->raiseEvent(CString("selected-paragraph-changed"), false)));
	ASSERT_TRUE(pumpUntil([&] { return presets->wrapper->getParagraphCount() == 1 && presets->wrapper->selectedParagraph == 0; }));
	ASSERT_TRUE(pumpUntil([&] { return presets->getWindowRenderer()->sectorMap->dirtySectors.isEmpty(); }));
	// The manager's window stays where the window manager put it once it shows.
	ASSERT_TRUE(pumpUntil([&] { return screenPosition(presets->getWindowRenderer()).first > 0; }));
	const auto [x, y] = screenPosition(presets->getWindowRenderer());
	const CAreaRect& area = presets->viewArea()->totalRect();
	const CTextParagraph& row = presets->wrapper->getParagraph(0);
	clickAt(x + static_cast<int>(area.x + 20), y + static_cast<int>(area.y + row.startY + 5));
	CTextView* box = nullptr;
	ASSERT_TRUE(pumpUntil([&] {
		box = editBox(presets);
		return isFocused(box);
	})) << "the box opens after the delay and holds the keys";
	type("Warm");
	press(XK_Return);
	ASSERT_TRUE(pumpUntil([&] { return editBox(presets) == nullptr && shown(presets) == "Warm"; })) << shown(presets);
	const std::string stored = zem_test::text(manager->getBankStore().banks[0]->presets[0]->name);
	EXPECT_EQ("Warm", stored.substr(stored.find(':') + 1));
}

} // namespace
} // namespace ZEM_UNITY_ID
