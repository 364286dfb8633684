// The parameter group controller: which bridges it gathers, the names of its undo steps, and the
// commands a copy or a reset sends to the instance, one undo step each.
#include "UI/Controls/CParamGroupController.h"

#include "Core/CAttrMap.h"
#include "UI/CParamGroupSelector.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CParamGroupController;
using zem::CString;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;

// Handed to the base tree as a callback. The 0.25 differs from the 0.75 that the copy test later
// sends to the other group.
void describeParams(CRecordingConnector& connector)
{
	for (const char* name : {"a", "b", "c", "x"})
		connector.describe(name, CParamSpec{name}, {{0.25}});
}

// Three bridges under the controller "ui.eq" ("Key filter"), one more plus the key filter's under
// "ui.main" (no title), and "ui.colours" ("UI color") over one bridge; the current group is fixed.
struct CControllerTree : zem_test::CUIParamTree
{
	// The counter gives each tree its own file name, such as "GroupController1.xml". The children
	// cover three cases: one with a bridge, one naming another controller through "object", and
	// "none" with neither. The child "missing" names a bridge that does not exist.
	explicit CControllerTree(int currentGroup)
		: CUIParamTree("GroupController" + std::to_string(++made) + ".xml",
			  zem_test::bridgeXml("a-bridge", "a") + zem_test::bridgeXml("b-bridge", "b") + zem_test::bridgeXml("c-bridge", "c") +
				  zem_test::bridgeXml("x-bridge", "x") +
				  "<ui:param-group-selector name='groupsel' interface-client='ui.interface-client' group-index='" +
				  std::to_string(currentGroup) +
				  "'/>"
				  "<ui:param-group-controller name='eq' title='Key filter' interface-client='ui.interface-client' group-selector='ui.groupsel'>"
				  "<core:object name='a' bridge='ui.a-bridge'/><core:object name='b' bridge='ui.b-bridge'/>"
				  "<core:object name='c' bridge='ui.c-bridge'/><core:object name='none'/></ui:param-group-controller>"
				  "<ui:param-group-controller name='main' title='' interface-client='ui.interface-client' group-selector='ui.groupsel'>"
				  "<core:object name='x' bridge='ui.x-bridge'/><core:object name='key-filter' object='ui.eq'/>"
				  "<core:object name='missing' bridge='ui.nothing-bridge'/></ui:param-group-controller>"
				  "<ui:param-group-controller name='colours' title='UI color' interface-client='ui.interface-client' group-selector='ui.groupsel'>"
				  "<core:object name='x' bridge='ui.x-bridge'/></ui:param-group-controller>",
			  "", describeParams)
	{
	}
	// The joined string is a temporary that lives until the end of the full expression, so the
	// pointer from c_str() stays valid during the lookup.
	CParamGroupController* controller(const char* name) const
	{
		return get<CParamGroupController>((std::string("ui.") + name).c_str());
	}
	// Sends the text as the event's "text" parameter and returns the error text, empty on success.
	std::string copy(const char* controllerName, const char* text) const
	{
		CAttrMap params;
		params.findOrInsertCStr("text")->value.setFromCString(text);
		return zem_test::takeText(controller(controllerName)->runEvent(CString("copy-group-from"), params));
	}
	// The commands sent since the last clear, with their groups and undo labels.
	std::vector<std::string> sent() const
	{
		// Each command becomes one line, for example "change-param 0 in step", where an undo id of
		// -1 reads "alone". Other commands are left out. The parameter's name is not in the line,
		// so comparisons prove number, order and group, but not which parameter was meant.
		std::vector<std::string> lines;
		for (const auto& command : connector->sent)
		{
			if (command.command == "create-undo-data")
				lines.push_back("undo " + command.text);
			else if (command.command == "change-param" || command.command == "reset-param")
				lines.push_back(command.command + " " + std::to_string(command.group) +
					(command.undoId != -1 ? " in step" : " alone"));
			else if (command.command == "submit-undo-data")
				lines.push_back("submit");
		}
		return lines;
	}

	// Shared by all trees of the test program and raised before use, so the first tree gets 1.
	static inline int made = 0;
};

TEST(CParamGroupController, GathersItsBridgesAndThoseOfTheNamedController)
{
	CControllerTree tree(0);
	ASSERT_EQ("", tree.error);
	EXPECT_EQ(3, tree.controller("eq")->getBridgeCount()) << "a child with neither bridge nor object adds nothing";
	CParamGroupController* main = tree.controller("main");
	ASSERT_EQ(5, main->getBridgeCount()) << "its own, the key filter's three, and the missing one";
	// Bridges stand in the order of the children, with the named controller's put in at its place:
	// x at 0, a to c at 1 to 3. The unresolved one keeps slot 4 with a null target, so the count
	// can be higher than the number of bridges that run.
	EXPECT_EQ(tree.bridge("ui.x-bridge"), main->getBridgeTarget(0).get());
	EXPECT_EQ(tree.bridge("ui.a-bridge"), main->getBridgeTarget(1).get());
	EXPECT_EQ(tree.bridge("ui.c-bridge"), main->getBridgeTarget(3).get());
	EXPECT_EQ(nullptr, main->getBridgeTarget(4).get()) << "skipped when it runs";
}

TEST(CParamGroupController, NamesItsUndoStepsAfterTheGroupsAndItsTitle)
{
	CControllerTree tree(0);
	ASSERT_EQ("", tree.error);
	// Group arguments count from 0 and the names from 1. For a reset, a title replaces the word
	// "Group"; for a copy, it follows in brackets, and copyUndoName takes the source group first.
	// An empty title leaves the plain form.
	EXPECT_EQ("Key filter (1) reset", zem_test::text(tree.controller("eq")->resetUndoName(0)));
	EXPECT_EQ("Group 1 reset", zem_test::text(tree.controller("main")->resetUndoName(0)));
	EXPECT_EQ("Group 2 to 1 copy", zem_test::text(tree.controller("main")->copyUndoName(1, 0)));
	EXPECT_EQ("Group 2 to 1 copy (UI color)", zem_test::text(tree.controller("colours")->copyUndoName(1, 0)));
}

TEST(CParamGroupController, CopiesAnotherGroupIntoTheCurrentOneInOneStep)
{
	CControllerTree tree(0);
	ASSERT_EQ("", tree.error);
	// Gives group index 1 values worth copying; the clear afterwards keeps these from showing up
	// in the list of sent commands.
	for (const char* name : {"a", "b", "c", "x"})
		ASSERT_EQ("", tree.connector->sendValues(name, 1, 0, {0.75}));
	tree.connector->clear();
	// Only a number after the last ";" counts, and never the current group.
	for (const char* ignored : {"Main;1", "1", "x", "", "Side;0", "Side;-3"})
	{
		// "Main;1" is index 0, the current group. "Side;0" and "Side;-3" fall below the first
		// group, and the others have no ";". None of them may open an undo step, not even an empty
		// one.
		EXPECT_EQ("", tree.copy("main", ignored)) << ignored;
		EXPECT_TRUE(tree.sent().empty()) << ignored;
	}
	EXPECT_EQ("", tree.copy("main", "Side;2"));
	// "Side;2" is index 1 as the source. Four changes go to group 0, for x, a, b and c; the fifth
	// bridge has no target and is passed over.
	const std::vector<std::string> expected{"undo Group 2 to 1 copy", "change-param 0 in step", "change-param 0 in step",
		"change-param 0 in step", "change-param 0 in step", "submit"};
	EXPECT_EQ(expected, tree.sent()) << "each bridge's row of group 2 as a change of group 1";
}

TEST(CParamGroupController, ResetsTheCurrentGroupInOneStep)
{
	// The current group is index 1 here, so the undo name says 2 while the commands carry 1.
	CControllerTree tree(1);
	ASSERT_EQ("", tree.error);
	tree.connector->clear();
	EXPECT_EQ("", zem_test::takeText(tree.controller("eq")->runEvent(CString("reset-group"))));
	const std::vector<std::string> expected{
		"undo Key filter (2) reset", "reset-param 1 in step", "reset-param 1 in step", "reset-param 1 in step", "submit"};
	EXPECT_EQ(expected, tree.sent());
	tree.connector->clear();
	CAttrMap none;
	// This event reaches the controller too but must send none of the listed commands; the clear
	// before it makes the empty list meaningful.
	EXPECT_EQ("", zem_test::takeText(tree.controller("eq")->runEvent(CString("group-change"), none)));
	EXPECT_TRUE(tree.sent().empty());
}

} // namespace
} // namespace ZEM_UNITY_ID
