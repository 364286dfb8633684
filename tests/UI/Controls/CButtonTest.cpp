/*
 * Drives buttons in a loaded view tree by running events on them and checks their view states,
 * their commands, the parameter writes and the drop-down behaviour. Commands and popup results are
 * aimed at a recorder object in the same tree, which notes each as a string, so both their number
 * and their order can be compared. Parameter traffic goes through a recording connector whose log
 * is cleared after setup. The tests check the tree's error text before they use its objects, since
 * a failed load leaves the connector null.
 */
#include "UI/Controls/CButton.h"

#include "Core/CAttrMap.h"
#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Platform/CMainLoop.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/TempFolder.h"
#include "support/TestTags.h"
#include "support/UIParamTree.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

ZEM_ERROR_SOURCE("tests/UI/Controls/CButtonTest");

using namespace zem;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::takeText;

// Notes the events the buttons' commands run on it; "fail" answers with an error.
class CButtonRecorder : public CObject
{
public:
	// Entries stay in the order of arrival, and nothing removes them except a test that clears the
	// list.
	std::vector<std::string> events;
};

void registerButtonTestTags()
{
	zem_test::registerUIParamTestTags();
	zem_test::registerTag("test:button-recorder", &zem_test::createObject<CButtonRecorder>, [](CClassDescriptor& d) {
		// The casts in these handlers need no check, because the tag creates nothing but a
		// CButtonRecorder.
		d.bindEvent("release-noted", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("release");
			return nullptr;
		});
		d.bindEvent("press-r-noted", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("press-r");
			return nullptr;
		});
		// The entry spells out the parameters: index 3 with combine-changes set becomes "index 3
		// combined". A missing index is noted as -1, so it cannot be mistaken for the first item.
		d.bindEventParams("popup-result", [](CObject* o, CAttrMap& p) -> CErrorChain* {
			CAttrValue* index = p.findValueCStr("index");
			CAttrValue* combine = p.findValueCStr("combine-changes");
			static_cast<CButtonRecorder*>(o)->events.push_back("index " + std::to_string(index != nullptr ? index->getInt() : -1) +
				(combine != nullptr && combine->getInt() != 0 ? " combined" : ""));
			return nullptr;
		});
		d.bindEvent("close-window", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("close-window");
			return nullptr;
		});
		d.bindEvent("enter-noted", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("enter");
			return nullptr;
		});
		d.bindEvent("exit-noted", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("exit");
			return nullptr;
		});
		d.bindEvent("state-noted", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("state");
			return nullptr;
		});
		d.bindEvent("xbutton-noted", [](CObject* o) -> CErrorChain* {
			static_cast<CButtonRecorder*>(o)->events.push_back("xbutton");
			return nullptr;
		});
		// It notes nothing itself; tests recognise it by its error text.
		d.bindEvent("fail", [](CObject*) -> CErrorChain* { return ZEM_ERROR(nullptr, "command failed"); });
	});
}

std::string noteCommand(const char* on, const char* what)
{
	// The suffix joins the command to the recorder's events: "release" runs "release-noted". A new
	// word needs a matching bindEvent above.
	return std::string("<ui:view-command on-event='") + on + "' run-event='" + what + "-noted' run-event-target='main.rec'/>";
}

// Buttons in a main window over a recording interface client: "switch" is bound to the
// parameter "switch" (range −1 … 1) and toggles "is-active" on release.
struct CButtonTree
{
	explicit CButtonTree(const std::string& buttons, const std::string& uiBody = "")
	{
		registerButtonTestTags();
		// The setting lets the wheel act on drop-down lists at all; a single button can still opt
		// out with is-mouse-wheel-disabled.
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("switch-bridge", "switch") +
			"<ui:global-settings name='global-settings' is-mouse-wheel-on-lists='true'/>" + uiBody;
		// The template supplies the value list view that the drop-downs name in
		// dynlist-value-list-tag.
		const std::string body = "<ui:view name='main' is-root-view='true'><test:button-recorder name='rec'/>"
			"<template name='ui:dynlist-value-list'><ui:dynlist-value-list value-list=''/></template>" + buttons +
			"</ui:view>";
		root = zem_test::loadViewTree("test/ui/buttons" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		CParamSpec spec{"Switch"};
		spec.minValues = {-1.0};
		connector->describe("switch", spec, {{0.0}});
		// Polling delivers the description and the start value 0 to the bound button. The log is
		// cleared after it, so the counts in the tests hold only what they cause.
		connector->pollBaseData();
		connector->clear();
	}
	~CButtonTree()
	{
		// The tree is released while the shared data and the log capture, both members, still
		// exist.
		if (root != nullptr)
			root->release();
	}
	CButtonTree(const CButtonTree&) = delete;
	CButtonTree& operator=(const CButtonTree&) = delete;

	CButton* button(const char* name) const
	{
		// Gives null both for an unknown name and for an object that is not a button. run() does
		// not check for this, so its name must be one from the markup.
		return dynamic_cast<CButton*>(root->findObject(CString("main.") + CString(name)));
	}
	CButtonRecorder* recorder() const { return dynamic_cast<CButtonRecorder*>(root->findObject(CString("main.rec"))); }
	std::string run(const char* name, const char* event)
	{
		CAttrMap params;
		return takeText(button(name)->runEvent(CString(event), params));
	}
	static std::string states(CButton* b)
	{
		std::string s;
		// The names come out in this fixed order, whichever state was set first, so "hover pushed"
		// can be compared as plain text.
		for (const char* name : {"hover", "pushed", "active", "temp-pushed"})
			if (b->isStateActive(CString(name)))
				s += std::string(s.empty() ? "" : " ") + name;
		return s;
	}

	static inline int made = 0;
	zem_test::CSharedDataScope shared;
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	std::string error;
	CRecordingConnector* connector = nullptr;
};

// The release command only flips the attribute; writing the parameter is left to the binding in
// ui-param-activity.
const char* const kSwitch =
	"<ui:button-base name='switch' has-view-states='true'>"
	"<ui:ui-param name='ui-param-activity' bridge='ui.switch-bridge' group-selector='0'/>"
	"<ui:view-command on-event='mouse-release' toggle-attr='is-active'/>"
	"</ui:button-base>";

TEST(CButton, PressLeaveReenterReleaseShowsThePointerStatesAndRunsTheReleaseOnce)
{
	const std::string button = "<ui:button-base name='b' has-view-states='true'>" + noteCommand("mouse-release", "release") +
		noteCommand("mouse-press-r", "press-r") + "</ui:button-base>";
	CButtonTree tree(button);
	ASSERT_EQ("", tree.error);
	CButton* b = tree.button("b");
	ASSERT_NE(nullptr, b);
	EXPECT_EQ("", tree.run("b", "mouse-enter-top"));
	EXPECT_EQ("hover", CButtonTree::states(b));
	EXPECT_EQ("", tree.run("b", "mouse-press"));
	EXPECT_EQ("hover pushed", CButtonTree::states(b));
	EXPECT_EQ(1, b->getAttrInt("is-shadow-hidden")) << "pressed hides the shadow";
	// Leaving takes away both looks, but the press itself lasts, so that coming back with the
	// button still held shows it pushed again.
	EXPECT_EQ("", tree.run("b", "mouse-exit-top"));
	EXPECT_EQ("", CButtonTree::states(b));
	EXPECT_TRUE(b->getIsPressed());
	EXPECT_EQ("", tree.run("b", "mouse-enter-top"));
	EXPECT_EQ("hover pushed", CButtonTree::states(b));
	EXPECT_EQ("", tree.run("b", "mouse-release"));
	EXPECT_EQ("hover", CButtonTree::states(b));
	EXPECT_EQ(0, b->getAttrInt("is-shadow-hidden"));
	EXPECT_EQ((std::vector<std::string>{"release"}), tree.recorder()->events);
	// A right click without permission does nothing at all.
	EXPECT_EQ("", tree.run("b", "mouse-press-r"));
	EXPECT_EQ("hover", CButtonTree::states(b));
	EXPECT_FALSE(b->getIsPressed());
	// The button does have a command for the right press, so an unchanged count shows that the
	// command was held back.
	EXPECT_EQ(1u, tree.recorder()->events.size());
}

// The window sends a view the pointer comes over both "mouse-enter" and, as the topmost view,
// "mouse-enter-top" (and the two exits likewise): the button's commands run once each way, and a
// disabled button neither lights up nor runs them.
TEST(CButton, ThePointerComingAndGoingRunsTheEnterAndExitCommandsOnce)
{
	const std::string button = "<ui:button-base name='b' has-view-states='true'>" + noteCommand("mouse-enter", "enter") +
		noteCommand("mouse-exit", "exit") + "</ui:button-base><ui:view name='beside'/>";
	CButtonTree tree(button);
	ASSERT_EQ("", tree.error);
	CButton* b = tree.button("b");
	ASSERT_NE(nullptr, b);
	// The test goes through the window's shared data instead of running the events itself, because
	// the doubled enter and exit events come from there.
	CWindowSharedData* shared = b->getSharedData();
	ASSERT_NE(nullptr, shared);
	auto* beside = dynamic_cast<CView*>(tree.root->findObject(CString("main.beside")));
	ASSERT_NE(nullptr, beside);
	EXPECT_EQ("", takeText(shared->setHoverView(b)));
	EXPECT_EQ("hover", CButtonTree::states(b));
	EXPECT_EQ((std::vector<std::string>{"enter"}), tree.recorder()->events);
	// Hovering another view is what makes the window send the exits to the button.
	EXPECT_EQ("", takeText(shared->setHoverView(beside)));
	EXPECT_EQ("", CButtonTree::states(b));
	EXPECT_EQ((std::vector<std::string>{"enter", "exit"}), tree.recorder()->events);

	tree.recorder()->events.clear();
	// The pointer is away from the button when it is disabled, so the next enter and exit both
	// meet a disabled button.
	EXPECT_EQ("", takeText(b->setAttrInt(CString("is-disabled"), 1, true)));
	EXPECT_EQ("", takeText(shared->setHoverView(b)));
	EXPECT_EQ("", CButtonTree::states(b));
	EXPECT_EQ("", takeText(shared->setHoverView(beside)));
	EXPECT_TRUE(tree.recorder()->events.empty());
}

TEST(CButton, CancellingPressAndFailingReleaseLeaveNoPushedLook)
{
	// The first button cancels its own press from within the press command. The press must not put
	// the pushed look back once that command returns.
	CButtonTree tree("<ui:button-base name='cancels' has-view-states='true'>"
					 "<ui:view-command on-event='mouse-press' run-event='mouse-cancel'/></ui:button-base>"
					 "<ui:button-base name='fails' has-view-states='true'>"
					 "<ui:view-command on-event='mouse-release' run-event='fail' run-event-target='main.rec'/>"
					 "<ui:view-command on-event='mouse-cancel' run-event='fail' run-event-target='main.rec'/>"
					 "</ui:button-base>");
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", tree.run("cancels", "mouse-press"));
	EXPECT_EQ("", CButtonTree::states(tree.button("cancels")));
	EXPECT_FALSE(tree.button("cancels")->getIsPressed());
	// Release and cancel both have a failing command here. Each pass starts with a new press,
	// which works only if the pass before left the button released.
	for (const char* end : {"mouse-release", "mouse-cancel"})
	{
		SCOPED_TRACE(end);
		EXPECT_EQ("", tree.run("fails", "mouse-press"));
		EXPECT_EQ("pushed", CButtonTree::states(tree.button("fails")));
		// The error must reach the caller even though the button finishes the release.
		EXPECT_NE(std::string::npos, tree.run("fails", end).find("command failed"));
		EXPECT_EQ("", CButtonTree::states(tree.button("fails"))) << "released although the command failed";
		EXPECT_FALSE(tree.button("fails")->getIsPressed());
	}
}

TEST(CButton, BoundParameterRoundsWithoutWritingAndAToggleWritesOneStep)
{
	CButtonTree tree(kSwitch);
	ASSERT_EQ("", tree.error);
	CButton* b = tree.button("switch");
	// Listening starts before the first update, so the number of announcements can be checked at
	// the end.
	tree.recorder()->listenObject(b->getFullName(), CString("state-changed"), CString("state-noted"));
	const struct
	{
		// Any rounded value other than 0 counts as on: 0.5 becomes 1, and -0.6 becomes -1, which
		// is on as well. 0.49 and -0.4 become 0. From off, the row gives off, on, off, on, off:
		// four changes.
		double value;
		bool active;
	} updates[] = {{0.49, false}, {0.5, true}, {0.0, false}, {-0.6, true}, {-0.4, false}};
	for (const auto& u : updates)
	{
		EXPECT_EQ("", tree.connector->sendValues("switch", 0, 0, {u.value}));
		EXPECT_EQ(u.active, b->getIsActive()) << u.value;
		EXPECT_EQ(u.active, b->isStateActive(CString("active"))) << u.value;
	}
	EXPECT_EQ(0, tree.connector->count("change-param")) << "updates write nothing back";
	EXPECT_EQ(0, tree.connector->count("submit-undo-data"));

	EXPECT_EQ("", tree.run("switch", "mouse-press"));
	EXPECT_EQ("", tree.run("switch", "mouse-release"));
	EXPECT_TRUE(b->getIsActive());
	// One click is one write and one undo step; the press alone adds neither.
	ASSERT_EQ(1, tree.connector->count("change-param"));
	EXPECT_EQ(1.0, tree.connector->of("change-param")[0]->values.at(0));
	EXPECT_EQ(1, tree.connector->count("submit-undo-data"));
	EXPECT_EQ("", tree.run("switch", "mouse-press"));
	EXPECT_EQ("", tree.run("switch", "mouse-release"));
	EXPECT_FALSE(b->getIsActive());
	ASSERT_EQ(2, tree.connector->count("change-param"));
	EXPECT_EQ(0.0, tree.connector->of("change-param")[1]->values.at(0));
	EXPECT_EQ(2, tree.connector->count("submit-undo-data"));
	// Every change of the on state is announced (the updates' four and the clicks' two); the
	// same value again neither writes nor announces.
	const std::vector<std::string> announced(6, "state");
	EXPECT_EQ(announced, tree.recorder()->events);
	// The button is already off after the second click, so this sets the value it has.
	EXPECT_EQ("", takeText(b->setAttrInt(CString("is-active"), 0, true)));
	EXPECT_EQ(2, tree.connector->count("change-param"));
	EXPECT_EQ(announced, tree.recorder()->events);
}

// A check box of a setting: each click stores the opposite of the shared attribute's value, and
// every follower of the setting takes it.
TEST(CButton, SharedAttrToggleFlipsTheStoredSetting)
{
	zem_test::TempFolder tmp;
	const char* old = std::getenv("XDG_CONFIG_HOME");
	// The text is copied at once because setenv may invalidate what getenv returned. Later the old
	// pointer is only compared with null, to tell an unset variable from an empty one.
	const std::string oldHome = old != nullptr ? old : "";
	setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	// All three scopes are pointed into the temporary folder, so the test leaves the user's own
	// settings alone.
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), tmp.string("prefs/"));
	CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	CMainLoop::setMain(&loop);
	{
		// Both shared attributes name the same stored entry, so the follower sees a change only
		// through the storage. The inner block ends the tree's life before the loop and the scopes
		// are taken down.
		CButtonTree tree("<core:shared-attribute name='flag' storage-type='local' attribute='flag' def-value='false'/>"
						 "<core:shared-attribute name='follower' storage-type='local' attribute='flag' data-name='flag' def-value='false'/>"
						 "<ui:button-base name='check' is-checkbox='true' shared-attribute='main.flag'>"
						 "<ui:view-command on-event='mouse-release' run-event='shared-attr-toggle'/></ui:button-base>");
		ASSERT_EQ("", tree.error);
		CObject* follower = tree.root->findObject(CString("main.follower"));
		ASSERT_NE(nullptr, follower);
		// The default is false, so the first click stores true and the following ones alternate.
		for (const char* expected : {"true", "false", "true"})
		{
			EXPECT_EQ("", tree.run("check", "mouse-press"));
			EXPECT_EQ("", tree.run("check", "mouse-release"));
			// Work queued on the main loop has to run before the two attributes are compared.
			loop.processReady();
			EXPECT_EQ(expected, zem_test::text(tree.root->findObject(CString("main.flag"))->getAttrString("flag")));
			EXPECT_EQ(expected, zem_test::text(follower->getAttrString("flag")));
		}
	}
	CMainLoop::setMain(nullptr);
	// The scopes go after the tree that used them, and the environment is put back last.
	CAppData::destroyScopes();
	if (old != nullptr)
		setenv("XDG_CONFIG_HOME", oldHome.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_HOME");
}

TEST(CButton, InverseShadowAndTempPushedStates)
{
	CButtonTree tree("<ui:button-base name='inverse' has-view-states='true' is-inverse='true'/>"
					 "<ui:button-base name='plain' has-view-states='true'/>"
					 "<ui:button-base name='check' has-view-states='true' is-checkbox='true'/>"
					 "<ui:button-base name='styled' has-view-states='true' ui-style-shadow-hidden='true'/>");
	ASSERT_EQ("", tree.error);
	CButton* inverse = tree.button("inverse");
	// The shown state is the opposite of is-active: 0 shows as active, and 1, set next, shows as
	// nothing.
	EXPECT_EQ("active", CButtonTree::states(inverse)) << "inverse shows active while off";
	EXPECT_EQ("", takeText(inverse->setAttrInt(CString("is-active"), 1, true)));
	EXPECT_EQ("", CButtonTree::states(inverse));
	for (const char* name : {"plain", "check", "styled"})
		EXPECT_EQ("", takeText(tree.button(name)->setAttrInt(CString("is-active"), 1, true))) << name;
	EXPECT_EQ(1, tree.button("plain")->getAttrInt("is-shadow-hidden")) << "an active plain button";
	EXPECT_EQ(0, tree.button("check")->getAttrInt("is-shadow-hidden")) << "an active check box keeps it";
	// The button is switched off first, so that being active cannot be the reason for the hidden
	// shadow.
	EXPECT_EQ("", takeText(tree.button("styled")->setAttrInt(CString("is-active"), 0, true)));
	EXPECT_EQ(1, tree.button("styled")->getAttrInt("is-shadow-hidden")) << "the style hides it always";
	// This state is set by attribute alone, with no pointer event involved.
	EXPECT_EQ("", takeText(tree.button("plain")->setAttrInt(CString("is-temp-pushed"), 1, true)));
	EXPECT_TRUE(tree.button("plain")->isStateActive(CString("temp-pushed")));
}

// A picture button that shows where its picture goes.
class CPictureProbe : public CButton
{
public:
	// The two accessors open members inherited from CButton to the test; they compute nothing.
	std::int32_t x() const { return pictureX; }
	std::int32_t y() const { return pictureY; }
};

// The picture sits by "pic-alignment-h" ("right", "center", anything else left) and
// "pic-alignment-v" ("bottom", "center", else top) in the button, whose compact size is the
// picture's.
TEST(CButton, APictureButtonAlignsItsPicture)
{
	// The library's tags first: the probe copies the button's.
	zem_test::CSharedDataScope library;
	zem_test::registerTag("test:picture-probe", &zem_test::createObject<CPictureProbe>,
		[](CClassDescriptor& d) { d = *CClassRegistry::findCreator(CString("ui:button-base"))->descriptor; });
	const struct
	{
		const char* h;
		const char* v;
	} cases[] = {{"left", "top"}, {"center", "center"}, {"right", "bottom"}, {"middle", "middle"}};
	// Each button is named after its pair, such as "center-center", and looked up by that name
	// below. The last pair uses words that are no alignment, so it must land left and top.
	std::string buttons;
	for (const auto& c : cases)
		buttons += std::string("<test:picture-probe name='") + c.h + "-" + c.v + "' placement='top' width='60' height='40' "
			"image-set='shared::is.checkbox' is-picture='true' pic-alignment-h='" + c.h + "' pic-alignment-v='" + c.v + "'/>";
	CButtonTree tree(buttons);
	ASSERT_EQ("", tree.error);
	auto* main = dynamic_cast<CView*>(tree.root->findObject(CString("main")));
	ASSERT_NE(nullptr, main);
	// Declared after the tree, the harness is destroyed before the views it works on.
	zem_test::CViewPaintHarness harness(main, 0);
	harness.openWindow(200, 200, 1.0);
	for (const auto& c : cases)
	{
		const std::string name = std::string(c.h) + "-" + c.v;
		SCOPED_TRACE(name);
		auto* probe = dynamic_cast<CPictureProbe*>(tree.root->findObject(CString(("main." + name).c_str())));
		ASSERT_NE(nullptr, probe);
		double w = 0.0;
		double h = 0.0;
		ASSERT_NE(nullptr, probe->getImageSize(0, true, true, w, h));
		// A size of zero would let the comparisons below pass without proving anything, so the
		// picture must have loaded.
		ASSERT_GT(w, 0.0);
		EXPECT_EQ(w, probe->getAttrDouble("compact-width"));
		EXPECT_EQ(h, probe->getAttrDouble("compact-height"));
		// The position is compared with the region the button draws in, so the expected values
		// start from that rectangle's corner.
		const CIntRect r = probe->getDrawRegion(1)->setRect;
		ASSERT_EQ(60, r.width);
		const std::string hv(c.h);
		const std::string vv(c.v);
		// Halves round up before the cast: a picture 17 wide gives (60 - 17) / 2 + 0.5 = 22, and
		// 16 wide gives 22.5, cut to 22. On the right side, 16 wide starts at 60 - 16 = 44.
		const int expectedX = hv == "right" ? r.x + 60 - static_cast<int>(w) : hv == "center" ? r.x + static_cast<int>((60 - w) / 2 + 0.5) : r.x;
		const int expectedY = vv == "bottom" ? r.y + 40 - static_cast<int>(h) : vv == "center" ? r.y + static_cast<int>((40 - h) / 2 + 0.5) : r.y;
		EXPECT_EQ(expectedX, probe->x());
		EXPECT_EQ(expectedY, probe->y());
	}
}

// A drop-down over the value list "main.<name>-values" holding the items given.
std::string dropDown(const std::string& name, const std::vector<std::string>& items, const std::string& attrs = "")
{
	// Items and attributes are pasted into the markup as they are, so they must not contain a
	// single quote or other characters that need escaping.
	std::string body = "<ui:value-list-manual name='" + name + "-values'>";
	for (const std::string& item : items)
		body += "<ui:textview-p content='" + item + "'/>";
	// The chosen index is sent to the recorder, which only notes it. The button's selection
	// therefore stays where it was until a test sets it.
	return body + "</ui:value-list-manual><ui:button-base name='" + name + "' item-list='main." + name +
		"-values' dynlist-value-list-tag='ui:dynlist-value-list' popup-result-target='main.rec' " + attrs + ">" +
		noteCommand("mouse-xbutton-release", "xbutton") + "</ui:button-base>";
}

TEST(CButton, ItemListsMarkEmptyAndUndefinedAndShortListsCycle)
{
	// A list whose single item is "---" counts as empty and disables the button. The title "?"
	// matches no item, which makes the value undefined but leaves the button usable.
	CButtonTree tree(dropDown("empty", {"---"}) + dropDown("unknown", {"a", "b", "c"}, "title='?'") +
		dropDown("two", {"a", "b"}, "selected-item='1'"));
	ASSERT_EQ("", tree.error);
	CButton* empty = tree.button("empty");
	EXPECT_EQ(1, empty->getAttrInt("is-item-list-empty"));
	EXPECT_EQ(1, empty->getAttrInt("is-value-undefined"));
	EXPECT_TRUE(empty->isDisabled());
	CButton* unknown = tree.button("unknown");
	EXPECT_EQ(0, unknown->getAttrInt("is-item-list-empty"));
	EXPECT_EQ(1, unknown->getAttrInt("is-value-undefined"));
	EXPECT_FALSE(unknown->isDisabled());
	// A title that equals one of the items defines the value again.
	EXPECT_EQ("", takeText(unknown->setAttr(CString("title"), CString("b"), true)));
	EXPECT_EQ(0, unknown->getAttrInt("is-value-undefined"));

	EXPECT_EQ("", tree.run("two", "popup-toggle-check-release"));
	// The first toggle asked for index 0 from selection 1. Selecting 0 by hand makes the second
	// toggle ask for 1.
	EXPECT_EQ("", takeText(tree.button("two")->setAttrInt(CString("selected-item"), 0, true)));
	EXPECT_EQ("", tree.run("two", "popup-toggle-check-release"));
	EXPECT_EQ((std::vector<std::string>{"index 0", "index 1"}), tree.recorder()->events);
	// Three items never cycle; their press is for the popup, which stays alone while open.
	EXPECT_EQ("", tree.run("unknown", "popup-toggle-check-release"));
	CAttrMap created;
	// The recorder stands for the popup window, so a request to close it would be noted too. The
	// unchanged count of two after the press rules out that request as well as a new result.
	created.findOrInsertCStr("window")->value.setFromString(CString("main.rec"));
	created.findOrInsertCStr("is-local-popup")->value.setInt(1);
	EXPECT_EQ("", takeText(unknown->runEvent(CString("popup-created"), created)));
	EXPECT_EQ("", tree.run("unknown", "popup-toggle-check-press"));
	EXPECT_EQ(2u, tree.recorder()->events.size()) << "an open popup is not toggled again";
	// The button is made active as if its popup were showing, so that "popup-closed" has something
	// to reset.
	EXPECT_EQ("", takeText(unknown->setAttrInt(CString("is-active"), 1, true)));
	EXPECT_EQ("", tree.run("unknown", "popup-closed"));
	EXPECT_FALSE(unknown->getIsActive());
}

TEST(CButton, WheelStepsOverUsableItemsWrappingAndOnlyWhenAllowed)
{
	// Entries 1 and 2 cannot be chosen and are stepped over, which leaves 0, 3 and 4.
	const std::vector<std::string> items = {"a", "[IMG=is.button#HR:Action]", "[N/A] b", "c", "d"};
	CButtonTree tree(dropDown("list", items) + dropDown("blocked", items, "is-mouse-wheel-disabled='true'") +
		dropDown("single", {"only", "[N/A] x", "[IMG=is.button#HR:Action]"}));
	ASSERT_EQ("", tree.error);
	const auto wheel = [&](const char* name, double delta) {
		CAttrMap params;
		// A negative delta steps forward through the list, a positive one backward.
		params.findOrInsertCStr("delta")->value.setDouble(delta);
		return takeText(tree.button(name)->runEvent(CString("mouse-wheel"), params));
	};
	const auto select = [&](const char* name, int index) {
		return takeText(tree.button(name)->setAttrInt(CString("selected-item"), index, true));
	};
	// A reference to the recorder's own list, so it also shows the events noted after this line.
	std::vector<std::string>& events = tree.recorder()->events;
	// From 0 a step forward skips 1 and 2 and gives 3. The selection is still 0, so a step back
	// wraps to 4. From 4 forward wraps to 0, and from 3 backward skips 2 and 1 and gives 0.
	EXPECT_EQ("", wheel("list", -1.0));
	EXPECT_EQ("", wheel("list", 1.0));
	EXPECT_EQ("", select("list", 4));
	EXPECT_EQ("", wheel("list", -1.0));
	EXPECT_EQ("", select("list", 3));
	EXPECT_EQ("", wheel("list", 1.0));
	// The xbutton commands run before each result, also when the step wraps around.
	EXPECT_EQ((std::vector<std::string>{"xbutton", "index 3 combined", "xbutton", "index 4 combined", "xbutton",
				  "index 0 combined", "xbutton", "index 0 combined"}),
		events);
	events.clear();
	EXPECT_EQ("", wheel("blocked", -1.0));
	EXPECT_TRUE(events.empty()) << "not even the xbutton commands";
	// Only entry 0 can be chosen here, so the search wraps back to the item already selected.
	EXPECT_EQ("", wheel("single", -1.0));
	EXPECT_EQ((std::vector<std::string>{"xbutton"}), events) << "stepping onto the current item sends nothing";
}

} // namespace
} // namespace ZEM_UNITY_ID
