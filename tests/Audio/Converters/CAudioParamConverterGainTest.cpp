/*
 * Checks the gain converter, which stores a linear factor and shows it in decibels as 20 *
 * log10(factor).
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;
using zem_test::textOf;
using zem_test::valueOf;

TEST(CAudioParamConverterGain, ShowsDecibels)
{
	zem_test::CConverterTree tree;
	const auto* gain = tree.converter<CAudioParamConverterGain>("gain");
	ASSERT_NE(gain, nullptr);
	CAudioParamInfo info;
	zem_test::setRange(info, 0.001, 10);
	struct Case
	{
		double factor;
		std::int32_t style;
		const char* text;
	};
	// A factor of 0.5 is -6.0206 dB, so the styles differ only in the decimals they keep.
	const Case cases[] = {
		{0.5, 0, "-6.0"}, {0.5, 1, "-6.0"}, {0.5, 3, "-6.02"}, {0.1, 0, "-20.0"}, {0.1, 1, "-20"}, {1, 0, "0.0"},
		{1, 1, "0"}, {2, 0, "6.0"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(textOf(*gain, info, c.factor, c.style), c.text) << c.factor << " style " << c.style;
	EXPECT_NEAR(valueOf(*gain, info, "-6"), 0.501187233627, 1e-9);
	// -90 dB is a factor of about 0.00003, which is clamped to the lower bound of 0.001.
	EXPECT_EQ(valueOf(*gain, info, "-90"), 0.001);
	// Text that cannot be parsed falls back to a factor of 1, which is 0 dB.
	EXPECT_EQ(gain->parseTextValue(info, 0, CString("loud"), nullptr), 1.0);
	// The range 0.001 to 10 spans -60 to 20 dB, so 20 dB is the top position.
	EXPECT_NEAR(gain->displayToNormalized(info, 0, 20.0), 1.0, 1e-12);
	EXPECT_NEAR(gain->normalizedToDisplay(info, 0, 0.0), -60.0, 1e-9);

	std::string error;
	EXPECT_EQ(tree.create<CAudioParamConverterGain>("audio:cvt-gain", {{"decimals", "11"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid 'decimals' attribute value 11 specified.");
}

} // namespace
} // namespace ZEM_UNITY_ID
