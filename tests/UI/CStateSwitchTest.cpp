// The state switch: its condition language (parsing, evaluation and every parse error), how it
// applies its states and default state, rebuilds its targets from run-time templates, and what
// random condition texts can do.
#include "UI/CStateSwitch.h"

#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/StateSwitchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CStateSwitch;
using zem::CString;
using zem_test::CStateSwitchTree;

// A switch on "ui.d-bridge" by default that conditions are parsed by, and one without a default.
const char* const kParsers = "<ui:state-switch name='switch' bridge='ui.d-bridge'/><ui:state-switch name='bare'/>";

struct CParsed
{
	std::string error;
	bool holds = false;
};

// Parses into a fresh state of the switch and evaluates it with the values set now.
CParsed parse(CStateSwitch* sw, const char* text, CStateSwitch::CState& state)
{
	CParsed parsed;
	parsed.error = zem_test::takeFirstLine(sw->buildExpression(CString(text), state));
	parsed.holds = parsed.error.empty() && sw->evaluateCondition(state);
	return parsed;
}

TEST(CStateSwitch, ConditionsHoldAsWritten)
{
	CStateSwitchTree tree(kParsers);
	ASSERT_EQ(tree.error, "");
	CStateSwitch* sw = tree.sw();
	ASSERT_NE(sw, nullptr);
	EXPECT_EQ(zem_test::text(sw->getDefaultBridge()), "ui.d-bridge");

	struct CCase
	{
		const char* text;
		// Elements 0 and 2 of b, element 0 of c and d.
		double b0, b2, c, d;
		bool holds;
	};
	const CCase cases[] = {
		{"ui.b-bridge=1 2 3", 2, 0, 0, 0, true},
		{"ui.b-bridge=1 2 3", 4, 0, 0, 0, false},
		{"ui.b-bridge=1 1 2", 1, 0, 0, 0, true},
		{"ui.b-bridge!=0", 0, 0, 0, 0, false},
		{"ui.b-bridge!=0", 5, 0, 0, 0, true},
		{"ui.b-bridge=!0", 0, 0, 0, 0, false},
		{"ui.b-bridge=!0", 5, 0, 0, 0, true},
		{"ui.b-bridge!=!0", 0, 0, 0, 0, false},
		{"ui.b-bridge!=!0", 5, 0, 0, 0, true},
		{"ui.b-bridge[2]=1", 0, 1, 0, 0, true},
		{"ui.b-bridge[2]=1", 1, 0, 0, 0, false},
		{" ui.b-bridge [2] = 1 ", 0, 1, 0, 0, true},
		{"ui.b-bridge=1|ui.b-bridge=5&ui.c-bridge=0", 1, 0, 7, 0, true},
		{"ui.b-bridge=1|ui.b-bridge=5&ui.c-bridge=0", 5, 0, 0, 0, true},
		{"ui.b-bridge=1|ui.b-bridge=5&ui.c-bridge=0", 5, 0, 1, 0, false},
		{"ui.b-bridge==1", 1, 0, 0, 0, true},
		{"ui.b-bridge==1", 2, 0, 0, 0, false},
		{"ui.b-bridge=1|", 1, 0, 0, 0, true},
		{"ui.b-bridge=1||", 2, 0, 0, 0, false},
		{"=1", 0, 0, 0, 1, true},
		{"=1", 1, 0, 0, 0, false},
		{"1", 0, 0, 0, 1, true},
		{"!1", 0, 0, 0, 1, false},
		{"ui.b-bridge=0x10", 16, 0, 0, 0, true},
		{"ui.b-bridge=#1f $20", 32, 0, 0, 0, true},
		{"ui.b-bridge=-3", -3, 0, 0, 0, true},
		{"ui.b-bridge=-3", 3, 0, 0, 0, false},
		{"ui.b-bridge=1", 0.5, 0, 0, 0, true},
		{"ui.b-bridge=-1", -0.5, 0, 0, 0, true},
		{"ui.b-bridge=2", 2.49, 0, 0, 0, true},
		{"ui.b-bridge=0", 0.49, 0, 0, 0, true},
		{"ui.b-bridge[x]=1", 1, 0, 0, 0, true},
		{"ui.b-bridge[x]=1", 0, 1, 0, 0, false},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.text) + " b " + std::to_string(c.b0) + "/" + std::to_string(c.b2) + " c " +
			std::to_string(c.c) + " d " + std::to_string(c.d));
		ASSERT_EQ(tree.set("b", {c.b0, 0.0, c.b2}), "");
		ASSERT_EQ(tree.set("c", {c.c}), "");
		ASSERT_EQ(tree.set("d", {c.d}), "");
		CStateSwitch::CState state;
		const CParsed parsed = parse(sw, c.text, state);
		EXPECT_EQ(parsed.error, "");
		EXPECT_EQ(parsed.holds, c.holds);
	}

	// What the parse keeps: names without brackets and signs, offsets, negation once.
	CStateSwitch::CState state;
	ASSERT_EQ(parse(sw, "ui.b-bridge [2]! = !7 8 7 | 3", state).error, "");
	ASSERT_EQ(state.conditionGroups.count(), 2);
	const CStateSwitch::CCondition* first = state.conditionGroups[0]->conditions[0];
	EXPECT_EQ(zem_test::text(first->bridgeName), "ui.b-bridge");
	EXPECT_EQ(first->elementOffset, 2);
	EXPECT_TRUE(first->isNegated);
	EXPECT_EQ(std::vector<std::int32_t>(first->values.begin(), first->values.end()), (std::vector<std::int32_t>{7, 8, 7}));
	const CStateSwitch::CCondition* second = state.conditionGroups[1]->conditions[0];
	EXPECT_EQ(zem_test::text(second->bridgeName), "ui.d-bridge");
	EXPECT_FALSE(second->isNegated);
	// Without a closing bracket the bracket stays in the name, which then names no bridge.
	CStateSwitch::CState open;
	EXPECT_EQ(parse(sw, "ui.b-bridge[2=1", open).error.rfind("Unable to find object 'ui.b-bridge[2'", 0), 0u);
	EXPECT_EQ(zem_test::text(open.conditionGroups[0]->conditions[0]->bridgeName), "ui.b-bridge[2");
	EXPECT_EQ(open.conditionGroups[0]->conditions[0]->elementOffset, 0);
}

TEST(CStateSwitch, ParseErrorsNameWhatIsWrong)
{
	CStateSwitchTree tree(kParsers);
	ASSERT_EQ(tree.error, "");
	struct CCase
	{
		const char* switchName;
		const char* text;
		const char* error;
	};
	const CCase cases[] = {
		{"switch", "|", "Condition group list cannot be empty: '|'"},
		{"switch", "||", "Condition group list cannot be empty: '||'"},
		{"switch", "ui.b-bridge=1|&&", "Condition list cannot be empty: '&&'"},
		{"switch", "ui.b-bridge=1| |ui.c-bridge=2", "Value list cannot be empty: ' '"},
		{"bare", "ui.b-bridge=1| |ui.c-bridge=2", "Default bridge name is not set."},
		{"bare", "1", "Default bridge name is not set."},
		{"switch", "ui.b-bridge=ui.c-bridge=1", "Invalid 'if' attribute syntax."},
		{"switch", "=", "Invalid 'if' attribute syntax."},
		{"switch", "ui.b-bridge=", "Invalid integer value 'ui.b-bridge'"},
		{"switch", "ui.b-bridge=1 !2", "The '!' sign is only allowed before the list of values: '1 !2'"},
		{"switch", "ui.b-bridge=!!1", "The '!' sign is only allowed before the list of values: '!1'"},
		{"switch", "ui.b-bridge=x", "Invalid integer value 'x'"},
		{"switch", "ui.b-bridge=1\t2", "Invalid integer value '1\t2'"},
		{"switch", "ui.b-bridge=!", "Value list cannot be empty: 'ui.b-bridge=!'"},
		{"switch", "c.t=1", "Incompatible type of object 'c.t' ('c.t') at c.switch."},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.switchName) + " " + c.text);
		CStateSwitch* sw = tree.sw(c.switchName);
		ASSERT_NE(sw, nullptr);
		CStateSwitch::CState state;
		zem::CErrorChain* error = sw->buildExpression(CString(c.text), state);
		ASSERT_NE(error, nullptr);
		EXPECT_EQ(zem_test::text(error->line(0)), c.error);
		// The switch's location, with its full name.
		const std::string where = "// " + zem_test::text(sw->getFullName());
		const std::string last = zem_test::text(error->line(error->lineCount() - 1));
		EXPECT_EQ(last.rfind("UI/CStateSwitch( ", 0), 0u) << last;
		EXPECT_EQ(last.substr(last.size() - where.size()), where) << last;
		zem::CErrorChain::release(error);
	}
}

// A bridge named by a path other than its full name gets a UI parameter, filed under the full
// name: the condition is skipped, with one log line per evaluation.
TEST(CStateSwitch, AConditionWithoutItsUIParameterIsSkipped)
{
	CStateSwitchTree tree(kParsers);
	ASSERT_EQ(tree.error, "");
	CStateSwitch* sw = tree.sw();
	CStateSwitch::CState alone;
	CStateSwitch::CState joined;
	ASSERT_EQ(parse(sw, "^^ui.b-bridge=1", alone).error, "");
	ASSERT_EQ(parse(sw, "^^ui.b-bridge=1&ui.b-bridge=2", joined).error, "");
	EXPECT_EQ(sw->findUIParam(CString("^^ui.b-bridge")), nullptr);
	EXPECT_NE(sw->findUIParam(CString("ui.b-bridge")), nullptr);
	for (const double b : {0.0, 2.0, 1.0})
	{
		ASSERT_EQ(tree.set("b", {b}), "");
		zem_test::CLogCapture log;
		EXPECT_TRUE(sw->evaluateCondition(alone)) << b;
		EXPECT_EQ(sw->evaluateCondition(joined), b == 2.0) << b;
		EXPECT_EQ(log.lines, (std::vector<std::string>{"No UIParam for ^^ui.b-bridge // c.switch", "No UIParam for ^^ui.b-bridge // c.switch"}));
	}
	// A state without groups (the default one) never holds.
	EXPECT_FALSE(sw->evaluateCondition(CStateSwitch::CState()));
}

// The UI parameters a switch makes take its "group-selector" and follow its "element".
TEST(CStateSwitch, ItsUIParametersReadTheSwitchsElementAndGroup)
{
	CStateSwitchTree tree("<ui:state-switch name='switch' element='2' group-selector='1'>"
						  "<ui:state-data if='ui.b-bridge=5' state-target='^t' state-attrs='mark' mark='five'/>"
						  "</ui:state-switch>");
	ASSERT_EQ(tree.error, "");
	zem::CUIParam* made = tree.sw()->findUIParam(CString("ui.b-bridge"));
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(zem_test::text(made->getShortName()).rfind("ui-param-dynamic", 0), 0u);
	EXPECT_EQ(made->getElement(), 2);
	EXPECT_EQ(made->getGroup(), 1);
	ASSERT_EQ(zem_test::takeText(tree.sw()->setAttr(CString("element"), CString("1"), true)), "");
	EXPECT_EQ(made->getElement(), 1);
	tree.clearJournal();
	ASSERT_EQ(tree.connector->sendValues("b", 1, 0, {0.0, 5.0, 0.0}), "");
	EXPECT_EQ(tree.journal(), "t=five;");
}

TEST(CStateSwitch, HoldingStatesApplyInOrderAndTheDefaultOnlyWhenNoneHolds)
{
	CStateSwitchTree tree("<ui:state-switch name='switch'>"
						  "<ui:state-data if='ui.b-bridge=1 2' state-target='^t' state-attrs='mark' mark='one'/>"
						  "<ui:state-data if='ui.b-bridge=2' state-target='^t ^u' state-attrs='mark' mark='two'/>"
						  "<ui:state-data state-target='^t' state-attrs='mark' mark='rest-t'/>"
						  "<core:object name='nested'>"
						  "<ui:state-data state-target='^u' state-attrs='mark  other' mark='rest-u' other='7'/>"
						  "</core:object>"
						  "</ui:state-switch>");
	ASSERT_EQ(tree.error, "");
	CStateSwitch* sw = tree.sw();
	ASSERT_NE(sw, nullptr);
	ASSERT_EQ(sw->getStates().count(), 2);
	// Nothing holds: the default state, once more with each update the bridges' first answers
	// brought after the load.
	EXPECT_EQ(tree.journal().rfind("t=rest-t;u=rest-u;", 0), 0u) << tree.journal();
	EXPECT_EQ(tree.find("c.u")->getAttrInt("other"), 7);

	struct CCase
	{
		double b;
		const char* journal;
	};
	for (const CCase& c : {CCase{1, "t=one;"}, CCase{2, "t=one;t=two;u=two;"}, CCase{3, "t=rest-t;u=rest-u;"}})
	{
		tree.clearJournal();
		ASSERT_EQ(tree.set("b", {c.b}), "");
		EXPECT_EQ(tree.journal(), c.journal) << c.b;
	}
	EXPECT_EQ(zem_test::text(tree.find("c.t")->getAttrString("mark")), "rest-t");
	// Every update applies again, also when nothing changed.
	tree.clearJournal();
	ASSERT_EQ(tree.set("c", {5}), "");
	ASSERT_EQ(tree.set("b", {2}), "");
	EXPECT_EQ(tree.journal(), "t=one;t=two;u=two;");
	EXPECT_EQ(zem_test::text(tree.find("c.t")->getAttrString("mark")), "two");

	// Before the loader has finished the switch, changes do nothing; forced runs do.
	sw->setInitState(zem::CObject::kChildsInitialized);
	tree.clearJournal();
	ASSERT_EQ(tree.set("b", {1}), "");
	EXPECT_EQ(zem_test::takeText(sw->updateStates(false)), "");
	EXPECT_EQ(tree.journal(), "");
	EXPECT_EQ(zem_test::takeText(sw->updateStates(true)), "");
	EXPECT_EQ(tree.journal(), "t=one;");
	sw->setInitState(zem::CObject::kLoaded);
}

TEST(CStateSwitch, ASwitchWithoutStatesChangesNothing)
{
	CStateSwitchTree tree("<ui:state-switch name='switch' bridge='ui.b-bridge'/>");
	ASSERT_EQ(tree.error, "");
	ASSERT_EQ(tree.set("b", {1}), "");
	EXPECT_EQ(tree.journal(), "");
	EXPECT_EQ(tree.sw()->getStates().count(), 0);
}

TEST(CStateSwitch, TheSimpleValueSwitchReadsItsOwnUIParameter)
{
	CStateSwitchTree tree("<ui:state-switch name='switch' is-simple-value='true'>"
						  "<ui:ui-param name='value' is-simple-attr='true' simple-min-value='0' simple-max-value='10' shared-attribute-value='3'/>"
						  "<ui:state-data if='3' state-target='^t' state-attrs='mark' mark='three'/>"
						  "<ui:state-data state-target='^t' state-attrs='mark' mark='other'/>"
						  "</ui:state-switch>");
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(zem_test::text(tree.sw()->getDefaultBridge()), CStateSwitch::kSimpleValue);
	// Applied once while loading: the UI parameter's first update came before the loader had
	// finished the switch, and only the forced run at its end counts.
	EXPECT_EQ(tree.journal(), "t=three;");
	tree.param("c.switch.value")->setValue(0, -1, 5.0);
	EXPECT_EQ(tree.journal(), "t=three;t=other;");
	// A UI parameter that leaves the tree leaves the switch too: its conditions are then skipped.
	tree.param("c.switch.value")->release();
	EXPECT_EQ(tree.sw()->findUIParam(CString(CStateSwitch::kSimpleValue)), nullptr);
	zem_test::CLogCapture log;
	ASSERT_EQ(zem_test::takeText(tree.sw()->updateStates(false)), "");
	EXPECT_EQ(tree.journal(), "t=three;t=other;t=three;");
	EXPECT_EQ(log.lines, (std::vector<std::string>{"No UIParam for *simple-value* // c.switch"}));
}

TEST(CStateSwitch, StateDataErrorsStopTheLoad)
{
	struct CCase
	{
		const char* data;
		const char* error;
	};
	const CCase cases[] = {
		{"<ui:state-data name='d' if='ui.b-bridge=1' state-attrs='mark if' mark='x'/>",
			"Reserved attribute name specified in state-attrs in c.switch.d"},
		{"<ui:state-data name='d' state-attrs='state-target'/>", "Reserved attribute name specified in state-attrs in c.switch.d"},
		{"<ui:state-data name='d' state-attrs='full-name'/>", "Reserved attribute name specified in state-attrs in c.switch.d"},
		{"<ui:state-data name='d' if='ui.b-bridge=1' state-target='^t'/>", "Both state-attrs and state-tag are empty in c.switch.d"},
		{"<ui:state-data name='d' if='|' state-tag='tag-a'/>", "Condition group list cannot be empty: '|'"},
		{"<ui:state-data name='d' if='ui.x-bridge=1' state-tag='tag-a'/>", "Unable to find object 'ui.x-bridge' ('ui.x-bridge') at c.switch."},
	};
	for (const CCase& c : cases)
	{
		CStateSwitchTree tree(std::string("<ui:state-switch name='switch'>") + c.data + "</ui:state-switch>");
		EXPECT_EQ(tree.error, c.error) << c.data;
	}
	// A tag alone is a state.
	CStateSwitchTree tagged("<ui:state-switch name='switch'><ui:state-data if='ui.b-bridge=1' state-tag='tag-a'/></ui:state-switch>");
	EXPECT_EQ(tagged.error, "");
}

TEST(CStateSwitch, TagStatesRebuildTheTargetsOnlyWhenTheTagChanges)
{
	CStateSwitchTree tree("<ui:state-switch name='switch' target='^view'>"
						  "<ui:state-data if='ui.b-bridge=1 2' state-tag='tag-a'/>"
						  "<ui:state-data if='ui.b-bridge=2' state-tag='tag-b'/>"
						  "</ui:state-switch>");
	ASSERT_EQ(tree.error, "");
	CStateSwitch* sw = tree.sw();
	EXPECT_EQ(sw->getTargetCount(), 1);
	EXPECT_EQ(tree.journal(), "");
	ASSERT_EQ(tree.set("b", {1}), "");
	EXPECT_EQ(tree.journal(), "view=built-a;");
	EXPECT_EQ(zem_test::text(sw->getCurrentTag()), "tag-a");
	// The same tag again: no rebuild.
	ASSERT_EQ(zem_test::takeText(sw->updateStates(false)), "");
	EXPECT_EQ(tree.journal(), "view=built-a;");
	// Both hold: the first tag is the current one, the second rebuilds.
	tree.clearJournal();
	ASSERT_EQ(tree.set("b", {2}), "");
	EXPECT_EQ(tree.journal(), "view=built-b;");
	// Every later run rebuilds twice, and the later tag wins.
	tree.clearJournal();
	ASSERT_EQ(zem_test::takeText(sw->updateStates(false)), "");
	EXPECT_EQ(tree.journal(), "view=built-a;view=built-b;");
	EXPECT_EQ(zem_test::text(sw->getCurrentTag()), "tag-b");
	EXPECT_EQ(zem_test::text(tree.find("c.view")->getAttrString("mark")), "built-b");
}

// A target that does not resolve is skipped; without the template the old view and the current
// tag stay.
TEST(CStateSwitch, AMissingTemplateKeepsTheViewAndAMissingTargetIsSkipped)
{
	CStateSwitchTree tree("<ui:state-switch name='switch' target='^gone ^ ^view'>"
						  "<ui:state-data if='ui.b-bridge=1' state-tag='tag-a'/>"
						  "<ui:state-data if='ui.b-bridge=2' state-tag='tag-none'/>"
						  "</ui:state-switch>");
	ASSERT_EQ(tree.error, "");
	CStateSwitch* sw = tree.sw();
	{
		zem_test::CLogCapture log;
		ASSERT_EQ(tree.set("b", {1}), "");
		EXPECT_EQ(tree.journal(), "view=built-a;");
		EXPECT_EQ(zem_test::text(sw->getCurrentTag()), "tag-a");
		bool namedTheTarget = false;
		for (const std::string& line : log.lines)
			namedTheTarget = namedTheTarget || line == "ObjectName: ^gone";
		EXPECT_TRUE(namedTheTarget);
		// Nor is the object around the switch released: the switch would end itself.
		EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "A state switch cannot rebuild the object it lies in // c.switch"),
			log.lines.end());
		EXPECT_NE(tree.find("c.journal"), nullptr);
	}
	zem::CObject* view = tree.find("c.view");
	ASSERT_NE(view, nullptr);
	ASSERT_EQ(tree.set("b", {2}), "");
	EXPECT_EQ(zem_test::takeFirstLine(sw->updateStates(false)), "Run-time template 'tag-none' does not exist.");
	EXPECT_EQ(tree.find("c.view"), view);
	EXPECT_EQ(zem_test::text(view->getAttrString("mark")), "built-a");
	EXPECT_EQ(zem_test::text(sw->getCurrentTag()), "tag-a");
}

// Every outcome of a random "if" text is a parse or one of the parse and lookup errors.
TEST(CStateSwitch, RandomConditionTextsParseOrFailCleanly)
{
	CStateSwitchTree tree(kParsers);
	ASSERT_EQ(tree.error, "");
	zem_test::CStateSwitchFuzzCheck check(tree);
	std::mt19937 random(6812);
	const char* const pieces[] = {"ui.b-bridge", "ui.c-bridge", "^^ui.d-bridge", "c.t", "ui.none", "=", "==", "!", "|", "&",
		" ", "\t", "[", "]", "[2]", "0x1F", "#", "$", "-", "1", "23", "x", "!!", "\xc3\xa9", "[-1]", "2147483648"};
	for (int round = 0; round < 3000; ++round)
	{
		std::string text;
		const int count = static_cast<int>(random() % 12);
		for (int i = 0; i < count; ++i)
			text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
		ASSERT_EQ(check.run(text), "") << text;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
