#include "Audio/Processes/CModSidechain.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::ChannelIds;
using zem_test::CProcessRig;
using zem_test::isNoise;
using zem_test::perChannel;

// Each channel's key: the input channel its "source" names (itself when unbound), noise when
// none carries that index, absent when muted; with nothing left, one noise channel (0, 0).
TEST(CModSidechain, SourceAndMute)
{
	struct Case
	{
		std::vector<double> source;
		std::vector<double> mute;
		ChannelIds ids;
		std::vector<int> from;  // source channel, -1 noise
	};
	const Case cases[] = {
		{{}, {}, {{0, 0}, {1, 1}}, {0, 1}},
		{{0, 0}, {}, {{0, 0}, {1, 1}}, {0, 0}},
		{{1, 7}, {}, {{0, 0}, {1, 1}}, {1, -1}},
		{{0, 1}, {0, 1}, {{0, 0}}, {0}},
		{{0, 1}, {1, 1}, {{0, 0}}, {-1}},
	};
	for (const Case& c : cases)
	{
		CProcessRig rig("test/sidechain/table.xml", "<audio:modSidechain name='p'/>");
		auto* selector = rig.as<CModSidechain>();
		if (!c.source.empty())
			selector->params[CModSidechain::kParamSource].storage = rig.values(c.source);
		if (!c.mute.empty())
			selector->params[CModSidechain::kParamMute].storage = rig.values(c.mute);
		rig.addSource(0, {{0, 0, 0}, {1, 1, 0}}, perChannel);
		rig.connect();
		rig.runBlock(16);
		const auto index = &c - cases;
		ASSERT_EQ(rig.sink->ids, c.ids) << "case " << index;
		for (std::size_t i = 0; i < c.from.size(); ++i)
		{
			if (c.from[i] >= 0)
			{
				EXPECT_EQ(rig.sink->lastBuffers[i], rig.sources[0]->handed[c.from[i]]) << "case " << index;
			}
			else
			{
				EXPECT_TRUE(isNoise(rig.sink->channels[i])) << "case " << index;
			}
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
