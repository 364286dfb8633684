/*
 * Runs a channel router inside a process rig and checks which channels reach the sink, under which
 * identifiers and from which input buffers. A source hands numbered channels to the router, the
 * test sets the routing and grouping storages, and each block's result is read back at the sink.
 * Settings are edited in place in their storage and then announced through the parameter's change
 * mask before the next block. The later tests also give the rig a parameter collector and read
 * back the number of channels produced per group.
 */
#include "Audio/Processes/CModRouter.h"
#include "support/ParamCollectorFixture.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::ChannelIds;
using zem_test::CProcessRig;
using zem_test::perChannel;

namespace {

// A router on `channels` input channels (keys 0…) with the given routing and grouping.
struct CRouterRig : CProcessRig
{
	CRouterRig(const std::string& resource, bool isOutput, int channels, const std::vector<double>& routing,
		const std::vector<double>& grouping)
		: CProcessRig(resource, std::string("<audio:modRouter name='p' is-output='") + (isOutput ? "true" : "false") + "'/>")
	{
		router = as<CModRouter>();
		// An empty list leaves the parameter without a storage, which is how the table exercises
		// unbound routing and grouping.
		if (!routing.empty())
			router->params[CModRouter::kParamRouting].storage = routingValues = values(routing);
		if (!grouping.empty())
			router->params[CModRouter::kParamGrouping].storage = values(grouping);
		std::vector<CAudioChannelFormat> format;
		for (int c = 0; c < channels; ++c)
			format.push_back({c, 0, 0});
		addSource(0, format, perChannel);
		connect();
	}
	CModRouter* router = nullptr;
	// The storage the routing parameter points to, kept so a test can edit it between blocks. It
	// stays null when the routing list is empty.
	CAudioParamStorage* routingValues = nullptr;
};

} // namespace

// Which channels come out, in which group, and from which source (-1: average of several,
// -2: zeros).
TEST(CModRouter, RouteTable)
{
	struct Case
	{
		bool isOutput;
		int channels;
		// With is-output false, entry i is the 1-based destination of input i: {2, 1} swaps two
		// channels. With is-output true, entry i is the 1-based input feeding output i: {2, 3, 1}
		// on two inputs gives output 0 from input 1 and output 2 from input 0, while output 1
		// names a third input that does not exist and drops out.
		std::vector<double> routing;
		// Indexed by the routed channel, not by the input: with routing {2, 1} and grouping {0,
		// 3}, input 0 comes out as channel 1 in group 3.
		std::vector<double> grouping;
		ChannelIds ids;
		// Needs one entry per entry of ids, in the same order, because the loop below indexes the
		// sink's channels with it.
		std::vector<int> from;
	};
	const Case cases[] = {
		{false, 2, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}, {{0, 0}, {1, 0}}, {0, 1}},
		{false, 2, {2, 1}, {0, 3}, {{0, 0}, {1, 3}}, {1, 0}},
		{false, 2, {1, 1}, {}, {{0, 0}}, {-1}},
		{false, 2, {0, 0}, {}, {{0, 0}}, {-2}},
		{false, 2, {}, {}, {{0, 0}}, {-2}},
		// Values beyond the 16 internal channels are ignored.
		{false, 3, {17, 40, 2}, {}, {{1, 0}}, {2}},
		{true, 2, {2, 3, 1}, {1, 1, 1}, {{0, 1}, {2, 1}}, {1, 0}},
		{true, 2, {0, 0}, {}, {{0, 0}}, {-2}},
	};
	// The loop variable must be a reference, since the failure messages compute the case number
	// from its address.
	for (const Case& c : cases)
	{
		CRouterRig rig("test/router/table.xml", c.isOutput, c.channels, c.routing, c.grouping);
		rig.runBlock(32);
		ASSERT_EQ(rig.sink->ids, c.ids) << "case " << &c - cases;
		for (std::size_t i = 0; i < c.from.size(); ++i)
		{
			const std::vector<double>& out = rig.sink->channels[i];
			if (c.from[i] >= 0)
			{
				// A channel with a single source must arrive as the very buffer the source handed
				// out, not as a copy with equal samples.
				EXPECT_EQ(rig.sink->lastBuffers[i], rig.sources[0]->handed[c.from[i]]);
			}
			for (int k = 0; k < 32; ++k)
			{
				double expected = 0.0;
				if (c.from[i] >= 0)
					expected = perChannel(c.from[i], k);
				else if (c.from[i] == -1)
					expected = (perChannel(0, k) + perChannel(1, k)) * 0.5;
				ASSERT_EQ(out[k], expected) << "case " << &c - cases << " channel " << i << " at " << k;
			}
		}
	}
}

// A new routing takes effect at the next block.
TEST(CModRouter, RoutingChangeRepublishesTheChannels)
{
	CRouterRig rig("test/router/change.xml", false, 2, {1, 2}, {});
	rig.runBlock(16);
	EXPECT_EQ(rig.sink->ids, (ChannelIds{{0, 0}, {1, 0}}));
	// Input 1 moves from destination 2 to 3, so its identifier goes from 1 to 2.
	rig.routingValues->defaultElements[1] = 3.0;
	rig.changeMask(rig.router->params[CModRouter::kParamRouting].mask);
	rig.runBlock(16);
	EXPECT_EQ(rig.sink->ids, (ChannelIds{{0, 0}, {2, 0}}));
}

class CModRouterCounts : public zem_test::CParamCollectorFixture
{
};

// The produced channels per group go into the channel-counts parameter, written only when a
// count differs from the one last written.
TEST_F(CModRouterCounts, WritesChannelCountsPerGroup)
{
	CAudioParam* counts = realParam("plugin.io.counts", "0", "0", "16");
	zem_test::CParamListener listener(collector, counts);
	CProcessRig rig("test/router/counts.xml", "<audio:modRouter name='p' channel-counts-param='plugin.io.counts'/>");
	// The collector is in place before init(), after which the router must hold the counts
	// parameter.
	rig.context.collector = collector;
	ASSERT_EQ(rig.process->init(), nullptr);
	auto* router = rig.as<CModRouter>();
	ASSERT_NE(router->channelCountsParam, nullptr);
	router->params[CModRouter::kParamRouting].storage = rig.values({1, 2, 0, 0, 0, 0, 0, 0});
	CAudioParamStorage* grouping = rig.values({0, 0, 1, 1, 2, 2, 3, 3});
	router->params[CModRouter::kParamGrouping].storage = grouping;
	rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, perChannel);
	rig.connect();
	rig.runBlock(16);
	auto countsNow = [&] {
		std::vector<double> result;
		for (int g = 0; g < 8; ++g)
			result.push_back(*counts->currentValues.getElement(g, 0));
		return result;
	};
	// Only channels 0 and 1 are produced, both in group 0; the grouping entries of the other six
	// channels add nothing.
	EXPECT_EQ(countsNow(), (std::vector<double>{2, 0, 0, 0, 0, 0, 0, 0}));
	const std::size_t written = listener.blocks.size();
	// The first update writes all eight groups, including those whose count is 0.
	EXPECT_EQ(written, 8u);
	// An update that changes nothing writes nothing; a new grouping writes the two groups.
	rig.changeMask(router->params[CModRouter::kParamRouting].mask);
	rig.runBlock(16);
	EXPECT_EQ(listener.blocks.size(), written);
	// Channel 1 moves from group 0 to group 5: group 0 falls from 2 to 1 and group 5 rises from 0
	// to 1, hence two more writes.
	grouping->defaultElements[1] = 5.0;
	rig.changeMask(router->params[CModRouter::kParamGrouping].mask);
	rig.runBlock(16);
	EXPECT_EQ(countsNow(), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0}));
	EXPECT_EQ(listener.blocks.size(), written + 2);
}

TEST_F(CModRouterCounts, SilentRouterCountsOneChannelInGroupZero)
{
	CAudioParam* counts = realParam("plugin.io.counts", "0", "0", "16");
	CProcessRig rig("test/router/silent.xml", "<audio:modRouter name='p' channel-counts-param='plugin.io.counts'/>");
	rig.context.collector = collector;
	ASSERT_EQ(rig.process->init(), nullptr);
	// Nothing is routed, yet the router still puts out one channel of zeros as (0, 0), and that
	// channel is counted.
	rig.as<CModRouter>()->params[CModRouter::kParamRouting].storage = rig.values({0, 0});
	rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, perChannel);
	rig.connect();
	rig.runBlock(16);
	EXPECT_EQ(*counts->currentValues.getElement(0, 0), 1.0);
	EXPECT_EQ(*counts->currentValues.getElement(1, 0), 0.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
