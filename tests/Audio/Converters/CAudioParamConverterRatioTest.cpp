/*
 * Checks the ratio converter, which stores a compression slope, the inverse of the ratio, and
 * shows it as text such as 4.00:1. Parsing, writing and the normalised mapping are covered,
 * including a range whose minimum is larger than its maximum.
 */
#include "Audio/Converters/CAudioParamConverterRatio.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;
using zem_test::textOf;
using zem_test::valueOf;

TEST(CAudioParamConverterRatio, ParsesAndWritesRatios)
{
	zem_test::CConverterTree tree;
	const auto* ratio = tree.converter<CAudioParamConverterRatio>("ratio");
	ASSERT_NE(ratio, nullptr);
	CAudioParamInfo info;
	zem_test::setRange(info, 0.999, 0.05); // "1:1" to "20:1": a downward range
	CAudioParamInfo wide;
	zem_test::setRange(wide, 0.05, 4);
	struct Parse
	{
		const char* text;
		double slope; // NaN: fails
	};
	// The slope is the second number divided by the first, and a lone number is read as n:1. An
	// even 1:1 gives 0.999 although this range reaches 4, so that limit does not come from
	// clamping to the range.
	const Parse parses[] = {{"4:1", 0.25}, {"4", 0.25}, {"1:1", 0.999}, {"1:2", 2}, {"20:1", 0.05}, {" 3 : 1 ", 1.0 / 3},
		{"0:1", NAN}, {"a:1", NAN}, {"1:2:3", NAN}, {"", NAN}};
	for (const Parse& p : parses)
	{
		const double slope = valueOf(*ratio, wide, p.text);
		if (std::isnan(p.slope))
			EXPECT_TRUE(std::isnan(slope)) << p.text;
		else
			EXPECT_NEAR(slope, p.slope, 1e-12) << p.text;
	}
	// A failed parse returns 0.5, which is a ratio of 2:1.
	EXPECT_EQ(ratio->parseTextValue(info, 0, CString("a:1"), nullptr), 0.5);
	EXPECT_EQ(valueOf(*ratio, info, "1:2"), 0.999); // clamped into the downward range

	struct Write
	{
		double slope;
		std::int32_t style;
		const char* text;
	};
	// Slopes above 1 are written with the 1 in front, so 2 becomes 1:2.00. The text is not clamped
	// to the range, as 12 shows. Zero and negative slopes have no usable inverse and read 20.0:1,
	// while NaN reads 1.00:1.
	const Write writes[] = {{0.25, 0, "4.00:1"}, {0.25, 1, "4.0:1"}, {0.999, 0, "1.00:1"}, {2, 0, "1:2.00"},
		{0.05, 0, "20.0:1"}, {0.05, 1, "20:1"}, {0.5714286, 0, "1.75:1"}, {12, 0, "1:12.0"},
		{0.0, 0, "20.0:1"}, {-1, 0, "20.0:1"}, {NAN, 0, "1.00:1"}};
	for (const Write& w : writes)
		EXPECT_EQ(textOf(*ratio, info, w.slope, w.style), w.text) << w.slope << " style " << w.style;

	// The position is linear in the angle of the slope: (atan(0.999) - atan(0.5714)) /
	// (atan(0.999) - atan(0.05)) = 0.2658 / 0.7349 = 0.3616.
	EXPECT_NEAR(ratio->valueToNormalized(info, 0, 0.5714286), 0.3615968, 1e-7);
	EXPECT_NEAR(ratio->normalizedToValue(info, 0, 0.3615968), 0.5714286, 1e-7);

	std::string error;
	// The decimals attribute is required; when it is absent, the message shows an empty value.
	EXPECT_EQ(tree.create<CAudioParamConverterRatio>("audio:cvt-ratio", {}, &error), nullptr);
	EXPECT_EQ(error, "Invalid decimals  specified.");
	EXPECT_EQ(tree.create<CAudioParamConverterRatio>("audio:cvt-ratio", {{"decimals", "11"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid decimals 11 specified.");
}

} // namespace
} // namespace ZEM_UNITY_ID
