/*
 * Checks the frequency converter's text in both directions: the digits it keeps per style, the
 * switch to a k suffix, and the names given to switch values.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;
using zem_test::textOf;
using zem_test::valueOf;

TEST(CAudioParamConverterFreq, WritesThreeSignificantDigits)
{
	zem_test::CConverterTree tree;
	const auto* freq = tree.converter<CAudioParamConverterFreq>("freq");
	ASSERT_NE(freq, nullptr);
	EXPECT_EQ(text(freq->getLabel()), "Hz");
	CAudioParamInfo info;
	zem_test::setRange(info, 20, 20000);
	struct Case
	{
		double hertz;
		std::int32_t style;
		const char* text;
	};
	// The number of decimals is chosen by the rounded result. With one decimal 99.96 would read
	// 100.0, so it is written as 100, and 999.6 moves up to 1.00k. Style 1 keeps two digits from 1
	// kHz on, except where rounding gives 10.0k.
	const Case cases[] = {
		{5.04, 0, "5.0"}, {99.94, 0, "99.9"}, {99.96, 0, "100"}, {999.4, 0, "999"}, {999.6, 0, "1.00k"},
		{1234.5, 0, "1.23k"}, {9994, 0, "9.99k"}, {9996, 0, "10.0k"}, {22050, 0, "22.1k"}, {20, 1, "20"},
		{99.94, 1, "100"}, {999.6, 1, "1000"}, {1234.5, 1, "1.2k"}, {9994, 1, "10.0k"}, {12345, 1, "12k"},
		{20, 3, "20.00"}, {20, 2, "20.0"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(textOf(*freq, info, c.hertz, c.style), c.text) << c.hertz << " style " << c.style;

	EXPECT_EQ(valueOf(*freq, info, "2.5k"), 2500.0);
	EXPECT_EQ(valueOf(*freq, info, "2.5K"), 2500.0);
	EXPECT_EQ(valueOf(*freq, info, "2,5k"), 2500.0);
	EXPECT_EQ(valueOf(*freq, info, "5"), 20.0);
	// The suffix must follow the digits directly; a space before it makes the parse fail.
	EXPECT_TRUE(std::isnan(valueOf(*freq, info, "2.5 k")));
	bool ok = true;
	// The fallback of 0 is not clamped, although the range starts at 20, so callers need the flag
	// to notice the failure.
	EXPECT_EQ(freq->parseTextValue(info, 0, CString("x"), &ok), 0.0);
	EXPECT_FALSE(ok);

	// The first switch value goes by its name, both ways; a second one never does.
	info.switchValues.add(20);
	info.switchValues.add(20000);
	info.switchNames.add(CString("Off"));
	info.switchNames.add(CString("Max"));
	// A switch value matches within a small tolerance: 20.09 still counts as 20, but 20.2 does
	// not.
	EXPECT_EQ(textOf(*freq, info, 20.09), "Off");
	EXPECT_EQ(textOf(*freq, info, 20.2), "20.2");
	EXPECT_EQ(textOf(*freq, info, 20000), "20.0k");
	EXPECT_EQ(valueOf(*freq, info, "Off"), 20.0);
	EXPECT_TRUE(std::isnan(valueOf(*freq, info, "Max")));
}

} // namespace
} // namespace ZEM_UNITY_ID
