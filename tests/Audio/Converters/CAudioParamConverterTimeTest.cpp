/*
 * Checks the time converter, which stores seconds and shows them multiplied by a scale, together
 * with its square-law and exact mappings.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;
using zem_test::textOf;
using zem_test::valueOf;

TEST(CAudioParamConverterTime, ShowsMilliseconds)
{
	zem_test::CConverterTree tree;
	const auto* time = tree.converter<CAudioParamConverterTime>("time");
	ASSERT_NE(time, nullptr);
	CAudioParamInfo info;
	zem_test::setRange(info, 0.0001, 20);
	struct Case
	{
		double seconds;
		std::int32_t style;
		const char* text;
	};
	// With the shared converter 0.02555 s is 25.55 ms, shown as 25.6, or as 26 in the shorter
	// style 1. From the cases of 1.5 s and 12 s, style 1 changes to seconds and marks them with a
	// star.
	const Case cases[] = {{0.00555, 0, "5.55"}, {0.00555, 1, "5.6"}, {0.02555, 0, "25.6"}, {0.02555, 1, "26"},
		{0.2504, 0, "250"}, {1.5, 0, "1500"}, {1.5, 1, "1.5*"}, {12, 1, "12*"}, {0.00001, 1, "0"}};
	for (const Case& c : cases)
		EXPECT_EQ(textOf(*time, info, c.seconds, c.style), c.text) << c.seconds << " style " << c.style;
	EXPECT_DOUBLE_EQ(valueOf(*time, info, "10"), 0.01);
	EXPECT_EQ(time->parseTextValue(info, 0, CString("soon"), nullptr), 0.0);

	// Square law unless exact or logarithmic.
	CAudioParamInfo range;
	zem_test::setRange(range, 0, 2);
	// The square law gives 2 * 0.5^2 = 0.5, which displays as 500 ms; the exact mapping below is
	// linear and gives 1.
	EXPECT_DOUBLE_EQ(time->normalizedToValue(range, 0, 0.5), 0.5);
	EXPECT_DOUBLE_EQ(time->valueToNormalized(range, 0, 0.5), 0.5);
	EXPECT_DOUBLE_EQ(time->normalizedToDisplay(range, 0, 0.5), 500);
	auto* exact = tree.create<CAudioParamConverterTime>("audio:cvt-time", {{"scale", "1"}, {"is-exact", "true"}});
	ASSERT_NE(exact, nullptr);
	EXPECT_DOUBLE_EQ(exact->normalizedToValue(range, 0, 0.5), 1.0);
	// Formatting does not clamp: 123.456 lies far above the range's end of 2 and is still written.
	EXPECT_EQ(textOf(*exact, range, 123.456), "123.46");

	std::string error;
	// A missing scale is read as 0, which is refused.
	EXPECT_EQ(tree.create<CAudioParamConverterTime>("audio:cvt-time", {}, &error), nullptr);
	EXPECT_EQ(error, "Invalid scale 0.0000 specified.");
}

} // namespace
} // namespace ZEM_UNITY_ID
