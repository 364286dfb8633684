// The UI parameter undo group: one user action over several UI parameters as one undo step,
// its label, and what it sends to open, submit, remove and merge steps.
#include "UI/CUIParamUndoGroup.h"

#include "Audio/CAudioInterfaceClient.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "support/ErrorText.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/UIParamTree.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CUIParam;
using zem::CUIParamUndoGroup;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using Commands = std::vector<std::string>;

// "gain" ("Gain", one group), "mgain" ("Gain", several groups), "pa" and "pb" ("Point A",
// "Point B", several groups), and the group names ("names": every group named "A"), read only
// when the client is given them. UI parameters below "h": g and g2 on gain, m0, m1 and m9 on
// mgain in groups 0, 1 and 9, a and b on pa and pb, and one on a bridge never described.
class CUndoTree
{
public:
	explicit CUndoTree(bool namedGroups)
	{
		// The tags come first because the XML below uses test: elements.
		zem_test::registerUIParamTestTags();
		const std::string ui = std::string("<test:recording-connector name='interface-client-connector'/>") +
			"<audio:interface-client name='interface-client' client-connector='^interface-client-connector'" +
			(namedGroups ? " group-names-param='names'" : "") + "/>" + zem_test::bridgeXml("gain-bridge", "gain") +
			zem_test::bridgeXml("mgain-bridge", "mgain") + zem_test::bridgeXml("pa-bridge", "pa") +
			zem_test::bridgeXml("pb-bridge", "pb") + zem_test::bridgeXml("absent-bridge", "absent");
		std::string body = "<test:param-handler name='h'>";
		// Each row gives name, bridge and group. "absent" gets a bridge but no describe() call
		// below, so it stays without a description.
		for (const auto& [name, bridge, group] :
			{std::tuple{"g", "gain", "0"}, std::tuple{"g2", "gain", "0"}, std::tuple{"m0", "mgain", "0"},
				std::tuple{"m1", "mgain", "1"}, std::tuple{"m9", "mgain", "9"}, std::tuple{"a", "pa", "0"},
				std::tuple{"b", "pb", "0"}, std::tuple{"absent", "absent", "0"}})
			body += std::string("<ui:ui-param name='") + name + "' bridge='ui." + bridge + "-bridge' group-selector='" + group + "'/>";
		body += "</test:param-handler>";
		root = zem_test::loadViewTree("UIParamUndoGroup" + std::to_string(++made) + ".xml", body, error, "", ui);
		// On a failed load the remaining pointers stay null, so a test must assert that error is
		// empty before it uses them.
		if (root == nullptr)
			return;
		connector = dynamic_cast<CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		client = dynamic_cast<zem::CAudioInterfaceClient*>(root->findObject(CString("ui.interface-client")));
		if (connector == nullptr || client == nullptr)
			return;
		CParamSpec gain{"Gain"};
		// With a single group there is nothing to tell apart, so labels for this parameter alone
		// carry no group.
		gain.isSingleGroup = true;
		connector->describe("gain", gain);
		connector->describe("mgain", CParamSpec{"Gain"});
		connector->describe("pa", CParamSpec{"Point A"});
		connector->describe("pb", CParamSpec{"Point B"});
		CParamSpec names{"Group names"};
		names.dataType = zem::kParamDataString;
		names.converter = "shared::audio.paramcvt.text";
		names.defaultTexts = {"A"};
		connector->describe("names", names);
		connector->pollBaseData();
		// Comes last, so that the commands a test sees are its own and not those of the setup.
		connector->clear();
	}
	~CUndoTree()
	{
		if (root != nullptr)
			root->release();
	}
	// Two copies would both release the same root.
	CUndoTree(const CUndoTree&) = delete;
	CUndoTree& operator=(const CUndoTree&) = delete;

	CUIParam* param(const std::string& name) const
	{
		return dynamic_cast<CUIParam*>(root->findObject(CString(("h." + name).c_str())));
	}
	// The command must have been sent at least once since the last clear(); back() on an empty
	// list is undefined.
	const zem_test::CSentCommand& last(const char* command) const { return *connector->of(command).back(); }

	static inline int made = 0;
	// Both scopes outlast the tree, since the destructor body releases the root before the members
	// are destroyed.
	zem_test::CSharedDataScope shared;
	zem_test::CSharedObjectScope writable;
	zem::CObject* root = nullptr;
	CRecordingConnector* connector = nullptr;
	zem::CAudioInterfaceClient* client = nullptr;
	std::string error;
};

TEST(CUIParamUndoGroup, AnActionWithoutChangesLeavesNoStep)
{
	CUndoTree tree(false);
	ASSERT_EQ(tree.error, "");
	CUIParamUndoGroup group;
	// init() opens a step at once, before a parameter is added, so an action without changes has a
	// step to remove later.
	group.init(tree.client);
	EXPECT_EQ(tree.connector->commands(), (Commands{"create-undo-data"}));
	EXPECT_EQ(tree.last("create-undo-data").text, "");
	EXPECT_FALSE(tree.last("create-undo-data").flag);
	const std::int32_t first = group.getUndoId();
	EXPECT_EQ(tree.last("create-undo-data").id, first);

	// "g" comes twice and "absent" has no description; with the null pointer below, six calls
	// leave three parameters held.
	for (const char* name : {"g", "a", "b", "g", "absent"})
		group.addUIParam(tree.param(name));
	group.addUIParam(nullptr);
	EXPECT_EQ(group.getUIParamCount(), 3) << "held once; one without a description is not held";
	// Adding a parameter hands the group's step id to its bridge, and that is how later changes
	// find their way into the step.
	EXPECT_EQ(tree.param("a")->getBridge()->getUndoId(), first);
	tree.connector->clear();
	group.commit(CString("Control point add"));
	// No change was made, so the step is removed instead of submitted and the given name is not
	// used. A fresh step follows, so the group is ready for the next action.
	EXPECT_EQ(tree.connector->commands(), (Commands{"remove-undo-data", "create-undo-data"}));
	EXPECT_EQ(tree.last("remove-undo-data").id, first);
	EXPECT_EQ(group.getUIParamCount(), 0);
	EXPECT_EQ(tree.param("a")->getBridge()->getUndoId(), -1) << "detached";
	EXPECT_NE(group.getUndoId(), first);
	EXPECT_EQ(group.getUndoId(), tree.last("create-undo-data").id);
	EXPECT_FALSE(tree.last("create-undo-data").flag);
}

TEST(CUIParamUndoGroup, LabelsNameTheParametersAndTheirGroups)
{
	struct CCase
	{
		bool namedGroups;
		std::vector<const char*> changed;
		const char* name;
		const char* label;
	};
	// When all the changes belong to one parameter, its own name wins over the given one. With
	// several, the given name is used, or the first parameter's name if it is empty. Groups follow
	// in the order added, each once and counted from 1, so m9 and m1 give "(10) (2)". If the
	// client knows group names, "A" stands in for the number. Single-group parameters add no
	// group: g with a gives "(1)" from a alone.
	const CCase cases[] = {
		{false, {"g"}, "", "Gain change"},
		{false, {"g"}, "Control point add", "Gain change"},
		{false, {"g", "g2"}, "", "Gain change"},
		{true, {"a", "b"}, "Control point add", "Control point add (A)"},
		{true, {"a", "b"}, "", "Point A change (A)"},
		{false, {"m9", "m1"}, "Control point remove", "Gain change (10) (2)"},
		{false, {"m0", "a"}, "Control point remove", "Control point remove (1)"},
		{false, {"g", "a"}, "", "Gain change (1)"},
	};
	for (const CCase& c : cases)
	{
		std::string trace = c.name;
		for (const char* name : c.changed)
			trace += std::string(" ") + name;
		SCOPED_TRACE(trace);
		CUndoTree tree(c.namedGroups);
		ASSERT_EQ(tree.error, "");
		CUIParamUndoGroup group;
		group.init(tree.client);
		// Read before the commit, which replaces it with the id of the next step.
		const std::int32_t step = group.getUndoId();
		for (const char* name : c.changed)
			group.addUIParam(tree.param(name));
		// The first parameter gets 0.5 and the second 0.75, so g2 still makes a change after g has
		// set the same value.
		double value = 0.25;
		for (const char* name : c.changed)
			tree.param(name)->setNormValue(0, -1, value += 0.25);
		// Without at least one change, the loop below would pass without checking anything.
		ASSERT_GE(tree.connector->count("change-param"), 1);
		for (const zem_test::CSentCommand* change : tree.connector->of("change-param"))
			EXPECT_EQ(change->undoId, step) << "every change goes into the group's step";
		tree.connector->clear();
		group.commit(CString(c.name));
		EXPECT_EQ(tree.connector->commands(), (Commands{"submit-undo-data", "create-undo-data"}));
		EXPECT_EQ(tree.last("submit-undo-data").id, step);
		EXPECT_EQ(tree.last("submit-undo-data").text, c.label);
	}
}

TEST(CUIParamUndoGroup, RestartMergesResetDropsDetachKeepsTheStep)
{
	CUndoTree tree(false);
	ASSERT_EQ(tree.error, "");
	// Declared after the tree and so destroyed before it, while the client and the bridges still
	// exist.
	CUIParamUndoGroup group;
	group.init(tree.client);

	// A restart closes as a commit without a name and opens a step the next may merge with.
	group.addUIParam(tree.param("m1"));
	tree.param("m1")->setNormValue(0, -1, 0.75);
	tree.connector->clear();
	group.restart();
	EXPECT_EQ(tree.connector->commands(), (Commands{"submit-undo-data", "create-undo-data"}));
	// m1 is in group 1, shown as (2).
	EXPECT_EQ(tree.last("submit-undo-data").text, "Gain change (2)");
	// Here the flag is set, unlike after init, commit and reset: the new step may merge.
	EXPECT_TRUE(tree.last("create-undo-data").flag);

	// A reset after changes removes the step; the values stay.
	const std::int32_t step = group.getUndoId();
	group.addUIParam(tree.param("a"));
	tree.param("a")->setNormValue(0, -1, 0.5);
	tree.connector->clear();
	group.reset();
	EXPECT_EQ(tree.connector->commands(), (Commands{"remove-undo-data", "create-undo-data"}));
	EXPECT_EQ(tree.last("remove-undo-data").id, step);
	EXPECT_FALSE(tree.last("create-undo-data").flag);
	// Removing the step takes away the undo entry, not the change: the 0.5 remains.
	EXPECT_EQ(tree.param("a")->getNormValue()[0], 0.5);
	EXPECT_EQ(group.getUIParamCount(), 0);

	// Detaching sends nothing and keeps the step open; later changes go outside it.
	group.addUIParam(tree.param("b"));
	// "b" has several groups, so one such parameter is enough to turn this false.
	EXPECT_FALSE(group.getIsAllSingleGroup());
	tree.connector->clear();
	group.detachAll();
	EXPECT_TRUE(tree.connector->commands().empty());
	// A group that holds no parameter counts as all single-group again.
	EXPECT_TRUE(group.getIsAllSingleGroup());
	EXPECT_EQ(tree.param("b")->getBridge()->getUndoId(), -1);
	// The step id survives although the bridge has let go of it.
	EXPECT_NE(group.getUndoId(), -1);
	tree.param("b")->setNormValue(0, -1, 0.5);
	EXPECT_NE(tree.last("change-param").undoId, group.getUndoId());
}

} // namespace
} // namespace ZEM_UNITY_ID
