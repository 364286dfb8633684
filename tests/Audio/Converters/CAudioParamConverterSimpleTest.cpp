/*
 * Checks four small converters: plain real numbers, percentages, bandwidths in octaves, and texts
 * looked up in parameter data. The first three format and scale numbers, while the last picks an
 * item by its value and does not parse text back.
 */
#include "Audio/CAudioParamData.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;
using zem_test::textOf;
using zem_test::valueOf;

TEST(CAudioParamConverterReal, WritesDecimals)
{
	zem_test::CConverterTree tree;
	const auto* real = tree.converter<CAudioParamConverterReal>("real");
	ASSERT_NE(real, nullptr);
	CAudioParamInfo info;
	zem_test::setRange(info, -1000, 1000);
	// The default style keeps two decimals. Style 1 aims at two significant digits but never drops
	// whole ones, so 123.456 becomes 123 and 9.96 rounds up to 10.
	EXPECT_EQ(textOf(*real, info, 123.456), "123.46");
	EXPECT_EQ(textOf(*real, info, 123.456, 1), "123");
	EXPECT_EQ(textOf(*real, info, 9.96, 1), "10");
	EXPECT_EQ(textOf(*real, info, -3.14159), "-3.14");
	EXPECT_EQ(textOf(*real, info, -3.14159, 1), "-3.1");
	// 2e4 is read as 20000 and then clamped to the upper bound.
	EXPECT_EQ(valueOf(*real, info, "2e4"), 1000.0);
	std::string error;
	EXPECT_EQ(tree.create<CAudioParamConverterReal>("audio:cvt-real", {{"decimals", "11"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid decimals 11 specified.");
}

TEST(CAudioParamConverterPercent, ShowsPercent)
{
	zem_test::CConverterTree tree;
	const auto* percent = tree.converter<CAudioParamConverterPercent>("percent");
	ASSERT_NE(percent, nullptr);
	CAudioParamInfo info;
	zem_test::setRange(info, 0, 1);
	EXPECT_EQ(textOf(*percent, info, 0.123), "12.3");
	EXPECT_EQ(textOf(*percent, info, 0.123, 1), "12");
	EXPECT_EQ(valueOf(*percent, info, "50"), 0.5);
	EXPECT_DOUBLE_EQ(percent->normalizedToDisplay(info, 0, 0.25), 25.0);
	// 150 percent lies beyond the range and is clamped to 1 before it is mapped.
	EXPECT_DOUBLE_EQ(percent->displayToNormalized(info, 0, 150.0), 1.0);
	info.switchValues.add(0);
	info.switchNames.add(CString("Auto"));
	// 0.004 is near enough to the switch value 0 to show its name instead of 0.4.
	EXPECT_EQ(textOf(*percent, info, 0.004), "Auto");
	EXPECT_EQ(valueOf(*percent, info, "Auto"), 0.0);
}

TEST(CAudioParamConverterBW, ShowsOctaves)
{
	zem_test::CConverterTree tree;
	const auto* bw = tree.converter<CAudioParamConverterBW>("bw");
	ASSERT_NE(bw, nullptr);
	CAudioParamInfo info;
	zem_test::setRange(info, 0.1, 4.1);
	EXPECT_EQ(textOf(*bw, info, 1.5), "1.50");
	EXPECT_EQ(textOf(*bw, info, 1.5, 3), "1.500");
	// The mapping follows a square law: 0.1 + 4 * 0.5^2 = 1.1, where a linear one would give 2.1.
	EXPECT_DOUBLE_EQ(bw->normalizedToValue(info, 0, 0.5), 1.1);
	EXPECT_DOUBLE_EQ(bw->valueToNormalized(info, 0, 1.1), 0.5);
	// The fallback for unreadable text is a fixed 0.001 and is not clamped, although the range
	// starts at 0.1.
	EXPECT_EQ(bw->parseTextValue(info, 0, CString("wide"), nullptr), 0.001);
}

TEST(CAudioParamConverterText, WritesItems)
{
	zem_test::CConverterTree tree;
	const auto* texts = tree.converter<CAudioParamConverterText>("text");
	ASSERT_NE(texts, nullptr);
	CAudioParamInfo info;
	CAudioParamData data;
	data.addString("a");
	// The empty item still takes a place, which keeps Left the fourth item.
	data.addEmptyRaw();
	data.addString("c");
	data.addString("Left");
	// The value is rounded and counts items from 1: 3.6 becomes 4 and picks Left. Value 2 picks
	// the empty item, and 5 lies past the end; both give an empty text.
	EXPECT_EQ(text(texts->valueToText(info, 0, &data, 0, 3.6)), "Left");
	EXPECT_EQ(text(texts->valueToText(info, 0, &data, 0, 2)), "");
	EXPECT_EQ(text(texts->valueToText(info, 0, &data, 0, 5)), "");
	bool ok = false;
	// Text is not matched against the items: the result is 0 and the parse still reports success.
	EXPECT_EQ(texts->textToValue(info, 0, CString("anything"), &ok), 0.0);
	EXPECT_TRUE(ok);
}

} // namespace
} // namespace ZEM_UNITY_ID
