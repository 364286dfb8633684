#include "Audio/Processes/CModDecimator.h"

#include "support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

class CModDecimatorTest : public zem_test::CGraphTestFixture
{
protected:
	// A decimator fed with frame numbers + 1 (1, 2, 3 …) carrying the given input latency.
	CModDecimator& build(std::int32_t latency)
	{
		instantiate("<audio:modDecimator name='down'/>", "down");
		sources.push_back(std::make_unique<zem_test::CSignalSource>(&cache,
			std::vector<CAudioChannelFormat>{{0, 0, latency}}, 96000.0,
			[](int, std::int64_t frame) { return double(frame + 1); }));
		sources.back()->connectOutput(process, 0, 0);
		return *static_cast<CModDecimator*>(process);
	}
};

} // namespace

// An even input latency keeps the even samples of each block; an odd one shifts the kept samples
// by one through the phase delay, so that the halved latency stays whole: (L + 1) / 2.
TEST_F(CModDecimatorTest, KeepsEverySecondSampleWithAWholeLatency)
{
	struct Case
	{
		std::int32_t latency;
		bool phaseDelay;
		std::int32_t outputLatency;
		std::vector<double> output;
	};
	// Blocks of 4, 4, 5 and 6 samples: 1..4, 5..8, 9..13, 14..19 (each block keeps its own
	// samples 0, 2, 4 …; the last one an odd count of them).
	for (const Case& c : {Case{4, false, 2, {1, 3, 5, 7, 9, 11, 14, 16, 18}},
			 Case{0, false, 0, {1, 3, 5, 7, 9, 11, 14, 16, 18}}, Case{5, true, 3, {0, 2, 4, 6, 8, 10, 13, 15, 17}},
			 Case{1, true, 1, {0, 2, 4, 6, 8, 10, 13, 15, 17}}})
	{
		SCOPED_TRACE(c.latency);
		CModDecimator& decimator = build(c.latency);
		runBlock(4);
		runBlock(4);
		runBlock(5);
		runBlock(6);
		EXPECT_EQ(decimator.hasPhaseDelay(), c.phaseDelay);
		EXPECT_EQ(sink->inputSampleRate, 48000.0);
		EXPECT_EQ(sink->inputLatency, c.outputLatency);
		ASSERT_EQ(sink->channels.size(), 1u);
		EXPECT_EQ(sink->channels[0], c.output);
	}
}

// An impulse at an odd position (its latency at the high rate) comes out whole at (L + 1) / 2.
TEST_F(CModDecimatorTest, OddLatencyImpulseLandsOnItsReportedSample)
{
	for (std::int32_t latency : {1, 7, 527 * 2 - 1})
	{
		SCOPED_TRACE(latency);
		instantiate("<audio:modDecimator name='down'/>", "down");
		sources.push_back(std::make_unique<zem_test::CSignalSource>(&cache,
			std::vector<CAudioChannelFormat>{{0, 0, latency}}, 96000.0,
			[latency](int, std::int64_t frame) { return frame == latency ? 1.0 : 0.0; }));
		sources.back()->connectOutput(process, 0, 0);
		for (int b = 0; b < 20; ++b)
			runBlock(128);
		const std::vector<double>& out = sink->channels[0];
		const std::size_t expected = static_cast<std::size_t>(sink->inputLatency);
		EXPECT_EQ(sink->inputLatency, (latency + 1) / 2);
		for (std::size_t i = 0; i < out.size(); ++i)
			ASSERT_EQ(out[i], i == expected ? 1.0 : 0.0) << i;
	}
}

// A reset empties the phase delay: the first kept sample after it is 0 again.
TEST_F(CModDecimatorTest, ResetClearsThePhaseDelay)
{
	CModDecimator& decimator = build(3);
	runBlock(4);
	decimator.reset();
	runBlock(4);
	EXPECT_EQ(sink->channels[0], (std::vector<double>{0, 2, 0, 6}));
}

} // namespace
} // namespace ZEM_UNITY_ID
