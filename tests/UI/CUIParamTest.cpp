// The UI parameter: simple values, the change filter and deferred delivery, groups, edit
// brackets, and element offsets that point before the parameter.
#include "UI/CUIParam.h"

#include "UI/CParamGroupSelector.h"
#include "support/ErrorText.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CUIParam;
using zem_test::CParamSpec;
using zem_test::CRecordingConnector;
using zem_test::CRecordingParamHandler;
using zem_test::CUIParamTree;

namespace {

using Events = std::vector<std::string>;

// Listeners of one event hear it in no particular order.
Events sorted(Events events)
{
	// Works on the by-value copy, so the handler's own list keeps its order.
	std::sort(events.begin(), events.end());
	return events;
}

std::string text(const CUIParam* param)
{
	// Reads the stored attribute text itself, not the text the parameter would show for it.
	return zem_test::text(param->getAttrString("shared-attribute-value"));
}

// A simple value in a plain handler, with a counter of its "value-changed".
struct CSimpleTree : CUIParamTree
{
	// The running number gives each tree its own file name, as one test may build two trees.
	explicit CSimpleTree(const std::string& attrs)
		: CUIParamTree("UIParamSimple" + std::to_string(++made) + ".xml", "",
			  "<test:param-handler name='h'><ui:ui-param name='s' is-simple-attr='true' " + attrs +
				  "/></test:param-handler><test:event-counter name='changes'/>")
	{
		s = param("h.s");
		changes = find("changes");
		// Either pointer may be null after a failed load, which the test then reports through the
		// error text. Listening starts after the load, so "count" holds just the changes the test
		// makes.
		if (s != nullptr && changes != nullptr)
			changes->listenObject(s->getFullName(), CString("value-changed"), CString("count"));
	}
	int changed() const { return changes->getAttrInt("count"); }

	static inline int made = 0;
	CUIParam* s = nullptr;
	zem::CObject* changes = nullptr;
};

// Parameters on bridged values: "p" (three elements per group in groups 0 and 1, range 0..10,
// default 1), "single" (single-group), each in a plain handler that records what reaches it.
const std::string kBridges = zem_test::bridgeXml("p-bridge", "p") + zem_test::bridgeXml("single-bridge", "single");

// Each stored number differs from the others and from the default 1, so a value read back tells
// its group and element: 5.0 can come just from group 1, element 0.
void describeBoth(CRecordingConnector& connector)
{
	CParamSpec p{"Threshold"};
	p.maxValues = {10.0};
	p.defaults = {1.0};
	connector.describe("p", p, {{2.0, 3.0, 4.0}, {5.0, 6.0, 7.0}});
	CParamSpec single{"Single"};
	single.isSingleGroup = true;
	connector.describe("single", single, {{0.5}});
}

struct CBridgedTree : CUIParamTree
{
	explicit CBridgedTree(const std::string& params)
		: CUIParamTree("UIParamBridged" + std::to_string(++made) + ".xml", kBridges,
			  "<test:param-handler name='h'>" + params + "</test:param-handler>", describeBoth)
	{
		handler = get<CRecordingParamHandler>("h");
		// Drops what arrived while the tree was loading, so a test sees its own changes alone.
		if (handler != nullptr)
			handler->events.clear();
	}

	static inline int made = 0;
	CRecordingParamHandler* handler = nullptr;
};

} // namespace

TEST(CUIParam, SimpleValuesMapThroughTheirRange)
{
	CSimpleTree tree("simple-min-value='0' simple-max-value='10' shared-attribute-value='5'");
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.s, nullptr);
	EXPECT_EQ(tree.s->getValue()[0], 5.0);
	// 5 lies halfway between 0 and 10.
	EXPECT_EQ(tree.s->getNormValue()[0], 0.5);
	EXPECT_TRUE(tree.s->isUIParamActive());

	// 0.25 of the range 0..10 is 2.5, which is stored as text with four decimals.
	tree.s->setNormValue(0, -1, 0.25);
	EXPECT_EQ(text(tree.s), "2.5000");
	EXPECT_EQ(zem_test::text(tree.s->getValueTextRaw()), "2.5000");
	EXPECT_EQ(tree.changed(), 1);
	// A plain value goes through the range first: 5 stays 5, not the top of the range.
	tree.s->setValue(0, -1, 5.0);
	EXPECT_EQ(text(tree.s), "5.0000");
	EXPECT_EQ(tree.changed(), 2);
	// Out of range: the ends.
	tree.s->setNormValue(0, -1, 1.7);
	EXPECT_EQ(text(tree.s), "10.0000");
	tree.s->setValue(0, -1, -3.0);
	EXPECT_EQ(text(tree.s), "0.0000");

	// The attribute itself raises no "value-changed"; switch words become numbers.
	for (const auto& [given, stored] : {std::pair{"true", "1"}, std::pair{"false", "0"}, std::pair{"7.25", "7.25"}})
	{
		ASSERT_EQ(zem_test::takeText(tree.s->setAttr(CString("shared-attribute-value"), CString(given), true)), "");
		EXPECT_EQ(zem_test::text(tree.s->getValueTextRaw()), stored) << given;
	}
	// Two more than before, from the two out-of-range writes, 1.7 and -3; the three attribute
	// writes added none.
	EXPECT_EQ(tree.changed(), 4);
	EXPECT_EQ(tree.s->getValue()[0], 7.25);
	// No number: 0.
	ASSERT_EQ(zem_test::takeText(tree.s->setAttr(CString("shared-attribute-value"), CString("loud"), true)), "");
	EXPECT_EQ(tree.s->getValue()[0], 0.0);
}

TEST(CUIParam, SimpleRangesAndResets)
{
	// With both ends at 3 there is no width to divide by, so the normalized value is 0 and the
	// range reads as 0..1 instead of 3..3.
	CSimpleTree flat("simple-min-value='3' simple-max-value='3' shared-attribute-value='3'");
	ASSERT_EQ(flat.error, "");
	EXPECT_EQ(flat.s->getNormValue()[0], 0.0);
	EXPECT_EQ(flat.s->getMinValue(), 0.0);
	EXPECT_EQ(flat.s->getMaxValue(), 1.0);
	EXPECT_EQ(flat.s->getElementCount(), 1);
	EXPECT_EQ(flat.s->getValueCount(), 1);

	CSimpleTree ranged("simple-min-value='-20' simple-max-value='20' simple-def-value='10' shared-attribute-value='0'");
	ASSERT_EQ(ranged.error, "");
	// The reset takes simple-def-value, 10, not the 0 the attribute started with or the lower end
	// -20.
	ranged.s->resetValue();
	EXPECT_EQ(text(ranged.s), "10.0000");
	// Text goes in as it is, never read as a reference.
	ranged.s->setValueFromText(0, CString("{full-name}"));
	EXPECT_EQ(text(ranged.s), "{full-name}");
}

TEST(CUIParam, ChangesPassTheGroupFilter)
{
	// "fixed" follows group 1, "any" sits in group 0 but asks for changes of all groups, and
	// "single" selects group 1 of a parameter that has just one group.
	CBridgedTree tree("<ui:ui-param name='fixed' bridge='ui.p-bridge' group-selector='1'/>"
					  "<ui:ui-param name='any' bridge='ui.p-bridge' is-update-on-any-group='true'/>"
					  "<ui:ui-param name='single' bridge='ui.single-bridge' group-selector='1'/>");
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.handler, nullptr);
	ASSERT_EQ(tree.connector->sendValues("p", 0, 1, {8.0}), "");
	// An event reads name, first element, count. The change is in group 0, so "fixed" stays
	// silent.
	EXPECT_EQ(tree.handler->events, (Events{"change any 1 1"}));
	tree.handler->events.clear();
	ASSERT_EQ(tree.connector->sendValues("p", 0, 2, {8.0}, true), "");
	// The last argument makes this a replacing change; it is reported with count 0, which means
	// from element 2 to the end.
	EXPECT_EQ(tree.handler->events, (Events{"change any 2 0"}));
	tree.handler->events.clear();
	ASSERT_EQ(tree.connector->sendValues("p", 1, 0, {8.0, 9.0}, true), "");
	// A replacing change may have changed everything from its offset on.
	EXPECT_EQ(sorted(tree.handler->events), (Events{"change any 0 0", "change fixed 0 0"}));
	tree.handler->events.clear();
	ASSERT_EQ(tree.connector->sendValues("single", 0, 0, {0.75}), "");
	// The change comes in group 0 and the selector says 1, yet it is delivered: a single-group
	// parameter has no other group to filter by.
	EXPECT_EQ(tree.handler->events, (Events{"change single 0 1"}));
	tree.handler->events.clear();
	// A new description with its default row is for every group.
	ASSERT_EQ(tree.connector->sendDescription("p"), "");
	// The default row (both), group 0's row (any), group 1's row (both).
	EXPECT_EQ(sorted(tree.handler->events),
		(Events{"change any 0 0", "change any 0 0", "change any 0 0", "change fixed 0 0", "change fixed 0 0"}));
	// The fixed group reads its own row.
	EXPECT_EQ(tree.param("h.fixed")->getValue(2)[0], 7.0);
	// Element 2 of group 0 had been replaced by 8.0 above; the new description brought its rows
	// along and put 4.0 back.
	EXPECT_EQ(tree.param("h.any")->getValue(2)[0], 4.0);
}

TEST(CUIParam, AFailingHandlerStillGetsEveryHeldRunAndNothingStaysHeld)
{
	CBridgedTree tree("<ui:ui-param name='d' bridge='ui.p-bridge'/>");
	ASSERT_EQ(tree.error, "");
	CUIParam* d = tree.param("h.d");
	// From here until the flush, changes are held and the handler hears nothing.
	d->deferUpdates();
	// Elements 1, 4 and 8 do not touch, so they stay three separate runs.
	ASSERT_EQ(tree.connector->sendValues("p", 0, 1, {1.0}), "");
	ASSERT_EQ(tree.connector->sendValues("p", 0, 4, {1.0}), "");
	ASSERT_EQ(tree.connector->sendValues("p", 0, 8, {1.0}), "");
	// The handler refuses the run that starts at element 1. The flush must still deliver the runs
	// at 4 and 8 and return the error afterwards.
	tree.handler->failingFirst = 1;
	EXPECT_NE(zem_test::takeText(d->flushDeferredUpdates()).find("Change refused at 1"), std::string::npos);
	EXPECT_EQ(tree.handler->events, (Events{"change d 1 1", "change d 4 1", "change d 8 1"}));
	// The hold ends even though a delivery failed; otherwise later changes would stay stuck.
	EXPECT_FALSE(d->isUpdatesDeferred());
	// Nothing of the failed flush is delivered a second time with the next hold.
	tree.handler->failingFirst = -2;
	tree.handler->events.clear();
	d->deferUpdates();
	ASSERT_EQ(tree.connector->sendValues("p", 0, 2, {1.0}), "");
	ASSERT_EQ(zem_test::takeText(d->flushDeferredUpdates()), "");
	EXPECT_EQ(tree.handler->events, (Events{"change d 2 1"}));
}

TEST(CUIParam, DeferredChangesArriveMergedIntoRuns)
{
	CBridgedTree tree("<ui:ui-param name='d' bridge='ui.p-bridge'/>");
	ASSERT_EQ(tree.error, "");
	CUIParam* d = tree.param("h.d");
	d->deferUpdates();
	// This covers elements 3 to 5. The later change of element 4 falls inside it and adds no run,
	// while 8 stays apart, which leaves "3 3" and "8 1".
	ASSERT_EQ(tree.connector->sendValues("p", 0, 3, {1.0, 1.0, 1.0}), "");
	ASSERT_EQ(tree.connector->sendValues("p", 0, 8, {1.0}), "");
	ASSERT_EQ(tree.connector->sendValues("p", 0, 4, {2.0}), "");
	EXPECT_EQ(tree.handler->events, Events());
	ASSERT_EQ(zem_test::takeText(d->flushDeferredUpdates()), "");
	EXPECT_EQ(tree.handler->events, (Events{"change d 3 3", "change d 8 1"}));
	EXPECT_FALSE(d->isUpdatesDeferred());

	tree.handler->events.clear();
	d->deferUpdates();
	ASSERT_EQ(tree.connector->sendValues("p", 0, 3, {1.0}), "");
	// A replacing change has no end, so it cannot be kept as a run. The whole hold collapses into
	// one full update, "0 0", which also swallows the changes at 3 and 8, before and after it.
	ASSERT_EQ(tree.connector->sendValues("p", 0, 2, {1.0}, true), "");
	ASSERT_EQ(tree.connector->sendValues("p", 0, 8, {1.0}), "");
	ASSERT_EQ(zem_test::takeText(d->flushDeferredUpdates()), "");
	EXPECT_EQ(tree.handler->events, (Events{"change d 0 0"}));
	// Nothing deferred: nothing delivered.
	ASSERT_EQ(zem_test::takeText(d->flushDeferredUpdates()), "");
	EXPECT_EQ(tree.handler->events.size(), 1u);
}

TEST(CUIParam, FollowsTheGroupSelector)
{
	// The selector sits beside the bridges under "ui" and starts at group 1, so the parameter
	// first reads group 1's row, 5.0 in element 0.
	CUIParamTree tree("UIParamSelector.xml", kBridges + "<ui:param-group-selector name='groupsel' group-index='1'/>",
		"<test:param-handler name='h'><ui:ui-param name='g' bridge='ui.p-bridge' group-selector='ui.groupsel'/>"
		"</test:param-handler>",
		describeBoth);
	ASSERT_EQ(tree.error, "");
	CUIParam* g = tree.param("h.g");
	EXPECT_EQ(g->getGroup(), 1);
	EXPECT_EQ(g->getValue(0)[0], 5.0);
	auto* handler = tree.get<CRecordingParamHandler>("h");
	handler->events.clear();
	zem::CAttrMap params;
	// The event carries the new group as "index"; the selector is told this way and not through
	// its attribute.
	params.findOrInsertCStr("index")->value.setInt(0);
	ASSERT_EQ(zem_test::takeText(tree.find("ui.groupsel")->raiseEventParams(CString("group-change"), params, false)), "");
	EXPECT_EQ(g->getGroup(), 0);
	EXPECT_EQ(g->getValue(0)[0], 2.0);
	// A new group means that each element may differ, so the handler gets a full update rather
	// than a run.
	EXPECT_EQ(handler->events, (Events{"change g 0 0"}));
	// The same group again changes nothing.
	ASSERT_EQ(zem_test::takeText(tree.find("ui.groupsel")->raiseEventParams(CString("group-change"), params, false)), "");
	EXPECT_EQ(handler->events.size(), 1u);
}

TEST(CUIParam, OffsetsBeforeTheParameterReadTheFirstDefaultAndWriteNothing)
{
	// The parameter starts at element 1, and offsets count from there: offset 0 reads element 1,
	// offset -1 reads element 0, and offset -3 would be element -2.
	CBridgedTree tree("<ui:ui-param name='e' bridge='ui.p-bridge' element='1'/>");
	ASSERT_EQ(tree.error, "");
	CUIParam* e = tree.param("h.e");
	EXPECT_EQ(e->getValue(0)[0], 3.0);
	EXPECT_EQ(e->getValue(-1)[0], 2.0);
	// Element -2: the first default row, never a row before the stored ones.
	EXPECT_EQ(e->getValue(-3)[0], 1.0);
	// The default 1.0 in the range 0..10 is 0.1.
	EXPECT_EQ(e->getNormValue(-3)[0], 0.1);
	// Values fall back to the default here, but there is no stored item to hand out, so callers
	// must expect null.
	EXPECT_EQ(e->getDataItem(-3), nullptr);
	CString shown;
	e->getValueText(-3, shown);
	EXPECT_EQ(zem_test::text(shown), "1.00");
	// Elements beyond the stored ones read their defaults too.
	EXPECT_EQ(e->getValue(1000)[0], 1.0);
	tree.connector->clear();
	// The writes run inside an edit bracket, so that a step opened by a refused write would show
	// up among the commands too.
	e->beginEdit();
	e->setNormValue(-3, -1, 0.5);
	e->setValue(-3, -1, 5.0);
	e->setValueFromText(-3, CString("5"));
	const zem::CUIParamValues records[2] = {0.5, 0.5};
	// Two records from offset -3 would land on elements -2 and -1, both before the first stored
	// one.
	e->setValueList(-3, 2, records, false);
	// The largest offset plus element 1 does not fit in 32 bits; the sum must not wrap round into
	// a write.
	e->setValue(INT32_MAX, -1, 5.0);
	e->endEdit();
	EXPECT_EQ(tree.connector->commands(), std::vector<std::string>()) << "no step, no change";
}

TEST(CUIParam, AGestureWithoutAChangeLeavesNoStepBehind)
{
	CBridgedTree tree("<ui:ui-param name='k' bridge='ui.p-bridge'/>");
	ASSERT_EQ(tree.error, "");
	CUIParam* k = tree.param("h.k");
	tree.connector->clear();
	// An empty bracket sends nothing at all, as the command list below shows: the step is opened
	// by the first change, not by beginEdit.
	k->beginEdit();
	k->endEdit();
	EXPECT_FALSE(k->hasPendingEdit());
	k->setNormValue(0, -1, 0.3);
	EXPECT_EQ(tree.connector->commands(), (std::vector<std::string>{"change-param"}));
	// -1 means the change belongs to no undo step.
	EXPECT_EQ(tree.connector->of("change-param")[0]->undoId, -1);
	// An end without a begin changes nothing: the next gesture still makes its step.
	k->endEdit();
	// The depth stops at 0. Were it to drop to -1, the next beginEdit would bring it to 0 and its
	// change would go out without a step.
	EXPECT_EQ(k->getEditDepth(), 0);
	tree.connector->clear();
	k->beginEdit();
	k->setNormValue(0, -1, 0.4);
	k->endEdit();
	EXPECT_EQ(tree.connector->commands(), (std::vector<std::string>{"create-undo-data", "change-param", "submit-undo-data"}));
}

TEST(CUIParam, NestedEditsMakeOneStepAndMayKeepItOpen)
{
	CBridgedTree tree("<ui:ui-param name='k' bridge='ui.p-bridge'/>");
	ASSERT_EQ(tree.error, "");
	CUIParam* k = tree.param("h.k");
	tree.connector->clear();
	k->beginEdit();
	// The inner bracket asks for a mergeable step with key 42, but the outer one has already
	// settled both.
	k->beginEdit(true, 42);
	k->setNormValue(0, -1, 0.1);
	k->setNormValue(0, -1, 0.2);
	k->endEdit();
	// The inner end brings the depth from 2 to 1, and a step is submitted at 0 at the earliest.
	EXPECT_EQ(tree.connector->count("submit-undo-data"), 0);
	// The outermost end with true closes the bracket but leaves the step with the bridge, where
	// the caller has to end it.
	k->endEdit(true);
	ASSERT_EQ(tree.connector->count("create-undo-data"), 1);
	// The outer bracket's request: not mergeable, no key.
	EXPECT_FALSE(tree.connector->of("create-undo-data")[0]->flag);
	EXPECT_EQ(tree.connector->of("create-undo-data")[0]->mergeKey, -1);
	EXPECT_EQ(tree.connector->count("submit-undo-data"), 0) << "kept open";
	const std::int32_t step = tree.bridge("ui.p-bridge")->getUndoId();
	EXPECT_EQ(step, tree.connector->of("create-undo-data")[0]->id);
	// Ending the undo at the bridge submits the very step that the first change had opened.
	tree.bridge("ui.p-bridge")->endUndo();
	ASSERT_EQ(tree.connector->count("submit-undo-data"), 1);
	EXPECT_EQ(tree.connector->of("submit-undo-data")[0]->id, step);
}

TEST(CUIParam, CopiesBetweenGroupsAsOneStep)
{
	CBridgedTree tree("<ui:ui-param name='c' bridge='ui.p-bridge'/>");
	ASSERT_EQ(tree.error, "");
	CUIParam* c = tree.param("h.c");
	tree.connector->clear();
	// Without a selector the parameter is in group 0, so this would copy the row onto itself.
	c->copyToGroup(0);
	EXPECT_EQ(tree.connector->commands(), std::vector<std::string>()) << "its own group";
	c->copyToGroup(1);
	EXPECT_EQ(tree.connector->commands(), (std::vector<std::string>{"create-undo-data", "change-param", "submit-undo-data"}));
	// Labels count groups from 1 and name the one written to: group 1 shows as (2).
	EXPECT_EQ(tree.connector->of("create-undo-data")[0]->text, "Threshold change (2)");
	const zem_test::CSentCommand& change = *tree.connector->of("change-param")[0];
	EXPECT_EQ(change.group, 1);
	EXPECT_TRUE(change.flag);
	// The whole row of group 0 goes out in one command, not one per element.
	EXPECT_EQ(change.values, (std::vector<double>{2.0, 3.0, 4.0}));
	// The second argument reads group 1 directly, whatever group the parameter itself is in.
	EXPECT_EQ(c->getValue(0, 1)[0], 2.0);
	tree.connector->clear();
	ASSERT_EQ(tree.connector->sendValues("p", 1, 0, {9.0}), "");
	c->copyFromGroup(1);
	// The copy now writes to the parameter's own group 0, hence (1).
	EXPECT_EQ(tree.connector->of("create-undo-data")[0]->text, "Threshold change (1)");
	EXPECT_EQ(c->getValue(0)[0], 9.0);
}

TEST(CUIParam, AWrongParentOrSharedAttributeFailsTheInit)
{
	std::string error;
	// A plain core:object takes no UI parameters, so the init of the child fails and its message
	// must come through the load.
	zem::CObject* root = zem_test::loadViewTree("UIParamParent.xml", "<core:object name='o'><ui:ui-param name='p'/></core:object>", error);
	EXPECT_NE(error.find("Parent object does not support ui-param."), std::string::npos) << error;
	root->release();
	// The parent is right this time, but the shared attribute's path leads to no object.
	CUIParamTree shared("UIParamShared.xml", "",
		"<test:param-handler name='h'><ui:ui-param name='p' shared-attribute='ui.nothing'/></test:param-handler>");
	EXPECT_NE(shared.error.find("Invalid parameter shared attribute 'ui.nothing'."), std::string::npos) << shared.error;
}

} // namespace
} // namespace ZEM_UNITY_ID
