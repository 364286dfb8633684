/*
 * Compares logBlock and expBlock of CFastLogExp with std::log and std::exp, element by element.
 * The helpers build vectors of points, pass them through the block functions and measure the
 * distance to the reference. One test sweeps large random ranges against error bounds, the other
 * feeds zeros, infinities, NaN, denormals and overflowing arguments. Both ask isAvailable before
 * the first block call and skip when it says no.
 */
#include "Audio/CFastLogExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFastLogExp;

namespace {

// Distance in units of the last place of the reference.
double ulps(double value, double reference)
{
	// Also settles equal infinities, for which the spacing computed below would be infinity minus
	// infinity, a NaN.
	if (value == reference)
		return 0.0;
	// The gap to the next larger double: 2^-52 for a reference of 1.0, the smallest denormal for a
	// reference of 0, where a wrong result therefore counts as a huge distance.
	const double unit = std::nextafter(std::fabs(reference), std::numeric_limits<double>::infinity()) - std::fabs(reference);
	return std::fabs(value - reference) / unit;
}

std::vector<double> logs(const std::vector<double>& points)
{
	std::vector<double> out(points.size());
	CFastLogExp::logBlock(points.data(), out.data(), static_cast<std::int32_t>(points.size()));
	return out;
}

std::vector<double> exps(const std::vector<double>& points)
{
	std::vector<double> out(points.size());
	CFastLogExp::expBlock(points.data(), out.data(), static_cast<std::int32_t>(points.size()));
	return out;
}

// Draws the logarithm evenly, so each decade gets about the same share of points. An even draw
// over 1e-300 to 1e300 would put nearly all of them in the top two decades.
std::vector<double> logUniform(double lo, double hi, std::size_t count, std::uint32_t seed)
{
	std::mt19937_64 random(seed);
	std::uniform_real_distribution<double> exponent(std::log(lo), std::log(hi));
	std::vector<double> points(count);
	for (double& p : points)
		p = std::exp(exponent(random));
	return points;
}

std::vector<double> uniform(double lo, double hi, std::size_t count, std::uint32_t seed)
{
	std::mt19937_64 random(seed);
	std::uniform_real_distribution<double> value(lo, hi);
	std::vector<double> points(count);
	for (double& p : points)
		p = value(random);
	return points;
}

} // namespace

// The error bounds the gain computer's documentation gives, over wide and narrow ranges.
TEST(CFastLogExp, StaysWithinTwoUlpsOfTheStandardFunctions)
{
	if (!CFastLogExp::isAvailable())
		GTEST_SKIP() << "no AVX2 and FMA on this processor";
	struct Case
	{
		const char* name;
		bool isLog;
		std::vector<double> points;
		// Largest error in ulp of the result and, for log near 1 where the result nears 0, in
		// absolute terms.
		double maxUlps;
		// A positive value replaces the ulp bound, which is then not looked at, as in the "0.5 to
		// 2" case; 0.0 selects maxUlps.
		double maxAbsolute;
	};
	const Case cases[] = {
		{"log, 1e-300 to 1e300", true, logUniform(1e-300, 1e300, 200000, 1), 2.0, 0.0},
		{"log, detector levels 1e-8 to 16", true, logUniform(1e-8, 16.0, 200000, 2), 2.0, 0.0},
		{"log, 0.5 to 2", true, uniform(0.5, 2.0, 200000, 3), 0.0, 2.3e-16},
		{"exp, -700 to 700", false, uniform(-700.0, 700.0, 200000, 4), 2.0, 0.0},
		{"exp, gains -20 to 20 nepers", false, uniform(-20.0, 20.0, 200000, 5), 2.0, 0.0},
	};
	for (const Case& c : cases)
	{
		const std::vector<double> out = c.isLog ? logs(c.points) : exps(c.points);
		double worst = 0.0;
		for (std::size_t i = 0; i < out.size(); ++i)
		{
			const double reference = c.isLog ? std::log(c.points[i]) : std::exp(c.points[i]);
			if (c.maxAbsolute > 0.0)
				worst = std::max(worst, std::fabs(out[i] - reference));
			else
				worst = std::max(worst, ulps(out[i], reference));
		}
		EXPECT_LE(worst, c.maxAbsolute > 0.0 ? c.maxAbsolute : c.maxUlps) << c.name;
	}
}

// Where the formulas do not hold, the standard functions answer; exact points stay exact.
TEST(CFastLogExp, EdgesGiveTheStandardResults)
{
	if (!CFastLogExp::isAvailable())
		GTEST_SKIP() << "no AVX2 and FMA on this processor";
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double tiny = std::numeric_limits<double>::denorm_min();
	// The order matters: the exact checks after the loop pick log(0.0) by index 0 and log(1.0) by
	// index 10.
	const std::vector<double> logPoints = {0.0, -0.0, -1.0, inf, -inf, nan, tiny, 1e-310,
		std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), 1.0, 2.0, 0.5};
	const std::vector<double> logged = logs(logPoints);
	for (std::size_t i = 0; i < logPoints.size(); ++i)
	{
		const double reference = std::log(logPoints[i]);
		if (std::isnan(reference))
			EXPECT_TRUE(std::isnan(logged[i])) << logPoints[i];
		else
			EXPECT_LE(ulps(logged[i], reference), 1.0) << logPoints[i];
	}
	// Stricter than the loop, which would let a smallest denormal pass for log(1) as one unit
	// away.
	EXPECT_EQ(logged[10], 0.0);
	EXPECT_EQ(logged[0], -inf);

	// 710 lies just past the largest argument with a finite result and gives infinity; -746 lies
	// just below the last one with a nonzero result and gives 0.
	const std::vector<double> expPoints = {0.0, -0.0, inf, -inf, nan, 700.0, -700.0, 710.0, -746.0, 800.0, -800.0,
		1.0, -1.0};
	const std::vector<double> raised = exps(expPoints);
	for (std::size_t i = 0; i < expPoints.size(); ++i)
	{
		const double reference = std::exp(expPoints[i]);
		if (std::isnan(reference))
			EXPECT_TRUE(std::isnan(raised[i])) << expPoints[i];
		else
			EXPECT_LE(ulps(raised[i], reference), 2.0) << expPoints[i];
	}
	EXPECT_EQ(raised[0], 1.0);
	EXPECT_EQ(raised[1], 1.0);
	EXPECT_EQ(raised[3], 0.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
