/*
 * Checks that an undo step records parameter writes and can play them back both ways. A step takes
 * part when its address is the first member of the context given to setValues or setString; writes
 * without it go unrecorded. For each parameter and group it keeps one row with the values and
 * count before and after. applyBefore and applyAfter write those rows to the collector's
 * parameters, which changes currentValues at once and queues changes for the processing copy.
 * mergeAfter folds a later step into an earlier one.
 */
#include "Audio/CAudioParamUndoData.h"

#include "support/ParamCollectorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Values = std::vector<double>;
using zem_test::realBlock;

namespace {

class CAudioParamUndoDataTest : public zem_test::CParamCollectorFixture
{
protected:
	// Describes a one-component real parameter with is-storable set and a range of 0 to 100, which
	// the values written in these tests stay within.
	CAudioParam* storable(const char* name, const char* defaults)
	{
		CAudioParam* p = collector->getParam(CString(name));
		p->setInfo(define({{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"},
					   {"max-values", "100"}, {"def-values", defaults}, {"is-storable", "true"}}),
			nullptr, {nullptr, nullptr, true});
		return p;
	}
};

} // namespace

TEST_F(CAudioParamUndoDataTest, RecordsFirstBeforeAndLastAfter)
{
	CAudioParam* p = storable("plugin.p", "1");
	CAudioParamUndoData step;
	const CAudioParamApplyContext context{&step, nullptr, false};
	const Values three = {1, 2, 3};
	p->setValues(realBlock(0, 0, three, true), nullptr, {});
	// Three writes to group 1 share one row: its before side stays at the first state, count 0 as
	// the group was not held, and its after side moves on to 30.
	for (double v : {10.0, 20.0, 30.0})
	{
		const Values one = {v};
		p->setValues(realBlock(1, 0, one, true), nullptr, context);
	}
	const Values five = {5, 5, 5, 5, 5};
	p->setValues(realBlock(0, 0, five, true), nullptr, context);
	p->setValues(realBlock(4, 0, five), nullptr, context);
	// The rows are for groups 0, 1 and 4; growing past groups 2 and 3 adds none.
	ASSERT_EQ(step.rowCount(), 3);
	const CAudioParamUndoRow* row1 = step.changes.findValue(CString("plugin.p"))->findRow(1);
	EXPECT_EQ(row1->beforeCount, 0);
	EXPECT_EQ(row1->afterCount, 1);
	EXPECT_EQ(row1->afterValues[0], 30.0);

	// Undo restores every group with its recorded count, in one hand-over.
	CAudioParamChangeList* earlier = collector->takePendingChanges();
	// Throws away what the writes above queued, so the count of 3 checked below comes from
	// applyBefore alone, one change per row.
	freeParamChangeList(earlier);
	step.applyBefore(*collector);
	EXPECT_EQ(groupOf(p->currentValues, 0), three);
	EXPECT_TRUE(groupOf(p->currentValues, 1).empty());
	EXPECT_EQ(p->currentValues.getElement(1, 0)[0], 1.0); // an emptied group reads the defaults
	EXPECT_TRUE(groupOf(p->currentValues, 4).empty());
	CAudioParamChangeList* pending = collector->takePendingChanges();
	ASSERT_NE(pending, nullptr);
	EXPECT_EQ(pending->count(), 3);
	freeParamChangeList(pending);
	step.applyAfter(*collector);
	EXPECT_EQ(groupOf(p->currentValues, 0), five);
	EXPECT_EQ(groupOf(p->currentValues, 1), Values{30});
}

TEST_F(CAudioParamUndoDataTest, UndoesAllGroupChangesAndTexts)
{
	CAudioParam* p = storable("plugin.p", "1");
	const Values two = {2, 2};
	p->setValues(realBlock(0, 0, two, true), nullptr, {});
	p->setValues(realBlock(2, 0, two, true), nullptr, {});
	CAudioParamUndoData step;
	const Values seven = {7};
	// Writing ALL_GROUPS folds the storage into one group, so groupCount drops from 3 to 1. The
	// step has to remember the old layout, including the empty group 1 between 0 and 2.
	p->setValues(realBlock(ALL_GROUPS, 0, seven), nullptr, {&step, nullptr, false});
	EXPECT_EQ(p->currentValues.groupCount, 1);
	step.applyBefore(*collector);
	EXPECT_EQ(groupOf(p->currentValues, 0), two);
	EXPECT_TRUE(groupOf(p->currentValues, 1).empty());
	EXPECT_EQ(groupOf(p->currentValues, 2), two);

	CAudioParam* names = collector->getParam(CString("plugin.names"));
	names->setInfo(define({{"element-size", "1"}, {"data-type", "string"}, {"converter", "shared::audio.paramcvt.text"},
					   {"def-values", "L,R"}, {"is-persistent", "true"}}),
		nullptr, {nullptr, nullptr, true});
	CAudioParamUndoData texts;
	// The row covers the whole group, L and R, although one element is written. That is why
	// applyBefore also brings L back after the unrecorded "x" writes to element 0.
	names->setString(0, 1, CString("Side"), nullptr, nullptr, {&texts, nullptr, false});
	for (int i = 0; i < 5; ++i)
		names->setString(0, 0, CString("x"), nullptr, nullptr, {}); // items renumbered meanwhile
	texts.applyBefore(*collector);
	EXPECT_EQ(zem_test::text(names->getString(0, 0)), "L");
	EXPECT_EQ(zem_test::text(names->getString(0, 1)), "R");
	texts.applyAfter(*collector);
	EXPECT_EQ(zem_test::text(names->getString(0, 1)), "Side");
}

// A write of every group on a parameter held for the first group only: undoing it gives back
// the previous value of every group, the ones not held included, in the edited and the processed
// values; redoing it gives the write back.
TEST_F(CAudioParamUndoDataTest, UndoingAnAllGroupsWriteRestoresGroupsNotHeld)
{
	CAudioParam* p = storable("plugin.drymix", "0");
	const Values zero = {0};
	p->setValues(realBlock(0, 0, zero, true), nullptr, {});
	ASSERT_EQ(p->currentValues.groupCount, 1);
	CAudioParamUndoData step;
	const Values half = {50};
	p->setValues(realBlock(ALL_GROUPS, 0, half, true), nullptr, {&step, nullptr, false});
	// Brings processValues up to date from the queued changes. It has to run after each edit, undo
	// or redo and before processValues are read.
	const auto applyToProcessing = [&] {
		CAudioParamChangeList* pending = collector->takePendingChanges();
		collector->applyPendingChanges(pending);
		freeParamChangeList(pending);
	};
	applyToProcessing();
	// Groups 1 to 3 are not held, yet they read 50 and not the default 0, because the write
	// covered all groups.
	for (int g = 0; g < 4; ++g)
		ASSERT_EQ(p->processValues.getElement(g, 0)[0], 50.0) << g;

	step.applyBefore(*collector);
	applyToProcessing();
	for (int g = 0; g < 4; ++g)
	{
		EXPECT_EQ(p->currentValues.getElement(g, 0)[0], 0.0) << g;
		EXPECT_EQ(p->processValues.getElement(g, 0)[0], 0.0) << g;
	}
	step.applyAfter(*collector);
	applyToProcessing();
	for (int g = 0; g < 4; ++g)
	{
		EXPECT_EQ(p->currentValues.getElement(g, 0)[0], 50.0) << g;
		EXPECT_EQ(p->processValues.getElement(g, 0)[0], 50.0) << g;
	}
}

TEST_F(CAudioParamUndoDataTest, MergesStepsOfTheSameShape)
{
	CAudioParam* p = storable("plugin.p", "1");
	CAudioParam* q = storable("plugin.q", "1");
	auto stepOf = [&](std::initializer_list<std::pair<CAudioParam*, Values>> writes, CAudioParamUndoData& step) {
		// Each write starts group 0 afresh and ends it behind the given values, so the length of
		// the list sets the row's after count.
		for (const auto& [param, values] : writes)
			param->setValues(realBlock(0, 0, values, true), nullptr, {&step, nullptr, false});
	};
	CAudioParamUndoData first;
	stepOf({{p, {2}}}, first);
	CAudioParamUndoData second;
	stepOf({{p, {3}}}, second);
	// first runs from 1 to 2 and second from 2 to 3; merged, the row runs from 1 to 3 and the
	// middle value is gone.
	EXPECT_TRUE(first.mergeAfter(second));
	const CAudioParamUndoRow* row = first.changes.findValue(CString("plugin.p"))->findRow(0);
	EXPECT_EQ(row->beforeValues[0], 1.0);
	EXPECT_EQ(row->afterValues[0], 3.0);

	CAudioParamUndoData wider;
	stepOf({{p, {4}}, {q, {4}}}, wider);
	// wider also touches q, for which first has no row, so the merge is refused.
	EXPECT_FALSE(first.mergeAfter(wider));
	CAudioParamUndoData longer;
	stepOf({{p, {4, 4}}}, longer);
	// Parameter and group match here, but the after count is 2 against 1. A refused merge must
	// leave first as it was, hence the after value is still 3.
	EXPECT_FALSE(first.mergeAfter(longer));
	EXPECT_EQ(first.changes.findValue(CString("plugin.p"))->findRow(0)->afterValues[0], 3.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
