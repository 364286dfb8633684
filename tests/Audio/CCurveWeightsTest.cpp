#include "Audio/CCurveWeights.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CCurveWeights;
using zem::resampleCurve;

namespace {

std::vector<double> resample(const CCurveWeights& weights, const std::vector<double>& xs, const std::vector<double>& ys,
	int W, double fill, int step)
{
	std::vector<double> out(static_cast<std::size_t>(W), -7.0);
	resampleCurve(weights, xs.data(), ys.data(), static_cast<int>(xs.size()), out.data(), W, fill, step);
	return out;
}

} // namespace

TEST(CCurveWeights, TablesOfBothKinds)
{
	CCurveWeights linear;
	linear.init(4, true, 0.5);
	EXPECT_EQ(linear.stepCount, 4);
	EXPECT_EQ(linear.weights[4 * 0 + 1], 0.75);
	EXPECT_EQ(linear.weights[4 * 0 + 2], 0.25);
	CCurveWeights cubic;
	cubic.init(2, false, 0.5);
	// t = 0.5: (-1, 9, 9, -1) / 16; t = 1: the next point alone.
	const std::vector<double> half(cubic.weights, cubic.weights + 4);
	EXPECT_EQ(half, (std::vector<double>{-0.0625, 0.5625, 0.5625, -0.0625}));
	const std::vector<double> end(cubic.weights + 4, cubic.weights + 8);
	EXPECT_EQ(end, (std::vector<double>{0.0, 0.0, 1.0, 0.0}));
	cubic.init(0, false, 0.5);
	EXPECT_EQ(cubic.weights, nullptr);
}

TEST(CCurveWeights, ResamplesAndDecimates)
{
	CCurveWeights linear;
	linear.init(5, true, 0.5);
	EXPECT_EQ(resample(linear, {0.0, 1.0}, {0.0, 1.0}, 5, 9.0, 1), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
	// Columns outside the curve take the fill.
	const std::vector<double> part = resample(linear, {0.2, 0.8}, {1.0, 1.0}, 11, -1.0, 1);
	EXPECT_EQ(part[0], -1.0);
	EXPECT_EQ(part[1], -1.0);
	EXPECT_EQ(part[2], 1.0);
	EXPECT_EQ(part[8], 1.0);
	EXPECT_EQ(part[10], -1.0);
	// W 9, step 4: three results, edges repeating the first and last column.
	const std::vector<double> ramp = resample(linear, {0.0, 1.0}, {0.0, 8.0}, 9, 0.0, 4);
	EXPECT_DOUBLE_EQ(ramp[0], (2 * 0.0 + 0.0 + 1.0) / 4);
	EXPECT_DOUBLE_EQ(ramp[1], (2.0 + 3.0 + 4.0 + 5.0) / 4);
	EXPECT_DOUBLE_EQ(ramp[2], (2 * 8.0 + 7.0 + 8.0) / 4);
	EXPECT_EQ(ramp[3], 3.0);
	// One point fills every result; none gives zeros.
	EXPECT_EQ(resample(linear, {0.5}, {0.3}, 9, 0.0, 4), (std::vector<double>{0.3, 0.3, 0.3, -7, -7, -7, -7, -7, -7}));
	EXPECT_EQ(resample(linear, {}, {}, 3, 5.0, 1), (std::vector<double>{0, 0, 0}));
	// A cubic curve through points on a line stays on it (a column two sub-steps share takes the
	// later one's value).
	CCurveWeights cubic;
	cubic.init(32, false, 0.5);
	const std::vector<double> straight = resample(cubic, {0.0, 0.25, 0.5, 0.75, 1.0}, {0.0, 0.25, 0.5, 0.75, 1.0}, 101, 0.0, 1);
	for (int c = 0; c <= 100; ++c)
		ASSERT_NEAR(straight[static_cast<std::size_t>(c)], c / 100.0, 0.01) << c;
}

// W < 1 or step < 1 writes nothing.
TEST(CCurveWeights, RefusesEmptyRowsAndSteps)
{
	CCurveWeights linear;
	linear.init(5, true, 0.5);
	std::vector<double> out = {4.0, 4.0};
	const double xs[] = {0.0, 1.0};
	const double ys[] = {0.0, 1.0};
	resampleCurve(linear, xs, ys, 2, out.data(), 0, 0.0, 1);
	resampleCurve(linear, xs, ys, 2, out.data(), 2, 0.0, 0);
	resampleCurve(linear, xs, ys, 2, out.data(), -3, 0.0, 1);
	EXPECT_EQ(out, (std::vector<double>{4.0, 4.0}));
}

} // namespace
} // namespace ZEM_UNITY_ID
