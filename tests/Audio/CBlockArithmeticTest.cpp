#include "Audio/CBlockArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBlockArithmetic;

// Values whose products and extremes cover signs, both zeros, subnormals, infinities and NaN;
// shift pairs each special value of one operand with another special of the other.
std::vector<double> operands(std::int32_t count, double seed, std::int32_t shift)
{
	const double specials[] = {0.0, -0.0, 1e-310, -std::numeric_limits<double>::infinity(),
		std::numeric_limits<double>::quiet_NaN(), 1e300};
	std::vector<double> values;
	for (std::int32_t i = 0; i < count; ++i)
		values.push_back(i % 7 == 6 ? specials[(i / 7 + shift) % 6] : std::sin(seed * (i + 1)) * 3.7);
	return values;
}

bool sameBits(double a, double b)
{
	return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Every count around the four-lane groups, in place and apart: each element is what the plain
// loop gives, bit for bit, and nothing past the count is written.
TEST(CBlockArithmetic, EveryElementIsThePlainLoops)
{
	for (std::int32_t count = 0; count <= 45; ++count)
	{
		const std::vector<double> a = operands(count, 0.37, 0);
		const std::vector<double> b = operands(count, 1.91, 1);
		std::vector<double> product(std::size_t(count) + 1, 42.0);
		std::vector<double> scaled(std::size_t(count) + 1, 42.0);
		CBlockArithmetic::multiply(a.data(), b.data(), product.data(), count);
		CBlockArithmetic::scale(a.data(), -0.61, scaled.data(), count);
		std::vector<double> larger(std::size_t(count) + 1, 42.0);
		std::vector<double> smaller(std::size_t(count) + 1, 42.0);
		CBlockArithmetic::maximum(a.data(), b.data(), larger.data(), count);
		CBlockArithmetic::minimum(a.data(), b.data(), smaller.data(), count);
		std::vector<double> inPlace = a;
		CBlockArithmetic::multiply(inPlace.data(), b.data(), inPlace.data(), count);
		for (std::int32_t i = 0; i < count; ++i)
		{
			const auto k = std::size_t(i);
			EXPECT_TRUE(sameBits(product[k], a[k] * b[k])) << count << " " << i;
			EXPECT_TRUE(sameBits(scaled[k], a[k] * -0.61)) << count << " " << i;
			EXPECT_TRUE(sameBits(inPlace[k], a[k] * b[k])) << count << " " << i;
			// Bit for bit, so which of +0 and -0 (or of a number and NaN) comes back counts too.
			EXPECT_TRUE(sameBits(larger[k], std::max(a[k], b[k]))) << count << " " << i;
			EXPECT_TRUE(sameBits(smaller[k], std::min(a[k], b[k]))) << count << " " << i;
		}
		EXPECT_EQ(product[std::size_t(count)], 42.0);
		EXPECT_EQ(scaled[std::size_t(count)], 42.0);
		EXPECT_EQ(larger[std::size_t(count)], 42.0);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
