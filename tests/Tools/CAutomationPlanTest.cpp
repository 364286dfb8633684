/*
 * Checks which automation points CAutomationPlan hands out block by block. Each test fills a plan
 * with fixed settings or a lane; collect then steps through the frames, asks pointsOfBlock for
 * each block and turns the offsets back into absolute frames. The tests compare those frames and
 * values with what was put in.
 */
#include "tools/kesp-render/CAutomationPlan.h"

#include <gtest/gtest.h>

#include <map>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;

namespace {

// Every point of a plan over frames, as (frame, value) per parameter, in the order sent.
std::map<zem::vst::ParamID, std::vector<std::pair<std::int64_t, double>>> collect(
	const CAutomationPlan& plan, int blockSize, std::int64_t frames, int* mostInABlock = nullptr)
{
	std::map<zem::vst::ParamID, std::vector<std::pair<std::int64_t, double>>> points;
	// Handed to every call again, so pointsOfBlock has to drop the previous block's queues;
	// leftovers would show up as repeated points.
	std::vector<CBlockQueue> queues;
	for (std::int64_t start = 0; start < frames; start += blockSize)
	{
		// The last block may be shorter: with 1000 frames in blocks of 128 it starts at 896 and
		// has 104.
		const int n = static_cast<int>(std::min<std::int64_t>(blockSize, frames - start));
		plan.pointsOfBlock(start, n, queues);
		for (const CBlockQueue& queue : queues)
		{
			EXPECT_FALSE(queue.points.empty());
			if (mostInABlock != nullptr)
				*mostInABlock = std::max(*mostInABlock, static_cast<int>(queue.points.size()));
			for (const auto& [offset, value] : queue.points)
			{
				EXPECT_GE(offset, 0);
				EXPECT_LT(offset, n);
				points[queue.id].emplace_back(start + offset, value);
			}
		}
	}
	return points;
}

} // namespace

TEST(CAutomationPlan, SettingsComeFirstInTheFirstBlockOnly)
{
	CAutomationPlan plan(128);
	EXPECT_TRUE(plan.isEmpty());
	plan.addSetting(7, 0.25);
	plan.addSetting(999, 0.5);
	EXPECT_FALSE(plan.isEmpty());
	const auto points = collect(plan, 128, 1000);
	ASSERT_EQ(points.size(), 2u);
	EXPECT_EQ(points.at(7), (std::vector<std::pair<std::int64_t, double>>{{0, 0.25}}));
	EXPECT_EQ(points.at(999), (std::vector<std::pair<std::int64_t, double>>{{0, 0.5}}));
}

TEST(CAutomationPlan, PointsArriveAtTheirSamplesAndStepsKeepTheirOrder)
{
	CAutomationPlan plan(256);
	// Given out of order; the step at 1000 sends both values there, the later one last.
	plan.addLane(3, {{1000, 0.5}, {0, 0.5}, {1000, 0.2}, {5000, 0.2}});
	// Frame 1000 falls in the block starting at 768, as offset 232. Stretches of constant value
	// get no points in between, so exactly the four given ones come out.
	const auto points = collect(plan, 256, 6000);
	EXPECT_EQ(points.at(3), (std::vector<std::pair<std::int64_t, double>>{{0, 0.5}, {1000, 0.5}, {1000, 0.2}, {5000, 0.2}}));
}

TEST(CAutomationPlan, RampsAreLinearAndFewEnoughPerBlock)
{
	for (int blockSize : {1, 64, 512, 4096})
	{
		SCOPED_TRACE(blockSize);
		CAutomationPlan plan(blockSize);
		plan.addLane(1, {{100, 0.0}, {20100, 1.0}});
		int most = 0;
		const auto points = collect(plan, blockSize, 30000, &most);
		const auto& lane = points.at(1);
		ASSERT_GE(lane.size(), 3u);
		EXPECT_EQ(lane.front(), (std::pair<std::int64_t, double>{100, 0.0}));
		EXPECT_EQ(lane.back(), (std::pair<std::int64_t, double>{20100, 1.0}));
		for (std::size_t i = 1; i < lane.size(); ++i)
		{
			EXPECT_LE(lane[i].first - lane[i - 1].first, plan.rampStep());
			EXPECT_GT(lane[i].first, lane[i - 1].first);
			// The ramp rises by 1 over 20000 frames from frame 100, so a point at frame 10100 must
			// be 0.5.
			EXPECT_NEAR(lane[i].second, (lane[i].first - 100) / 20000.0, 1e-12);
		}
		EXPECT_LE(most, 20);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
