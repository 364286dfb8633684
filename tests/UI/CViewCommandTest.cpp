/*
 * Checks what a view's commands do when an event is run on it: send another event, change states
 * or attributes, or reset a shared attribute. Most tests load a view with its commands from
 * markup, run events through runWith and read the notes the view recorded. An empty result means
 * the run succeeded, which also covers events without a command and targets that are only logged.
 * Conditions depend on running transitions too, so that test steps the clock between events.
 */
#include "UI/CViewCommand.h"

#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CMainLoop.h"
#include "support/StateSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::CStateTree;
using zem_test::takeFirstLine;
using zem_test::text;

namespace {

// Runs the view's commands of the event with one parameter "x" (and "y" when asked).
std::string runWith(zem_test::CNoteView* view, const char* event, bool withY = false)
{
	// The two types differ on purpose: x is a double and shows up in notes as "1.5000", while y is
	// an integer that no command here forwards.
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(1.5);
	if (withY)
		params.findOrInsertCStr("y")->value.setInt(7);
	return takeFirstLine(view->runCommand(CString(event), params));
}

} // namespace

TEST(CViewCommand, RunsTheEventBeforeChangingStates)
{
	CStateTree tree("<test:note-view name='v' has-view-states='true'>"
					"<ui:view-command on-event='mouse-release' run-event='note' set-state='pushed'/></test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");
	// Makes the view record whether "pushed" is active at the moment the note event arrives.
	// "[inactive]" followed by an active state afterwards proves the order.
	v->stateAtNote = "pushed";
	EXPECT_EQ("", runWith(v, "mouse-release"));
	EXPECT_EQ(std::vector<std::string>{"v [inactive]"}, v->seen);
	EXPECT_TRUE(v->isStateActive(CString("pushed")));
	EXPECT_EQ("", runWith(v, "mouse-press")) << "no command bound";
	EXPECT_EQ(1u, v->seen.size());
}

TEST(CViewCommand, MissingTargetsAreLoggedAndTheOthersStillRun)
{
	CStateTree tree("<test:note-view name='v'><ui:view-command on-event='mouse-release' run-event='note' "
					"run-event-target='^missing .'/></test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");
	EXPECT_EQ("", runWith(v, "mouse-release"));
	// "^missing" is looked up beside the view and "." is the view itself. The failed lookup costs
	// one log line, not an error, and the second target still gets its note.
	EXPECT_EQ(std::vector<std::string>{"Target not found: '^missing' (command mouse-release) // main.v"}, tree.lines());
	EXPECT_EQ(std::vector<std::string>{"v"}, v->notes);
}

TEST(CViewCommand, ParametersComeFromTheObjectAndForwardedNames)
{
	CStateTree tree("<test:note-view name='v'>"
					"<ui:view-command name='c' on-event='mouse-press' run-event='note' run-event-params='.p' "
					"run-event-forward-params='x z'>"
					"<core:object name='p' popup-tag='ui:win-message'><ui:param-data attr='x' value='default'/>"
					"<ui:param-data attr='title' value='Hello'/></core:object></ui:view-command>"
					"<ui:view-command name='bad' on-event='mouse-cancel' run-event='note' run-event-params='.p' "
					"run-event-forward-params='x'><core:object name='p'><ui:param-data attr='a' value='1'/>"
					"<core:object name='odd'/></core:object></ui:view-command></test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");

	// "x" forwarded over the object's entry; "z" not in the event: the object's entries stay.
	EXPECT_EQ("", runWith(v, "mouse-press", true));
	// Without event parameters there is nothing to forward, so x falls back to the object's own
	// "default".
	EXPECT_EQ("", takeFirstLine(v->runCommand(CString("mouse-press"))));
	const std::vector<std::string> expected = {
		"v popup-tag=ui:win-message title=Hello x=1.5000", "v popup-tag=ui:win-message title=Hello x=default"};
	EXPECT_EQ(expected, v->notes);

	v->notes.clear();
	// The nested object is not a parameter entry, so building the parameters fails and the event
	// must not be sent at all.
	EXPECT_EQ("Unexpected tag 'core:object', expected <param>.", runWith(v, "mouse-cancel"));
	EXPECT_TRUE(v->notes.empty());
}

TEST(CViewCommand, ConditionsWaitForTransitionsToEnd)
{
	CStateTree tree("<test:note-view name='v' has-view-states='true'>"
					"<ui:view-state state-name='on' state-attrs='color-state' color-state='On' duration='0' "
					"morph-duration='0.2'/>"
					"<ui:view-command on-event='mouse-release' condition-state-set='on' run-event='note'/>"
					"<ui:view-command on-event='mouse-press' condition-state-unset='on' run-event='note'/>"
					"</test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");
	// Lets anything left from start-up settle first, as a running transition would hold back the
	// condition checked next.
	EXPECT_EQ("", tree.frameAt(10.5));
	EXPECT_EQ("", runWith(v, "mouse-press"));
	EXPECT_EQ(1u, v->notes.size()) << "not active, nothing running";
	EXPECT_EQ("", takeFirstLine(v->setState(CString("on"), false)));
	// While the cross-fade runs neither command may act, neither the one that needs "on" set nor
	// the one that needs it unset, so the count stays at 1.
	EXPECT_EQ("", runWith(v, "mouse-release"));
	EXPECT_EQ("", runWith(v, "mouse-press"));
	EXPECT_EQ(1u, v->notes.size()) << "a cross-fade runs";
	// Two frames are needed: the first, 0.5 after the start of a 0.2 fade, reaches the target, and
	// the next one ends the transition.
	EXPECT_EQ("", tree.frameAt(11.0));
	EXPECT_EQ("", tree.frameAt(11.1));
	EXPECT_EQ("", runWith(v, "mouse-release"));
	EXPECT_EQ(2u, v->notes.size());
}

TEST(CViewCommand, AttributeSteps)
{
	CStateTree tree("<test:note-view name='v' flag='true'>"
					"<ui:view-command on-event='a' toggle-attr='absent'/>"
					"<ui:view-command on-event='b' toggle-attr='flag'/>"
					"<ui:view-command on-event='c' set-attr='title' set-attr-value='Hi'/>"
					"<ui:view-command on-event='d' set-attr='title' set-attr-target='^other' set-attr-value='There'/>"
					"<ui:view-command on-event='e' toggle-state='open' state-target='^other'/>"
					"</test:note-view><test:note-view name='other' has-view-states='true'/>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");
	zem_test::CNoteView* other = tree.view("main.other");
	for (const char* event : {"a", "b", "c", "d", "e"})
		EXPECT_EQ("", runWith(v, event)) << event;
	// A missing attribute counts as off, so toggling it gives 1, while flag goes from true to 0.
	EXPECT_EQ(1, v->getAttrInt("absent"));
	EXPECT_EQ(0, v->getAttrInt("flag"));
	EXPECT_EQ("Hi", text(v->getAttrString("title")));
	EXPECT_EQ("There", text(other->getAttrString("title")));
	EXPECT_TRUE(other->isStateActive(CString("open")));
}

TEST(CViewCommand, CommandsBindToTheirViewOnly)
{
	CStateTree tree("<core:object name='o'><ui:view-command on-event='x'/></core:object>");
	EXPECT_EQ("Parent object is not a view.", tree.error);

	CStateTree removal("<test:note-view name='v'><ui:view-command name='c' on-event='x' run-event='note'/></test:note-view>");
	ASSERT_EQ("", removal.error);
	zem_test::CNoteView* v = removal.view("main.v");
	// Releasing the command must also unbind it from the view; the event then finds nothing to run
	// and still succeeds.
	removal.root->findObject(CString("main.v.c"))->release();
	EXPECT_EQ("", runWith(v, "x"));
	EXPECT_TRUE(v->notes.empty());
}

TEST(CViewCommand, ResetSharedAttrStoresTheDefault)
{
	// Settings go to a folder of the test's own.
	zem_test::TempFolder tmp;
	// The old value is copied because setenv may invalidate the text getenv returned; later the
	// pointer only tells whether the variable was set.
	const char* old = std::getenv("XDG_CONFIG_HOME");
	const std::string oldHome = old != nullptr ? old : "";
	setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
	zem::CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), tmp.string("prefs/"));
	zem::CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	zem::CMainLoop::setMain(&loop);
	{
		// The inner block destroys the tree, and the shared attribute in it, before the main loop
		// is withdrawn and the scopes are destroyed.
		CStateTree tree("<test:note-view name='v'><core:shared-attribute name='speed' storage-type='local' "
						"attribute='speed' def-value='0.8'/>"
						"<ui:view-command on-event='x' reset-shared-attr='.speed'/>"
						"<ui:view-command on-event='y' reset-shared-attr='.'/></test:note-view>");
		ASSERT_EQ("", tree.error);
		auto* shared = zem_test::findIn<zem::CSharedAttribute>(tree.root, "main.v.speed");
		ASSERT_NE(nullptr, shared);
		// Moves the value away from its default of 0.8, since otherwise the reset below would
		// prove nothing. The loop is run before each read, so that pending work is done by then.
		EXPECT_EQ(nullptr, shared->storeValue(CString("0.3")));
		loop.processReady();
		EXPECT_EQ("0.3", text(shared->getAttrString("speed")));
		zem_test::CNoteView* v = tree.view("main.v");
		EXPECT_EQ("", runWith(v, "y")) << "not a shared attribute: nothing";
		EXPECT_EQ("", runWith(v, "x"));
		loop.processReady();
		EXPECT_EQ("0.8", text(shared->getAttrString("speed")));
	}
	zem::CMainLoop::setMain(nullptr);
	zem::CAppData::destroyScopes();
	// A variable that was not set is removed again, as an empty value is not the same as none.
	if (old != nullptr)
		setenv("XDG_CONFIG_HOME", oldHome.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace ZEM_UNITY_ID
