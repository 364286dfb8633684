/*
 * Checks the logarithmic mapping between normalised positions and values, reached through the
 * frequency and gain converters, and the rounding of stepped values, reached through the enum
 * converter. The mapping can be bent by a power, or split so that the value 1 sits at a chosen
 * position. Cases run in both directions, so the two conversions must stay inverses of each other.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::setRange;

TEST(CAudioParamConverterLog, MapsLogarithmicallyWithPowerAndSplit)
{
	zem_test::CConverterTree tree;
	auto* plain = tree.converter<CAudioParamConverterLog>("freq");
	auto* power2 = tree.create<CAudioParamConverterLog>("audio:cvt-freq", {{"scale-power", "2"}});
	auto* split = tree.create<CAudioParamConverterLog>("audio:cvt-freq", {{"scale-threshold", "0.5"}});
	auto* splitAt1 = tree.create<CAudioParamConverterLog>("audio:cvt-freq", {{"scale-threshold", "1"}});
	// A power that is not a number does not stop creation and leaves the default of 1, unlike the
	// numeric but invalid values refused in the next test.
	auto* words = tree.create<CAudioParamConverterLog>("audio:cvt-freq", {{"scale-power", "abc"}});
	ASSERT_TRUE(plain && power2 && split && splitAt1 && words);
	EXPECT_EQ(words->getScalePower(), 1.0);
	// -1 stands for no split.
	EXPECT_EQ(plain->getScaleThreshold(), -1.0);

	CAudioParamInfo audio;
	setRange(audio, 20, 20000);
	CAudioParamInfo wide;
	setRange(wide, 0.001, 1000);
	struct Case
	{
		const char* name;
		const CAudioParamConverterLog* converter;
		const CAudioParamInfo* info;
		double x;
		double value;
	};
	// Without a split, 0.5 gives 20 * 1000^0.5 = 632.46. Power 2 takes the square root of the
	// position first, so 0.25 lands on the same value. With the split at 0.5, position 0.75 is
	// halfway from 1 to 1000 on the log scale, which is 31.62, and 0.25 is halfway from 0.001 to
	// 1. A split at 1 leaves no width above the cut, so position 1 must give 1.
	const Case cases[] = {
		{"no split", plain, &audio, 0.5, 632.4555320336759},
		{"power 2", power2, &audio, 0.25, 632.4555320336759},
		{"split at the cut", split, &wide, 0.5, 1.0},
		{"split above", split, &wide, 0.75, 31.622776601683793},
		{"split below", split, &wide, 0.25, std::sqrt(0.001)},
		{"split at 1", splitAt1, &wide, 1.0, 1.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const double value = c.converter->normalizedToValue(*c.info, 0, c.x);
		EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-9);
		EXPECT_NEAR(c.converter->valueToNormalized(*c.info, 0, c.value), c.x, 1e-9);
	}
	// A value a hair outside the range gives a bound, never NaN.
	EXPECT_EQ(power2->valueToNormalized(audio, 0, 19.9999), 0.0);
	// The square root of a negative position would be NaN, so the position has to be bounded
	// before the power is applied.
	EXPECT_FALSE(std::isnan(power2->normalizedToValue(audio, 0, -1e-12)));
	// The base's display mapping clamps into the range first.
	EXPECT_NEAR(plain->displayToNormalized(audio, 0, 1e6), 1.0, 1e-12);
}

TEST(CAudioParamConverterLog, RefusesBadScaleAttributes)
{
	zem_test::CConverterTree tree;
	struct Case
	{
		const char* attribute;
		const char* value;
		const char* error;
	};
	const Case cases[] = {
		{"scale-power", "0", "Invalid 'scale-power' attribute value 0 specified."},
		{"scale-power", "-1", "Invalid 'scale-power' attribute value -1 specified."},
		{"scale-threshold", "1.5", "Invalid 'scale-threshold' attribute value 1.5 specified."},
	};
	for (const Case& c : cases)
	{
		std::string error;
		// A valid decimals value goes along, so the scale attribute is what creation fails on.
		EXPECT_EQ(tree.create<CAudioParamConverterLog>("audio:cvt-gain", {{c.attribute, c.value}, {"decimals", "1"}}, &error),
			nullptr);
		EXPECT_EQ(error, c.error);
	}
}

TEST(CAudioParamConverterRound, RoundsHalvesAwayFromZero)
{
	zem_test::CConverterTree tree;
	const CAudioParamConverter* steps = tree.converter<CAudioParamConverterEnum>("enum");
	ASSERT_NE(steps, nullptr);
	CAudioParamInfo up;
	setRange(up, 0, 4);
	CAudioParamInfo both;
	setRange(both, -3, 3);
	// The raw values are 0.625 * 4 = 2.5, 0.375 * 4 = 1.5 and -3 + 0.25 * 6 = -1.5. Rounding to
	// even would give 2 for the first, and rounding halves upward would give -1 for the last.
	EXPECT_EQ(steps->normalizedToValue(up, 0, 0.625), 3.0);
	EXPECT_EQ(steps->normalizedToValue(up, 0, 0.375), 2.0);
	EXPECT_EQ(steps->normalizedToValue(both, 0, 0.25), -2.0);
	EXPECT_EQ(steps->valueToNormalized(up, 0, 1.0), 0.25);
}

} // namespace
} // namespace ZEM_UNITY_ID
