/*
 * Runs a constructed interpolator between a scripted two-channel source and the fixture's sink,
 * then compares the sink's samples, sample rate and latency exactly. Six input frames arrive in
 * two blocks, so the expected twelve samples per channel also cover the block boundary.
 */
#include "Audio/Processes/CModInterpolator.h"

#include "support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

class CModInterpolatorTest : public zem_test::CGraphTestFixture
{
};

} // namespace

// Zeros go between the doubled samples; rate and latency double with them.
TEST_F(CModInterpolatorTest, InsertsZerosAndDoublesRateAndLatency)
{
	instantiate("<audio:modInterpolator name='up'/>", "up");
	const std::vector<double> input = {1, 2, 3, -4, 5, 0.5};
	sources.push_back(std::make_unique<zem_test::CSignalSource>(&cache,
		std::vector<CAudioChannelFormat>{{0, 0, 7}, {1, 0, 7}}, 48000.0,
		[&](int c, std::int64_t frame) { return input[static_cast<std::size_t>(frame)] * (c + 1); }));
	sources.back()->connectOutput(process, 0, 0);
	runBlock(3);
	runBlock(3);
	ASSERT_EQ(sink->channels.size(), 2u);
	EXPECT_EQ(sink->channels[0], (std::vector<double>{2, 0, 4, 0, 6, 0, -8, 0, 10, 0, 1, 0}));
	EXPECT_EQ(sink->channels[1], (std::vector<double>{4, 0, 8, 0, 12, 0, -16, 0, 20, 0, 2, 0}));
	EXPECT_EQ(sink->inputSampleRate, 96000.0);
	EXPECT_EQ(sink->inputLatency, 14);
}

} // namespace
} // namespace ZEM_UNITY_ID
