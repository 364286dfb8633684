/*
 * Checks how a stacked process arranges copies of itself by channel group, level and column.
 * Groups come from the channels of the sources, levels from a parameter, and columns split a
 * group's channels when channel stacking is on. Sources and parameters are set first and the next
 * block rebuilds the arrangement, so each test runs a block before it looks at groups or run list.
 * Pointers to copies taken before a change are compared afterwards, to prove that a rebuild
 * touches only what has changed. The sink's output confirms that the signal still gets through.
 */
#include "Audio/CAudioProcessStack.h"

#include "Audio/CAudioProcessMB.h"
#include "support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::g_graphLog;

namespace {

class CAudioProcessStackTest : public zem_test::CGraphTestFixture
{
protected:
	CAudioProcessStack& build(const std::string& attrs)
	{
		instantiate("<test:pass name='s' is-stacked='true' " + attrs + "/>", "s");
		auto* stack = dynamic_cast<CAudioProcessStack*>(process);
		EXPECT_NE(stack, nullptr);
		return *stack;
	}
	static int levelsOf(const CAudioProcessStack& stack, int group) { return stack.groups[group]->levels.count(); }
	// The group, level and column must exist, so tests check the counts before they ask for a
	// copy.
	static CAudioProcessBase* copyAt(const CAudioProcessStack& stack, int group, int level, int column = 0)
	{
		return stack.groups[group]->levels[level]->copies[column]->process;
	}
	// Level-0 copy links' channel counts, one per column.
	static std::vector<int> linkWidths(const CAudioProcessStack& stack, int group)
	{
		std::vector<int> widths;
		for (const CAudioProcessStack::CCopy* copy : stack.groups[group]->levels[0]->copies)
			widths.push_back(copy->links[0]->channelCount);
		return widths;
	}
};

} // namespace

TEST_F(CAudioProcessStackTest, OneGroupOneCopyTakesBothChannels)
{
	CAudioProcessStack& stack = build("");
	addSource(0, {{0, 0}, {1, 0}});
	runBlock();
	runBlock();
	ASSERT_EQ(stack.groups.count(), 1);
	EXPECT_EQ(levelsOf(stack, 0), 1);
	EXPECT_EQ(stack.groups[0]->columnCount, 1);
	// Without channel stacking one copy carries both channels over a single link of width 2.
	EXPECT_EQ(linkWidths(stack, 0), std::vector<int>{2});
	EXPECT_EQ(stack.runList.count(), 1);
	EXPECT_TRUE(copyAt(stack, 0, 0)->isCopy);
	// A copy bears the name of the stack itself, with no suffix for its place.
	EXPECT_EQ(copyAt(stack, 0, 0)->name(), CString("plugin.s"));
	expectPassedThrough(0, 0);
	expectPassedThrough(1, 1);
}

TEST_F(CAudioProcessStackTest, GroupsAndChannelColumns)
{
	CAudioProcessStack& stack = build("");
	// The first channel is in group 1 and the second in group 0, so the checks below show that
	// groups are ordered by number and not by arrival.
	zem_test::CSignalSource& source = addSource(0, {{0, 1}, {1, 0}});
	runBlock();
	ASSERT_EQ(stack.groups.count(), 2);
	EXPECT_EQ(stack.groups[0]->group, 0);
	EXPECT_EQ(stack.groups[1]->group, 1);
	EXPECT_EQ(stack.runList[0], copyAt(stack, 0, 0));
	EXPECT_EQ(stack.runList[1], copyAt(stack, 1, 0));
	EXPECT_EQ(copyAt(stack, 1, 0)->group, 1);
	expectPassedThrough(0, 0);

	// A group that vanishes from port 0 takes its copies along; the other stays.
	CAudioProcessBase* kept = copyAt(stack, 0, 0);
	// Only the channel with key 1 in group 0 remains, which leaves group 1 without channels.
	source.setFormat({CAudioChannelFormat{1, 0, 0}});
	runBlock();
	ASSERT_EQ(stack.groups.count(), 1);
	EXPECT_EQ(copyAt(stack, 0, 0), kept);
	EXPECT_EQ(g_graphLog.live, 1);

	CAudioProcessStack& channels = build("is-channel-stack='true'");
	addSource(0, {{0, 0}, {1, 0}});
	runBlock();
	EXPECT_EQ(channels.groups[0]->columnCount, 2);
	// Each column takes one channel, hence two links of width 1 and two copies to run.
	EXPECT_EQ(linkWidths(channels, 0), (std::vector<int>{1, 1}));
	EXPECT_EQ(channels.runList.count(), 2);
	runBlock();
	expectPassedThrough(0, 0);
	expectPassedThrough(1, 1);
}

// Level counts follow the parameter, rounded half away from zero; copies keep their places.
TEST_F(CAudioProcessStackTest, LevelsFollowTheStackParameter)
{
	CAudioProcessStack& stack = build("stack-param='levels' stack-index-shift='2'");
	addSource(0, {{0, 0}, {1, 0}});
	// A parameter without values gives one level.
	runBlock();
	EXPECT_EQ(levelsOf(stack, 0), 1);
	struct Step
	{
		double value;
		int levels;
	};
	// The steps grow, shrink, drop to no level and grow again from none. 2.5 gives 3 levels but
	// 2.49 gives 2, and the negative value gives none.
	for (const Step& s : {Step{2.5, 3}, Step{2.49, 2}, Step{5, 5}, Step{3, 3}, Step{0, 0}, Step{4, 4}, Step{-2, 0}})
	{
		SCOPED_TRACE(s.value);
		std::vector<CAudioProcessBase*> before;
		// Only levels present both before and after the step can be kept, hence the smaller of the
		// two counts.
		for (int l = 0; l < std::min(levelsOf(stack, 0), s.levels); ++l)
			before.push_back(copyAt(stack, 0, l));
		setParam("plugin.s.levels", {s.value});
		runBlock();
		ASSERT_EQ(levelsOf(stack, 0), s.levels);
		EXPECT_EQ(stack.runList.count(), s.levels);
		for (int l = 0; l < int(before.size()); ++l)
			EXPECT_EQ(copyAt(stack, 0, l), before[l]) << l;
		// The element is the level plus the index shift of 2, so level 0 works on element 2.
		for (int l = 0; l < s.levels; ++l)
			EXPECT_EQ(copyAt(stack, 0, l)->element, l + 2);
		if (s.levels > 0)
		{
			// Levels run in series: the input with its two channels enters at level 0, and only
			// the last level is routed to the sink. When the level count changes, that route has
			// to move to the new last copy.
			CAudioProcessBase* last = copyAt(stack, 0, s.levels - 1);
			EXPECT_EQ(stack.outputSources.count(), 1);
			EXPECT_EQ(stack.outputSources[0], last);
			ASSERT_EQ(last->outputRoutes.count(), 1);
			EXPECT_EQ(last->outputRoutes[0].destination, sink.get());
			EXPECT_EQ(stack.groups[0]->levels[0]->copies[0]->links[0]->channelCount, 2);
		}
		else
			EXPECT_TRUE(stack.outputSources.isEmpty());
		runBlock();
		// Every level count passes the input on unchanged, none included, without a gap.
		expectPassedThrough(0, 0);
		expectPassedThrough(1, 1);
	}
}

// A change for one group leaves the copies of the other group in place.
TEST_F(CAudioProcessStackTest, ChangeInOneGroupKeepsTheOthers)
{
	CAudioProcessStack& stack = build("stack-param='levels'");
	addSource(0, {{0, 0}, {1, 1}});
	setParam("plugin.s.levels", {2}, 0);
	setParam("plugin.s.levels", {2}, 1);
	runBlock();
	ASSERT_EQ(levelsOf(stack, 1), 2);
	CAudioProcessBase* other[] = {copyAt(stack, 1, 0), copyAt(stack, 1, 1)};
	// Only group 0 gets a third level, so the run list grows to 3 + 2 = 5 copies.
	setParam("plugin.s.levels", {3}, 0);
	runBlock();
	EXPECT_EQ(levelsOf(stack, 0), 3);
	EXPECT_EQ(levelsOf(stack, 1), 2);
	EXPECT_EQ(copyAt(stack, 1, 0), other[0]);
	EXPECT_EQ(copyAt(stack, 1, 1), other[1]);
	EXPECT_EQ(stack.runList.count(), 5);
	EXPECT_EQ(stack.inputRoutes.count(), 2);
	expectPassedThrough(1, 1);
}

// A second port's channels reach the level-0 copies on that port.
TEST_F(CAudioProcessStackTest, SidePortChannelsReachLevelZero)
{
	CAudioProcessStack& stack = build("");
	addSource(0, {{0, 0}});
	// Key 3 does not occur on port 0, so finding it on port 1 of the copy proves that the channel
	// came from this source.
	addSource(1, {{3, 0}});
	runBlock();
	ASSERT_EQ(stack.groups[0]->ports.count(), 2);
	CAudioProcessBase* copy = copyAt(stack, 0, 0);
	ASSERT_NE(copy->findInputPort(1), nullptr);
	EXPECT_EQ(copy->findInputPort(1)->channelCount, 1);
	EXPECT_EQ(copy->findInputPort(1)->channels[0].key, 3);
	EXPECT_EQ(stack.inputRoutes.count(), 2);
}

} // namespace
} // namespace ZEM_UNITY_ID
