/*
 * Runs a bypass module on a fresh two-channel rig for each table row and checks which signal each
 * channel hands on. The two inputs have opposite signs, so neither can pass for the other. A
 * channel expected to carry a signal is compared with what that source handed out, and any other
 * must hold noise.
 */
#include "Audio/Processes/CModBypass.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;
using zem_test::isNoise;

namespace {

double processed(int channel, std::int64_t frame)
{
	return 0.5 + 0.1 * channel + 0.001 * double(frame);
}

double bypassed(int channel, std::int64_t frame)
{
	return -0.5 - 0.1 * channel - 0.001 * double(frame);
}

} // namespace

// Which input each channel hands on: 0 processing, 1 the bypassed signal, -1 noise. Channel 0
// is in group 0, channel 1 in group 1.
TEST(CModBypassModule, EnableAndGroupSolo)
{
	struct Case
	{
		std::vector<double> enable;
		std::vector<double> solo;
		bool withSecond;
		int from[2];
	};
	// With enable 0 and solo {0, 1}, channel 0 falls silent to noise while channel 1 keeps input
	// 0. Solo {0, 0} mutes neither channel.
	const Case cases[] = {
		{{}, {}, true, {0, 0}},
		{{0}, {}, true, {0, 0}},
		{{1}, {}, true, {1, 1}},
		{{1}, {}, false, {-1, -1}},
		{{0}, {0, 1}, true, {-1, 0}},
		{{1}, {0, 1}, true, {-1, 1}},
		{{0}, {1, 1}, true, {0, 0}},
		{{0}, {0, 0}, true, {0, 0}},
	};
	for (const Case& c : cases)
	{
		CProcessRig rig("test/bypass/table.xml", "<audio:modBypass name='p'/>");
		// An empty list leaves the key unbound, so the first row pins the default: same result as
		// enable 0.
		if (!c.enable.empty())
			rig.bindKey(CModBypassModule::kKeyEnable, rig.values(c.enable));
		if (!c.solo.empty())
			rig.bindKey(CModBypassModule::kKeyGroupSolo, rig.groupValues(c.solo), true);
		rig.addSource(0, {{0, 0, 0}, {1, 1, 0}}, processed);
		if (c.withSecond)
			rig.addSource(1, {{0, 0, 0}, {1, 1, 0}}, bypassed);
		rig.connect();
		rig.runBlock(32);
		const auto index = &c - cases;
		ASSERT_EQ(rig.sink->lastBuffers.size(), 2u) << "case " << index;
		for (int ch = 0; ch < 2; ++ch)
		{
			if (c.from[ch] >= 0)
			{
				EXPECT_EQ(rig.sink->lastBuffers[ch], rig.sources[c.from[ch]]->handed[ch]) << "case " << index;
			}
			else
			{
				EXPECT_TRUE(isNoise(rig.sink->channels[ch])) << "case " << index << " channel " << ch;
			}
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
