/*
 * Tests the selector that makes a row of buttons from a title list or a count, keeps at most one
 * of them active and, in its derived kinds, stores the choice in a shared attribute. Each test
 * loads a small view tree, then presses buttons through their own view commands or changes
 * attributes and lists directly. A press lights its button at once, whereas the stored value
 * returns through a binding only when the main loop is run. Replaced buttons likewise leave the
 * selector's list immediately but are released by the loop, so many checks depend on whether
 * processReady() has been called yet.
 */
#include "UI/Controls/CSelector.h"

#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CMainLoop.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorSharedAttr.h"
#include "support/EditorTree.h"
#include "support/MainLoopTreeTest.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

ZEM_ERROR_SOURCE("tests/UI/Controls/CSelectorTest");

using zem::CAttrMap;
using zem::CAttrValue;
using zem::CButton;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CMainLoop;
using zem::CObject;
using zem::CSelectorFPS;
using zem::CSelectorSharedAttr;
using zem::CSharedAttribute;
using zem::CString;
using zem::CStringList;
using zem::CValueList;
using zem::CView;

// Hiding fails while this is set: the button of a rebuild that cannot take its old buttons down.
bool g_failHiding = false;

// Adds nothing in C++. The failing behaviour lies in the descriptor registered for its tag, which
// wraps the handler of "is-hidden".
class CHideFailingButton : public CButton
{
};

// Called before every test, so it returns early once the tag exists. The tag "ui:button-base" must
// be registered by then, because its descriptor is copied.
void registerSelectorTestTags()
{
	if (CClassRegistry::findCreator(CString("test:hide-failing-button")) != nullptr)
		return;
	zem_test::registerTag("test:hide-failing-button", &zem_test::createObject<CHideFailingButton>, [](CClassDescriptor& d) {
		d = *CClassRegistry::findCreator(CString("ui:button-base"))->descriptor;
		// The inherited handler has to be fetched before bindAttr replaces it in this descriptor;
		// otherwise the new handler would have nothing to pass the value on to.
		CClassDescriptor::FAttrHandler shown = *d.attrHandlers.findValue(CString("is-hidden"));
		// Static because the handler below captures nothing and still needs the inherited one
		// after this function has returned.
		static CClassDescriptor::FAttrHandler s_shown = shown;
		d.bindAttr("is-hidden", [](CObject* o, CAttrValue& value) -> CErrorChain* {
			// While the flag is set, any change of "is-hidden" fails, showing as well as hiding.
			// Otherwise the button behaves like a plain one.
			if (g_failHiding)
				return ZEM_ERROR(nullptr, "@zemstr_test_hide Cannot hide.");
			return s_shown(o, value);
		});
	});
}

// Selectors below a root view with the run-time templates they make their buttons from, over
// shared attributes of the test's own ("ui.fps-store", "ui.level-store"); the main loop delivers
// the stores' echoes and the releases of replaced buttons.
class CSelector : public zem_test::CMainLoopTreeTest
{
protected:
	void SetUp() override
	{
		CMainLoopTreeTest::SetUp();
		registerSelectorTestTags();
	}
	// A test that stops at a failed ASSERT may leave the flag set, and later tests that rebuild
	// such buttons would then fail too.
	void TearDown() override
	{
		CMainLoopTreeTest::TearDown();
		g_failHiding = false;
	}

	// Puts the given selectors below "main" and returns the load error, empty on success. It
	// overwrites root, so a test that loads twice has to release the first tree itself.
	std::string load(const std::string& selectors)
	{
		static int made = 0;
		// Names of their own: the scopes keep what earlier tests stored.
		const std::string n = std::to_string(++made);
		const std::string ui =
			"<core:shared-attribute name='fps-store' storage-type='local' attribute='fps' data-name='test-selector-fps-" + n + "' def-value='40'/>"
			"<core:shared-attribute name='level-store' storage-type='local' attribute='level' data-name='test-selector-level-" + n + "' def-value='1'/>";
		// A selector makes its buttons and their helper objects from templates found by tag name.
		// The ones here cover a working button, the button that fails to hide, and the parameter
		// and command objects each button gets.
		const std::string body = "<template name='ui:button'><ui:button-base has-view-states='true'/></template>"
								 "<template name='test:failing'><test:hide-failing-button has-view-states='true'/></template>"
								 "<template name='ui:run-event-params'><core:object/></template>"
								 "<template name='ui:param'><ui:param-data attr='' value=''/></template>"
								 "<template name='ui:view-command'><ui:view-command/></template>"
								 "<ui:view name='main' is-root-view='true'>" +
			selectors + "</ui:view>";
		std::string error;
		root = zem_test::loadViewTree("test/ui/selectors" + n + ".xml", body, error, "", ui);
		return error;
	}
	// The list is named "titles" because the selectors refer to it as ".titles", a path relative
	// to themselves. The texts are not escaped, so they must be free of markup characters.
	static std::string titleList(const std::vector<std::string>& titles)
	{
		std::string xml = "<ui:value-list-manual name='titles'>";
		for (const std::string& t : titles)
			xml += "<ui:textview-p>" + t + "</ui:textview-p>";
		return xml + "</ui:value-list-manual>";
	}
	// The default type is written with its namespace because the fixture is called CSelector too,
	// and the plain name would mean the fixture in here. Gives null if there is no such object or
	// it is of another class.
	template <typename T = zem::CSelector>
	T* selector(const char* name) const
	{
		return dynamic_cast<T*>(root->findObject(CString("main.") + CString(name)));
	}
	static std::string titles(const zem::CSelector& s, const char* attr = "title")
	{
		std::string joined;
		for (int i = 0; i < s.getButtonCount(); ++i)
			joined += (i > 0 ? "," : "") + zem_test::text(s.getButton(i)->getAttrString(attr));
		return joined;
	}
	// Which buttons say they are active, as "0100".
	static std::string lit(const zem::CSelector& s)
	{
		std::string flags;
		for (int i = 0; i < s.getButtonCount(); ++i)
			flags += s.getButton(i)->getAttrBool("is-active") ? "1" : "0";
		return flags;
	}
	// The mouse released on button i, as its view command raises it on the selector.
	static std::string release(zem::CSelector& s, int i)
	{
		// Goes through the button's own command instead of raising the event on the selector, so
		// the wiring between button and selector is tested as well.
		return zem_test::takeText(s.getButton(i)->runCommand(CString("mouse-release")));
	}
	// Changes the list the selector watches, which rebuilds the buttons. Returns an error text,
	// also when the selector has no list, so a caller can compare it with "".
	static std::string setTitles(zem::CSelector& s, const std::vector<std::string>& texts)
	{
		auto* list = dynamic_cast<CValueList*>(s.findObject(CString(".titles")));
		if (list == nullptr)
			return "no list";
		CStringList values;
		for (const std::string& t : texts)
			values.add(t.c_str());
		return zem_test::takeText(list->setValues(values));
	}
	// Error texts can run over several lines, and the tests compare only the message itself.
	// Without a line break the whole text is returned.
	static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
	std::string stored(const char* path, const char* attr) const
	{
		return zem_test::text(root->findObject(CString(path))->getAttrString(attr));
	}
};

TEST_F(CSelector, ButtonsComeFromTheTitlesOrTheCount)
{
	// Three sources of buttons side by side: a count alone, an empty list together with a count,
	// and a list whose titles may carry a key after the separator.
	ASSERT_EQ("", load("<ui:selector-shared-attr name='counted' button-count='3'/>"
					   "<ui:selector-shared-attr name='empty' button-count='3' button-title-list='.titles'>" +
		titleList({}) +
		"</ui:selector-shared-attr>"
		"<ui:selector-shared-attr name='keyed' separator-char='|' button-title-list='.titles' button-width='44' "
		"button-height='20' is-right-click-allowed='true'>" +
		titleList({"Fast|f", "Slow"}) + "</ui:selector-shared-attr>"));
	zem::CSelector* counted = selector("counted");
	ASSERT_NE(nullptr, counted);
	ASSERT_EQ(3, counted->getButtonCount());
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(("main.counted.button" + std::to_string(i)), zem_test::text(counted->getButton(i)->getFullName()));
	// With a count alone there are no titles to show, so each button gets "?" both as title and as
	// real title.
	EXPECT_EQ("?,?,?", titles(*counted));
	EXPECT_EQ("?,?,?", titles(*counted, "real-title"));
	EXPECT_EQ("left", zem_test::text(counted->getButton(0)->getAttrString("placement")));
	EXPECT_EQ("compact", zem_test::text(counted->getButton(0)->getAttrString("width")));
	EXPECT_EQ(0, selector("empty")->getButtonCount()) << "an empty list makes no button, whatever the count";

	zem::CSelector* keyed = selector("keyed");
	// Only the part before the separator is shown, while "real-title" keeps the full text from
	// which the key is taken.
	EXPECT_EQ("Fast,Slow", titles(*keyed));
	EXPECT_EQ("Fast|f,Slow", titles(*keyed, "real-title"));
	EXPECT_EQ("f", zem_test::text(keyed->keyOf(CString("Fast|f"))));
	// A title without a separator serves as its own key.
	EXPECT_EQ("Slow", zem_test::text(keyed->keyOf(CString("Slow"))));
	EXPECT_EQ("20", zem_test::text(keyed->getButton(1)->getAttrString("height")));
	EXPECT_EQ(1, keyed->getButton(1)->getAttrInt("is-right-click-allowed"));
	// Each button reaches the selector through its own view commands.
	for (const char* command : {"cmd-release", "cmd-cancel", "cmd-press-r", "cmd-release-r", "cmd-enter", "cmd-exit", "cmd-xbutton"})
		EXPECT_NE(nullptr, keyed->getButton(1)->findChild(CString(command))) << command;
	// The button's index travels with its events as a parameter value, so button 1 carries "1".
	// This is how the selector can tell which button was released.
	EXPECT_EQ("1", zem_test::text(keyed->getButton(1)->findObject(CString(".run-event-params.param"))->getAttrString("value")));
	CObject* xbutton = keyed->getButton(1)->findChild(CString("cmd-xbutton"));
	EXPECT_EQ("mouse-xbutton-release", zem_test::text(xbutton->getAttrString("on-event")));
	EXPECT_EQ("button-xbutton", zem_test::text(xbutton->getAttrString("run-event")));
	EXPECT_EQ("xbutton", zem_test::text(xbutton->getAttrString("run-event-forward-params")));
	// The target is the selector's full path, so the command finds it from inside the button.
	EXPECT_EQ("main.keyed", zem_test::text(xbutton->getAttrString("run-event-target")));
	// Only the extra mouse buttons need a parameter of the mouse event passed on; a plain release
	// forwards none.
	EXPECT_EQ("", zem_test::text(keyed->getButton(1)->findChild(CString("cmd-release"))->getAttrString("run-event-forward-params")));
	EXPECT_EQ("", release(*keyed, 1));
	EXPECT_EQ(1, keyed->getActiveIndex());
	EXPECT_EQ("01", lit(*keyed));
}

TEST_F(CSelector, TheFrameRateFollowsTheStoredValueAndAPressStoresItsTitle)
{
	// The value starts as a fixed 45, not bound to the store, and matches none of the six titles.
	// The binding is set further down, once the plain matching has been checked.
	ASSERT_EQ("", load("<ui:selector-fps name='fps' button-title-list='.titles' shared-attribute='ui.fps-store' value='45'>" +
		titleList({"20", "30", "40", "50", "60", "72"}) + "</ui:selector-fps>"));
	auto* fps = selector<CSelectorFPS>("fps");
	ASSERT_NE(nullptr, fps);
	EXPECT_EQ(-1, fps->getActiveIndex()) << "no button shows 45";
	EXPECT_EQ("000000", lit(*fps));
	// The value is compared with the titles, not used as an index: 60 is the fifth title, hence
	// button 4.
	ASSERT_EQ(nullptr, fps->setAttrInt(CString("value"), 60, true));
	EXPECT_EQ(4, fps->getActiveIndex());
	EXPECT_EQ("000010", lit(*fps));

	// A press stores the title; the store's echo comes back as "value" and changes nothing more.
	ASSERT_EQ(nullptr, fps->setAttr(CString("value"), CString("{*/ui.fps-store fps}"), true));
	EXPECT_EQ("", release(*fps, 1));
	// Checked before the loop runs: the button lights on the press itself and does not wait for
	// the stored value to come back.
	EXPECT_EQ("010000", lit(*fps));
	loop.processReady();
	EXPECT_EQ("30", stored("ui.fps-store", "fps"));
	EXPECT_EQ(30, fps->getAttrInt("value"));
	EXPECT_EQ(1, fps->getActiveIndex());

	// A release on the active button stores nothing: a value stored elsewhere meanwhile stays.
	auto* store = dynamic_cast<CSharedAttribute*>(root->findObject(CString("ui.fps-store")));
	// Written straight to the store, with the loop not yet run, so button 1 is still the active
	// one when it is released again. If that release stored its title, the 72 would be overwritten
	// by 30.
	ASSERT_EQ(nullptr, store->storeValue(CString("72")));
	EXPECT_EQ("", release(*fps, 1));
	loop.processReady();
	EXPECT_EQ("72", stored("ui.fps-store", "fps"));
	EXPECT_EQ(5, fps->getActiveIndex()) << "a value stored elsewhere lights its button";

	// An index outside 0 to 5 is not clamped; it becomes -1 and puts every light out.
	ASSERT_EQ(nullptr, fps->setAttrInt(CString("active-button"), 7, true));
	EXPECT_EQ(-1, fps->getActiveIndex()) << "no button 7 of 6";
	EXPECT_EQ("000000", lit(*fps));
}

TEST_F(CSelector, TheOversamplingLevelIsTheIndexPlusItsIncrement)
{
	// With value-incr -1 the stored level is the index minus 1, and the index is the level plus 1.
	// The default level 1 therefore lights button 2, and the levels run from -1 for "1X" to 2 for
	// "8X".
	ASSERT_EQ("", load("<ui:selector-shared-attr name='os' button-title-list='.titles' shared-attribute='ui.level-store' "
					   "value='{*/ui.level-store level}' value-incr='-1'>" +
		titleList({"1X", "2X", "4X", "8X"}) + "</ui:selector-shared-attr>"));
	auto* os = selector<CSelectorSharedAttr>("os");
	ASSERT_NE(nullptr, os);
	EXPECT_EQ(2, os->getActiveIndex()) << "the default level 1 shows 4X";
	ASSERT_EQ(nullptr, os->setAttrInt(CString("value"), -1, true));
	EXPECT_EQ("1000", lit(*os));
	EXPECT_EQ("1X", zem_test::text(os->getButton(os->getActiveIndex())->getAttrString("title")));

	// Button 3 gives 3 - 1 = 2, which is stored and then comes back as the same button.
	EXPECT_EQ("", release(*os, 3));
	loop.processReady();
	EXPECT_EQ("2", stored("ui.level-store", "level"));
	EXPECT_EQ(2, os->getAttrInt("value"));
	EXPECT_EQ(3, os->getActiveIndex());
	EXPECT_EQ("0001", lit(*os));

	// A release whose index is no number lights no button and stores no level (-1 - 1 would be
	// a level no button offers).
	CAttrMap params;
	// Raised on the selector directly, since a real button carries a proper number as its index.
	params.findOrInsertCStr("index")->value.setFromCString("x");
	EXPECT_EQ("", zem_test::takeText(os->runEvent(CString("button-released"), params)));
	EXPECT_EQ(-1, os->getActiveIndex());
	loop.processReady();
	EXPECT_EQ("2", stored("ui.level-store", "level"));
}

TEST_F(CSelector, TheActiveButtonSurvivesARebuildWhileItsKeyStays)
{
	ASSERT_EQ("", load("<ui:selector-shared-attr name='keyed' separator-char='|' button-title-list='.titles'>" +
		titleList({"A|1", "B|2"}) + "</ui:selector-shared-attr>"));
	zem::CSelector* keyed = selector("keyed");
	// Button 1 has the key "2", taken from "B|2". The rebuilds below decide by this key whether
	// the button stays active.
	ASSERT_EQ(nullptr, keyed->setAttrInt(CString("active-button"), 1, true));
	// Only the first title changes. Index 1 still has the key "2", so its button stays active
	// although it is a newly made one.
	ASSERT_EQ("", setTitles(*keyed, {"C|3", "B|2"}));
	EXPECT_EQ("C,B", titles(*keyed));
	EXPECT_EQ(1, keyed->getActiveIndex());
	EXPECT_EQ("01", lit(*keyed));
	// Index 1 now has the key "1" instead of "2", so the active button is not kept and the
	// selection goes to button 0.
	ASSERT_EQ("", setTitles(*keyed, {"B|2", "A|1"}));
	EXPECT_EQ(0, keyed->getActiveIndex()) << "another key at the active index: the first button";
	EXPECT_EQ("10", lit(*keyed));

	// The old buttons are hidden at once and released after the event.
	ASSERT_EQ("", setTitles(*keyed, {"A|1", "B|2", "C|3"}));
	ASSERT_EQ(nullptr, keyed->setAttrInt(CString("active-button"), 2, true));
	loop.processReady();
	// Counted after the loop has run, because replaced buttons remain children until they are
	// released. The one subtracted is the title list.
	EXPECT_EQ(3, keyed->getChildCount() - 1) << "three buttons and the list";
	// The active index was 2 and only 0 and 1 are left, so there is no key to compare any more.
	ASSERT_EQ("", setTitles(*keyed, {"A|1", "B|2"}));
	EXPECT_EQ(0, keyed->getActiveIndex()) << "a list shrunk under the active index lights the first button";
	EXPECT_EQ("10", lit(*keyed));
	ASSERT_EQ("", setTitles(*keyed, {}));
	EXPECT_EQ(-1, keyed->getActiveIndex()) << "and none without buttons";
	loop.processReady();
	EXPECT_EQ(1, keyed->getChildCount()) << "only the list is left";
}

TEST_F(CSelector, AMissingTemplateFailsTheRebuild)
{
	// The buttons are made while the tree loads, so a missing template already shows up as the
	// load error.
	EXPECT_EQ("Run-time template 'test:none' does not exist.",
		load("<ui:selector-shared-attr name='broken' button-count='2' button-tag='test:none'/>"));
	// The failed load still leaves a tree in root. It is released here because the next load()
	// replaces the pointer.
	root->release();
	root = nullptr;

	ASSERT_EQ("", load("<ui:selector-shared-attr name='s' button-count='2'/>"));
	zem::CSelector* s = selector("s");
	ASSERT_EQ(2, s->getButtonCount());
	// Kept to look at the button after it has left the selector's list. The pointer may be used
	// below only because the loop, which releases replaced buttons, has not run in between.
	CView* old = s->getButton(0);
	ASSERT_EQ(nullptr, s->setAttr(CString("button-tag"), CString("test:none"), true));
	EXPECT_EQ("Run-time template 'test:none' does not exist.",
		firstLine(zem_test::takeText(s->runEvent(CString("rebuild-buttons")))));
	// The old buttons are gone from the list and hidden although no new ones could be made: a
	// failed rebuild leaves the selector empty, not with its former buttons.
	EXPECT_EQ(0, s->getButtonCount());
	EXPECT_TRUE(old->getAttrBool("is-hidden"));
	for (const char* tag : {"param-data-tag", "view-command-tag", "run-event-params-tag"})
	{
		// The button template is made valid again first, so the failure in each round comes from
		// the one helper tag that is set next.
		ASSERT_EQ(nullptr, s->setAttr(CString("button-tag"), CString("ui:button"), true));
		ASSERT_EQ(nullptr, s->setAttr(CString(tag), CString("test:none"), true));
		EXPECT_NE("", zem_test::takeText(s->runEvent(CString("rebuild-buttons")))) << tag;
		// Takes the bad name away again, so it cannot cause the failure expected for the next tag.
		ASSERT_EQ(nullptr, s->setAttr(CString(tag), CString(), true));
	}
}

// The old buttons leave the list before anything can fail: a failing hide must not leave a
// button that the bridge releases in the list (ASan sees the use).
TEST_F(CSelector, AFailingHideLeavesNoReleasedButtonInTheList)
{
	ASSERT_EQ("", load("<ui:selector-shared-attr name='s' button-tag='test:failing' button-title-list='.titles'>" +
		titleList({"A", "B", "C"}) + "</ui:selector-shared-attr>"));
	zem::CSelector* s = selector("s");
	ASSERT_EQ(3, s->getButtonCount());
	ASSERT_EQ(nullptr, s->setAttrInt(CString("active-button"), 1, true));
	// Set only after loading, so the first three buttons are built normally and it is the rebuild
	// that fails.
	g_failHiding = true;
	EXPECT_EQ("Cannot hide.", firstLine(zem_test::takeText(s->runEvent(CString("rebuild-buttons")))));
	// Checked before the loop releases the old buttons. If one were still listed, the next use of
	// the list would touch a released object.
	EXPECT_EQ(0, s->getButtonCount());
	loop.processReady();
	// The one remaining child is the title list. The failed hide has not kept the buttons from
	// being released.
	EXPECT_EQ(1, s->getChildCount()) << "every old button released";
	g_failHiding = false;
	// The same rebuild succeeds once hiding works, and the press below shows that the new buttons
	// are wired up again.
	ASSERT_EQ("", zem_test::takeText(s->runEvent(CString("rebuild-buttons"))));
	ASSERT_EQ(3, s->getButtonCount());
	EXPECT_EQ("", release(*s, 2));
	EXPECT_EQ("001", lit(*s));
}

// Random title lists with random separators, active buttons and presses: the buttons always
// match the list, at most one is lit, and it is the active one.
TEST_F(CSelector, RandomTitleListsKeepTheButtonsConsistent)
{
	// The store is given but not bound to "value", so presses write levels while the active button
	// changes only through presses, rebuilds and the attribute.
	ASSERT_EQ("", load("<ui:selector-shared-attr name='s' separator-char='|' button-title-list='.titles' "
					   "shared-attribute='ui.level-store'>" +
		titleList({"A"}) + "</ui:selector-shared-attr>"));
	zem::CSelector* s = selector("s");
	std::mt19937 random(79);
	// Contains single and doubled separators, an empty piece and texts that look like a reference
	// or a placeholder. Titles can thus be empty, repeated, or have an empty part on either side
	// of a separator.
	const char* const pieces[] = {"A", "B", "|", "1", "2", "||", "", "{x}", "%s"};
	for (int round = 0; round < 300; ++round)
	{
		std::vector<std::string> texts(random() % 6);
		for (std::string& t : texts)
			for (unsigned n = random() % 4; n > 0; --n)
				t += pieces[random() % std::size(pieces)];
		ASSERT_EQ("", setTitles(*s, texts)) << round;
		// Each text makes a button, even if it is empty or a duplicate of another.
		ASSERT_EQ(static_cast<int>(texts.size()), s->getButtonCount()) << round;
		switch (random() % 3)
		{
		case 0:
			// Gives -2 to 5, so that indexes below and beyond the buttons occur as well. The cast
			// comes before the subtraction because the random number is unsigned and would wrap
			// round below zero.
			ASSERT_EQ(nullptr, s->setAttrInt(CString("active-button"), static_cast<std::int32_t>(random() % 8) - 2, true));
			break;
		case 1:
			// An empty list leaves nothing to press, and the remainder below would divide by zero.
			if (s->getButtonCount() > 0)
			{
				ASSERT_EQ("", release(*s, static_cast<int>(random() % s->getButtonCount())));
			}
			break;
		default:
			// The loop runs only in some rounds, so replaced buttons from several rebuilds can
			// wait for release together.
			loop.processReady();
		}
		const std::string flags = lit(*s);
		const auto litCount = std::count(flags.begin(), flags.end(), '1');
		ASSERT_LE(litCount, 1) << round;
		// With no buttons this demands a negative index, as 0 would not be less than 0.
		ASSERT_LT(s->getActiveIndex(), s->getButtonCount()) << round;
		// No lit button is allowed too, for instance after an index out of range; the active index
		// is then not used to look into the flags.
		if (litCount == 1)
		{
			ASSERT_EQ('1', flags[static_cast<std::size_t>(s->getActiveIndex())]) << round;
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
