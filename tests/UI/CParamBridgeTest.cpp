// The parameter bridge: undo steps and their labels, what a write sends (widening, clamping,
// echo), resets, string and raw items, and blocks that do not fit the description.
#include "UI/CParamBridge.h"

#include "Audio/CAudioParamInfo.h"
#include "UI/CUIParam.h"
#include "support/ErrorText.h"
#include "support/ParamBridgeFuzzCheck.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CParamBridge;
using zem::CString;
using zem::CUIParam;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::CSentCommand;
using zem_test::CUIParamTree;

namespace {

using Commands = std::vector<std::string>;

// "threshold": three groups of three elements, range -54..0, default -15, visual name
// "Threshold"; "single": the same on one group; "reversed": range 10..0 with a default of 12,
// outside it; "names": strings; "blob": raw items; "absent": never described.
void describeAll(CRecordingConnector& connector)
{
	// Group 0 starts with three different values, so a test that reads or copies it can tell its
	// elements apart. Groups 1 and 2 are given one value, which leaves room for writes that
	// lengthen them.
	CParamSpec threshold{"Threshold"};
	threshold.minValues = {-54.0};
	threshold.maxValues = {0.0};
	threshold.defaults = {-15.0};
	connector.describe("threshold", threshold, {{-10.0, -20.0, -30.0}, {-11.0}, {-12.0}});
	// A copy of the spec above, so this parameter also has the visual name "Threshold". Its step
	// labels differ from those of "threshold" just by the missing group numbers.
	CParamSpec single = threshold;
	single.isSingleGroup = true;
	connector.describe("single", single, {{-10.0}});
	CParamSpec reversed{"Reversed"};
	// The minimum lies above the maximum on purpose: a clamp that took the two ends in the order
	// given would go wrong here. The default of 12 shows whether filled-in defaults pass through
	// the clamp.
	reversed.minValues = {10.0};
	reversed.maxValues = {0.0};
	reversed.defaults = {12.0};
	connector.describe("reversed", reversed, {{5.0, 6.0, 7.0}});
	CParamSpec names{"Names"};
	names.dataType = zem::kParamDataString;
	names.isSingleGroup = true;
	names.converter = "shared::audio.paramcvt.text";
	// No start values are described for this parameter, so the texts read before the first write,
	// "L" for element 0 and "R" for element 1, come from these defaults.
	names.defaultTexts = {"L", "R"};
	connector.describe("names", names);
	CParamSpec blob{"Blob"};
	blob.dataType = zem::kParamDataRaw;
	blob.isSingleGroup = true;
	blob.isSingleElement = true;
	blob.converter = "shared::audio.paramcvt.text";
	connector.describe("blob", blob);
}

// Loads one bridge per described parameter plus "absent", and counts the "param-change" events of
// the threshold bridge. A test must check that error is empty before it uses the members, because
// they stay null when the tree did not load.
struct CBridgeTree : CUIParamTree
{
	explicit CBridgeTree(const std::string& body = "")
		: CUIParamTree("ParamBridge" + std::to_string(++made) + ".xml",
			  zem_test::bridgeXml("threshold-bridge", "threshold") + zem_test::bridgeXml("single-bridge", "single")
				  + zem_test::bridgeXml("reversed-bridge", "reversed") + zem_test::bridgeXml("names-bridge", "names")
				  + zem_test::bridgeXml("blob-bridge", "blob") + zem_test::bridgeXml("absent-bridge", "absent"),
			  body + "<test:event-counter name='changes'/>", describeAll)
	{
		// The lookups can give null after a failed load. The check below keeps the constructor
		// from crashing, so that the test can report the load error instead.
		threshold = bridge("ui.threshold-bridge");
		changes = find("changes");
		if (threshold != nullptr && changes != nullptr)
			changes->listenObject(threshold->getFullName(), CString("param-change"), CString("count"));
	}
	int changed() const { return changes->getAttrInt("count"); }
	// Calling back() on an empty vector is undefined, so a command of this name must have been
	// recorded since the last clear(). The vector of pointers is a temporary, but the reference
	// goes to the command itself and outlives it.
	const CSentCommand& last(const char* command) const { return *connector->of(command).back(); }

	// Counts the trees made so far and gives each its own document name: "ParamBridge1.xml", then
	// "ParamBridge2.xml" and so on.
	static inline int made = 0;
	CParamBridge* threshold = nullptr;
	zem::CObject* changes = nullptr;
};

} // namespace

TEST(CParamBridge, ADragIsOneNamedStep)
{
	// The selector counts groups from 0, the label from 1: group 2 is sent as 2 in the commands
	// and shown as "(3)" in the step's text.
	CBridgeTree tree("<test:param-handler name='h'><ui:ui-param name='knob' bridge='ui.threshold-bridge' group-selector='2'/>"
					 "</test:param-handler>");
	ASSERT_EQ(tree.error, "");
	CUIParam* knob = tree.param("h.knob");
	ASSERT_NE(knob, nullptr);
	// Drops what loading the tree sent, so that the counts and the first and last command below
	// belong to the drag alone.
	tree.connector->clear();
	knob->beginEdit(false, -1, nullptr, false);
	// Twenty writes from 0.05 up to 1.0. The last one is the top of the range -54..0, which is why
	// the knob reads 0.0 at the end.
	for (int i = 1; i <= 20; ++i)
		knob->setNormValue(0, -1, i / 20.0);
	knob->endEdit();
	ASSERT_EQ(tree.connector->count("create-undo-data"), 1);
	const CSentCommand& step = tree.last("create-undo-data");
	EXPECT_EQ(step.text, "Threshold change (3)");
	const auto changes = tree.connector->of("change-param");
	ASSERT_EQ(changes.size(), 20u);
	for (const CSentCommand* change : changes)
	{
		// All writes carry the id of the step opened by beginEdit, and this is what makes the
		// whole drag a single undo.
		EXPECT_EQ(change->undoId, step.id);
		EXPECT_EQ(change->id, tree.threshold->getListenerId());
		EXPECT_EQ(change->group, 2);
	}
	ASSERT_EQ(tree.connector->count("submit-undo-data"), 1);
	EXPECT_EQ(tree.last("submit-undo-data").id, step.id);
	// The label went out when the step was created; submitting names the step by its id and sends
	// no text.
	EXPECT_EQ(tree.last("submit-undo-data").text, "");
	EXPECT_EQ(tree.connector->commands().front(), "create-undo-data");
	EXPECT_EQ(tree.connector->commands().back(), "submit-undo-data");
	// The copy follows at once, and the audio side's answers were asked for after each write.
	EXPECT_EQ(knob->getValue()[0], 0.0);
	EXPECT_EQ(tree.threshold->getUndoId(), -1);
}

TEST(CParamBridge, StepLabelsNameTheGroups)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	struct Case
	{
		const char* bridge;
		std::int32_t group;
		std::vector<std::int32_t> list;
		const char* label;
	};
	// The first case passes group 2 to a single-group parameter, and the label leaves the number
	// out. In the second the list {0, 2} decides the label, not the group argument 0. In the third
	// the list is empty, so the group argument 1 gives "(2)".
	const Case cases[] = {
		{"ui.single-bridge", 2, {}, "Threshold change"},
		{"ui.threshold-bridge", 0, {0, 2}, "Threshold change (1, 3)"},
		{"ui.threshold-bridge", 1, {}, "Threshold change (2)"},
	};
	for (const Case& c : cases)
	{
		CParamBridge* bridge = tree.bridge(c.bridge);
		zem::CArray<std::int32_t> list;
		for (std::int32_t g : c.list)
			list.add(g);
		bridge->beginChange(c.group, false, -1, &list, false);
		EXPECT_EQ(tree.last("create-undo-data").text, c.label);
		// Closes the step, so that the next case on the same bridge does not begin with one still
		// open.
		bridge->endUndo();
	}
	// A second step replaces the open one; keeping the step opens none.
	tree.connector->clear();
	// The flag and the merge key 5 have no effect on the bridge that this test looks at; they are
	// passed on with the create command and checked there.
	tree.threshold->beginChange(0, true, 5, nullptr, false);
	const std::int32_t first = tree.threshold->getUndoId();
	tree.threshold->beginChange(0, false, -1, nullptr, false);
	EXPECT_EQ(tree.connector->commands(), (Commands{"create-undo-data", "remove-undo-data", "create-undo-data"}));
	EXPECT_TRUE(tree.connector->of("create-undo-data")[0]->flag);
	EXPECT_EQ(tree.connector->of("create-undo-data")[0]->mergeKey, 5);
	EXPECT_EQ(tree.last("remove-undo-data").id, first);
	tree.threshold->beginChange(0, false, -1, nullptr, true);
	EXPECT_EQ(tree.connector->count("create-undo-data"), 2);
	// Opening a step does not count as a change. A reset sent into an open step does, as the next
	// test shows.
	EXPECT_FALSE(tree.threshold->getIsChanged());
}

TEST(CParamBridge, ResetsMakeOrReuseTheirStep)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	struct Case
	{
		const char* bridge;
		std::int32_t group;
		const char* label;
	};
	const Case cases[] = {{"ui.threshold-bridge", -1, "Threshold reset"}, {"ui.threshold-bridge", 1, "Threshold reset (2)"},
		{"ui.single-bridge", 1, "Threshold reset"}};
	for (const Case& c : cases)
	{
		tree.connector->clear();
		// With no step open, no step id given (-1) and a step wanted, the bridge wraps the reset
		// in a step of its own and submits it at once.
		tree.bridge(c.bridge)->resetValue(c.group, 0, -1, true, false);
		ASSERT_EQ(tree.connector->commands(), (Commands{"create-undo-data", "reset-param", "submit-undo-data"})) << c.label;
		EXPECT_EQ(tree.last("create-undo-data").text, c.label);
		EXPECT_EQ(tree.last("reset-param").undoId, tree.last("create-undo-data").id);
		// Group -1 is passed on as -1 and gives a label without a number. For a single-group
		// parameter group 1 is sent as 0; otherwise the group goes out unchanged.
		EXPECT_EQ(tree.last("reset-param").group, c.group == -1 ? -1 : tree.bridge(c.bridge)->isSingleGroup() ? 0 : c.group);
	}
	// An open step takes the reset; nothing is submitted.
	tree.threshold->beginChange(0, false, -1, nullptr, false);
	tree.connector->clear();
	tree.threshold->resetValue(0, 2, -1, true, true);
	EXPECT_EQ(tree.connector->commands(), (Commands{"reset-param"}));
	EXPECT_EQ(tree.last("reset-param").undoId, tree.threshold->getUndoId());
	EXPECT_EQ(tree.last("reset-param").element, 2);
	EXPECT_TRUE(tree.last("reset-param").flag);
	EXPECT_TRUE(tree.threshold->getIsChanged());
	// A given step, or none wanted: sent as it is.
	tree.connector->clear();
	tree.threshold->resetValue(0, 0, 77, true, false);
	tree.threshold->resetValue(0, 0, -1, false, false);
	ASSERT_EQ(tree.connector->commands(), (Commands{"reset-param", "reset-param"}));
	EXPECT_EQ(tree.connector->of("reset-param")[0]->undoId, 77);
	EXPECT_EQ(tree.connector->of("reset-param")[1]->undoId, -1);
	// The "reset" event.
	tree.threshold->endUndo();
	tree.connector->clear();
	zem::CAttrMap params;
	params.findOrInsertCStr("group")->value.setInt(1);
	params.findOrInsertCStr("do-create-undo")->value.setBool(true);
	ASSERT_EQ(zem_test::takeText(tree.threshold->runEvent(CString("reset"), params)), "");
	EXPECT_EQ(tree.connector->commands(), (Commands{"create-undo-data", "reset-param", "submit-undo-data"}));
}

TEST(CParamBridge, WritesWidenTheGroupAndClampIntoTheRange)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	CParamBridge* reversed = tree.bridge("ui.reversed-bridge");
	tree.connector->clear();
	// Element 5 of a group of three: elements 3 and 4 take their defaults, unclamped.
	reversed->setValues(0, 5, 20.0);
	// The group holds elements 0 to 2, so a write to element 5 would leave a gap. The block
	// therefore starts at element 3 and carries three values in a single command, and the group
	// grows to six elements.
	ASSERT_EQ(tree.connector->count("change-param"), 1);
	const CSentCommand& widened = tree.last("change-param");
	EXPECT_EQ(widened.element, 3);
	EXPECT_EQ(widened.elementCount, 3);
	EXPECT_FALSE(widened.flag);
	// The range runs down from 10 to 0: the maximum is 10.
	EXPECT_EQ(widened.values, (std::vector<double>{12.0, 12.0, 10.0}));
	EXPECT_EQ(reversed->getElementCount(0), 6);
	EXPECT_EQ(reversed->getValues(0, 4)[0], 12.0);

	struct Case
	{
		double norm;
		double sent;
	};
	// The normalised value is limited to 0..1 before it is spread over -54..0: 1.2 counts as 1 and
	// gives 0, -0.5 counts as 0 and gives -54, and 0.5 gives -54 + 0.5 * 54 = -27.
	for (const Case& c : {Case{1.2, 0.0}, Case{-0.5, -54.0}, Case{0.5, -27.0}})
	{
		tree.threshold->setNormValues(0, 0, c.norm);
		EXPECT_EQ(tree.last("change-param").values, std::vector<double>{c.sent}) << c.norm;
		EXPECT_EQ(tree.threshold->getValues(0, 0)[0], c.sent) << c.norm;
	}
	tree.threshold->setValues(1, 0, -100.0);
	EXPECT_EQ(tree.last("change-param").values, std::vector<double>{-54.0});
	EXPECT_EQ(tree.last("change-param").group, 1);

	// Nothing for an element or group below 0, or beyond a value block.
	tree.connector->clear();
	// These are dropped whole, not clamped to a valid index. Widening a group up to element 1 <<
	// 20 would otherwise mean filling in more than a million defaults.
	tree.threshold->setValues(0, -1, -5.0);
	tree.threshold->setValues(-1, 0, -5.0);
	tree.threshold->setNormValues(0, (1 << 20), 0.5);
	tree.threshold->setValues(5000, 0, -5.0);
	EXPECT_EQ(tree.connector->commands(), Commands());
}

TEST(CParamBridge, EachWriteEchoesAndDeliversTheAnswers)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	// Both counters may already have moved while the tree loaded, so the checks compare against
	// these starting values.
	const int changes = tree.changed();
	const int polls = tree.connector->polls;
	const zem::CUIParamValues records[2] = {0.5, 1.0};
	tree.threshold->setValueList(1, 0, 2, records, true);
	// Two records make one command, one "param-change" and one poll for answers, not one per
	// record. Group 1 had a single element and now has two.
	EXPECT_EQ(tree.changed(), changes + 1);
	EXPECT_EQ(tree.connector->polls, polls + 1);
	EXPECT_EQ(tree.threshold->getElementCount(1), 2);
	EXPECT_EQ(tree.threshold->getValues(1, 1)[0], 0.0);
	EXPECT_TRUE(tree.last("change-param").flag);
	// Copies go without echo, into the given step.
	tree.threshold->copyGroup(0, 2, 33);
	EXPECT_EQ(tree.changed(), changes + 1);
	EXPECT_EQ(tree.last("change-param").undoId, 33);
	EXPECT_EQ(tree.last("change-param").group, 2);
	EXPECT_EQ(tree.last("change-param").values, (std::vector<double>{-10.0, -20.0, -30.0}));
	tree.bridge("ui.single-bridge")->copyGroup(0, 1, 33);
	// The last command is still the copy into group 2 from above; a copy sent by this call would
	// show group 1.
	EXPECT_EQ(tree.last("change-param").group, 2) << "single-group parameters copy nothing";
}

TEST(CParamBridge, TextsAndItems)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	CString text;
	tree.threshold->getValueText(0, 1, 0, text, 0);
	EXPECT_EQ(zem_test::text(text), "-20.00");
	// The text still held "-20.00" from the call before, so this also shows that a missing value
	// empties the caller's string instead of leaving it alone.
	tree.threshold->getValueText(0, 1, 1, text, 0);
	EXPECT_EQ(zem_test::text(text), "") << "no second value";
	EXPECT_EQ(zem_test::text(tree.threshold->getDefValueText(0, 0, 0)), "-15.00");
	// The default of -15 lies 39 above the minimum of -54 in a range 54 wide, so its normalised
	// value is 39 / 54, about 0.72.
	EXPECT_DOUBLE_EQ(tree.threshold->getDefNormValue(0, 0), 39.0 / 54.0);
	EXPECT_EQ(tree.threshold->parseValueText(CString("-3"), 0), -3.0);
	// A text that is no number changes nothing.
	tree.connector->clear();
	tree.threshold->setValueFromText(0, 0, 0, CString("loud"));
	EXPECT_EQ(tree.connector->count("change-param"), 0);
	tree.threshold->setValueFromText(0, 0, 0, CString("-6"));
	EXPECT_EQ(tree.last("change-param").values, std::vector<double>{-6.0});

	CParamBridge* names = tree.bridge("ui.names-bridge");
	names->getValueText(0, 1, 0, text, 0);
	EXPECT_EQ(zem_test::text(text), "R");
	names->setValueFromText(0, 1, 0, CString("Side"));
	EXPECT_EQ(tree.last("change-param").items, std::vector<std::string>{"Side"});
	names->getValueText(0, 1, 0, text, 0);
	EXPECT_EQ(zem_test::text(text), "Side");
	// Writing element 1 has left its neighbour in the same group untouched.
	names->getValueText(0, 0, 0, text, 0);
	EXPECT_EQ(zem_test::text(text), "L");

	CParamBridge* blob = tree.bridge("ui.blob-bridge");
	EXPECT_EQ(blob->getDataItem(0, 0, 0).size(), 0);
	zem::CBuffer<std::uint8_t> bytes;
	bytes.resize(3);
	bytes[0] = 1;
	bytes[1] = 2;
	bytes[2] = 3;
	// The bridge takes the content out of the caller's buffer and leaves it empty. A caller that
	// still needs the bytes must keep a copy.
	blob->setDataItem(0, 0, 0, bytes);
	EXPECT_EQ(bytes.size(), 0) << "taken over";
	EXPECT_EQ(tree.last("change-param").items, std::vector<std::string>{std::string("\x01\x02\x03")});
	ASSERT_EQ(blob->getDataItem(0, 0, 0).size(), 3);
	EXPECT_EQ(blob->getDataItem(0, 0, 0)[2], 3);
	// Raw items are no text, and numbers take no items.
	const int sent = tree.connector->count("change-param");
	blob->setValueFromText(0, 0, 0, CString("x"));
	tree.threshold->setDataItem(0, 0, 0, bytes);
	EXPECT_EQ(tree.connector->count("change-param"), sent);
}

TEST(CParamBridge, BlocksOfAnotherLayoutAreIgnored)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	const int changes = tree.changed();
	const std::int32_t id = tree.threshold->getListenerId();
	const double values[2] = {1.0, 2.0};
	zem::CAudioParamValueBlock block;
	// Two values per element, while the threshold has one. The block must be ignored as a whole:
	// no event, and the stored values stay.
	block.elementSize = 2;
	block.elementCount = 1;
	block.values = values;
	ASSERT_EQ(tree.connector->sendBlock(id, block), "");
	block.elementSize = 1;
	block.isSingleGroup = true;
	ASSERT_EQ(tree.connector->sendBlock(id, block), "");
	EXPECT_EQ(tree.changed(), changes);
	EXPECT_EQ(tree.threshold->getValues(0, 0)[0], -10.0);
	// Now the layout fits and the block is taken. Its value 1.0 lies above the maximum of 0.0 and
	// is stored as received: the range limits what the bridge writes, not what it is told.
	block.isSingleGroup = false;
	ASSERT_EQ(tree.connector->sendBlock(id, block), "");
	EXPECT_EQ(tree.changed(), changes + 1);
	EXPECT_EQ(tree.threshold->getValues(0, 0)[0], 1.0);
}

TEST(CParamBridge, WithoutADescriptionNothingIsReadOrSent)
{
	CBridgeTree tree("<test:param-handler name='h'><ui:ui-param name='knob' bridge='ui.absent-bridge'/></test:param-handler>");
	ASSERT_EQ(tree.error, "");
	CParamBridge* absent = tree.bridge("ui.absent-bridge");
	CUIParam* knob = tree.param("h.knob");
	EXPECT_FALSE(absent->hasDescription());
	// The bridge registers as a listener even though nothing is described yet. This is how a
	// description that comes later can still reach it.
	EXPECT_NE(absent->getListenerId(), -1);
	EXPECT_EQ(absent->getDefNormValue(0, 0), 0.5);
	EXPECT_EQ(knob->getDefNormValue(), 0.5);
	EXPECT_EQ(absent->getElementCount(0), 0);
	EXPECT_FALSE(knob->isUIParamActive());
	tree.connector->clear();
	// A full edit and the direct calls on the bridge must all pass silently. Not even an undo step
	// is opened, since it would stay empty.
	knob->beginEdit();
	knob->setNormValue(0, -1, 0.5);
	knob->resetValue();
	knob->endEdit();
	absent->setValues(0, 0, 1.0);
	absent->resetValue(0, 0, -1, true, false);
	absent->beginChange(0, false, -1, nullptr, false);
	EXPECT_EQ(tree.connector->commands(), Commands());
	EXPECT_EQ(knob->getValue()[0], 0.0);
	// The description arrives: the UI parameter turns active.
	CParamSpec spec{"Late"};
	tree.connector->describe("absent", spec);
	// The description is delivered by polling, so the bridge and the knob change state here and
	// not in describe().
	tree.poll();
	EXPECT_TRUE(absent->hasDescription());
	EXPECT_TRUE(knob->isUIParamActive());
}

TEST(CParamBridge, JoinsStepsOpenedElsewhereAndCleansUp)
{
	CBridgeTree tree;
	ASSERT_EQ(tree.error, "");
	tree.threshold->beginChange(0, false, -1, nullptr, false);
	const std::int32_t own = tree.threshold->getUndoId();
	tree.connector->clear();
	// Setting the id the bridge already has must do nothing; treating it as a replacement would
	// remove the step still in use.
	tree.threshold->setUndoId(own);
	EXPECT_EQ(tree.connector->commands(), Commands());
	// The bridge's own step is removed when it joins a foreign one. Step 500 belongs to whoever
	// opened it, so letting go of it with -1 sends no command.
	tree.threshold->setUndoId(500);
	EXPECT_EQ(tree.connector->commands(), (Commands{"remove-undo-data"}));
	EXPECT_EQ(tree.last("remove-undo-data").id, own);
	EXPECT_EQ(tree.threshold->getUndoId(), 500);
	tree.threshold->setValues(0, 0, -1.0);
	EXPECT_EQ(tree.last("change-param").undoId, 500);
	tree.threshold->setUndoId(-1);
	EXPECT_EQ(tree.connector->count("remove-undo-data"), 1) << "detaching sends nothing";

	// Another parameter: the old listener goes, the new one is listened to.
	tree.threshold->beginChange(0, false, -1, nullptr, false);
	const std::int32_t open = tree.threshold->getUndoId();
	const std::int32_t listener = tree.threshold->getListenerId();
	tree.connector->clear();
	ASSERT_EQ(zem_test::takeText(tree.threshold->setAttr(CString("param"), CString("single"), true)), "");
	// Changing the parameter does not end the open step: no remove command is sent here, and the
	// step is still there to be removed on release below.
	EXPECT_EQ(tree.connector->commands(), (Commands{"unlisten-param", "listen-param"}));
	EXPECT_EQ(tree.connector->of("unlisten-param")[0]->id, listener);
	// The old description no longer applies, and the one for "single" has not been polled yet.
	EXPECT_FALSE(tree.threshold->hasDescription());
	// Released: the open step is removed and the listener dropped.
	tree.connector->clear();
	const std::int32_t current = tree.threshold->getListenerId();
	tree.threshold->release();
	EXPECT_EQ(tree.connector->commands(), (Commands{"unlisten-param", "remove-undo-data"}));
	EXPECT_EQ(tree.connector->of("unlisten-param")[0]->id, current);
	EXPECT_EQ(tree.last("remove-undo-data").id, open);
}

TEST(CParamBridge, RandomBlocksReadsAndWritesStayInBounds)
{
	zem_test::CParamBridgeFuzzRig rig;
	ASSERT_TRUE(rig.isComplete());
	// The fixed seed makes the sequence the same on each run, so a failing round can be repeated
	// by its number.
	std::mt19937 random(65);
	for (int round = 0; round < 400; ++round)
	{
		// Between 16 and 255 bytes per round; the rig turns them into its blocks, reads and
		// writes.
		std::vector<std::uint8_t> bytes(16 + random() % 240);
		for (std::uint8_t& b : bytes)
			b = static_cast<std::uint8_t>(random());
		ASSERT_TRUE(rig.run(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
