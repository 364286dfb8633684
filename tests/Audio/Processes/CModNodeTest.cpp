#include "Audio/Processes/CModNode.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

// Two links into one node are summed per channel (the default combination) and the result goes
// to every destination unchanged.
TEST(CModNode, MergesLinksAndFansOut)
{
	CProcessRig rig("test/node/merge.xml", "<audio:modNode name='p'/>");
	rig.addSource(0, {{0, 0, 0}, {1, 2, 0}}, [](int c, std::int64_t f) { return c + 0.5 * double(f); });
	rig.addSource(0, {{1, 2, 0}}, [](int, std::int64_t f) { return -0.25 * double(f); });
	rig.connect();
	zem_test::CRecordingSink second(&rig.cache);
	rig.process->connectOutput(&second, 0, 0);
	rig.runBlock(16);
	second.process();
	ASSERT_EQ(rig.sink->ids, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}));
	EXPECT_EQ(rig.sink->lastBuffers[0], rig.sources[0]->handed[0]);
	for (int i = 0; i < 16; ++i)
		ASSERT_EQ(rig.sink->channels[1][i], (1 + 0.5 * i) + (-0.25 * i));
	EXPECT_EQ(second.lastBuffers, rig.sink->lastBuffers);
	rig.process->disconnectOutput(&second, 0, 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
