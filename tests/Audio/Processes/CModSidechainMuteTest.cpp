#include "Audio/Processes/CModSidechainMute.h"
#include "support/LogCapture.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::ChannelIds;
using zem_test::CProcessRig;
using zem_test::perChannel;

// Channels with "enable" on are left out; with none left, noise goes out under the first input
// channel's identifier.
TEST(CModSidechainMute, LeavesEnabledChannelsOut)
{
	struct Case
	{
		std::vector<double> enable;
		ChannelIds ids;
		bool isNoise;
	};
	const Case cases[] = {
		{{}, {{1, 2}, {3, 0}}, false},
		{{0, 1, 0, 0}, {{3, 0}}, false},
		{{0, 1, 0, 1}, {{1, 2}}, true},
	};
	for (const Case& c : cases)
	{
		CProcessRig rig("test/scmute/table.xml", "<audio:modSidechainMute name='p'/>");
		if (!c.enable.empty())
			rig.as<CModSidechainMute>()->params[0].storage = rig.values(c.enable);
		rig.addSource(0, {{1, 2, 0}, {3, 0, 0}}, perChannel);
		rig.connect();
		rig.runBlock(16);
		ASSERT_EQ(rig.sink->ids, c.ids) << "case " << &c - cases;
		if (c.isNoise)
		{
			EXPECT_LT(std::abs(rig.sink->channels[0][5]), 0x1p-42);
		}
		else
		{
			EXPECT_EQ(rig.sink->lastBuffers.back(), rig.sources[0]->handed.back());
		}
	}
}

// A mute whose input never had a channel logs the configuration error and still puts out one
// noise channel, identified (0, 0).
TEST(CModSidechainMute, EmptyInputLogsAndMakesNoise)
{
	CProcessRig rig("test/scmute/empty.xml", "<audio:modSidechainMute name='p'/>");
	rig.addSource(0, {}, perChannel);
	rig.connect();
	zem_test::CLogCapture log;
	rig.process->gatherInputs();
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0], "Routing config error in CModSidechainMute! // plugin.p");
	const auto* mute = rig.as<CModSidechainMute>();
	EXPECT_EQ(mute->outputChannelCount, 1);
	EXPECT_EQ(mute->outputFormat[0].id, 0);
	EXPECT_EQ(mute->outputFormat[0].group, 0);
	rig.process->releaseBuffers();
}

} // namespace
} // namespace ZEM_UNITY_ID
