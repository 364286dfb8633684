#include "Audio/CBlockArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CBlockArithmetic;

// Values whose products cover signs, zeros, subnormals, infinities and NaN.
std::vector<double> operands(std::int32_t count, double seed)
{
	const double specials[] = {0.0, -0.0, 1e-310, -std::numeric_limits<double>::infinity(),
		std::numeric_limits<double>::quiet_NaN(), 1e300};
	std::vector<double> values;
	for (std::int32_t i = 0; i < count; ++i)
		values.push_back(i % 7 == 6 ? specials[(i / 7) % 6] : std::sin(seed * (i + 1)) * 3.7);
	return values;
}

bool sameBits(double a, double b)
{
	return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Every count around the four-lane groups, in place and apart: each element is the plain
// product, bit for bit, and nothing past the count is written.
TEST(CBlockArithmetic, EveryElementIsThePlainProduct)
{
	for (std::int32_t count = 0; count <= 45; ++count)
	{
		const std::vector<double> a = operands(count, 0.37);
		const std::vector<double> b = operands(count, 1.91);
		std::vector<double> product(std::size_t(count) + 1, 42.0);
		std::vector<double> scaled(std::size_t(count) + 1, 42.0);
		CBlockArithmetic::multiply(a.data(), b.data(), product.data(), count);
		CBlockArithmetic::scale(a.data(), -0.61, scaled.data(), count);
		std::vector<double> inPlace = a;
		CBlockArithmetic::multiply(inPlace.data(), b.data(), inPlace.data(), count);
		for (std::int32_t i = 0; i < count; ++i)
		{
			const auto k = std::size_t(i);
			EXPECT_TRUE(sameBits(product[k], a[k] * b[k])) << count << " " << i;
			EXPECT_TRUE(sameBits(scaled[k], a[k] * -0.61)) << count << " " << i;
			EXPECT_TRUE(sameBits(inPlace[k], a[k] * b[k])) << count << " " << i;
		}
		EXPECT_EQ(product[std::size_t(count)], 42.0);
		EXPECT_EQ(scaled[std::size_t(count)], 42.0);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
