/*
 * Checks how the enum converter turns state values into names and typed text back into values.
 * Names come from the converter's own attribute first, then from the parameter description, and
 * finally the plain number is written.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "support/ConverterTree.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::text;
using zem_test::textOf;
using zem_test::valueOf;

TEST(CAudioParamConverterEnum, NamesStates)
{
	zem_test::CConverterTree tree;
	// Semicolons separate states and a bar separates the long name from the short one. The empty
	// entry takes up no index, so Lo-shelf is state 2 and not 3.
	auto* modes = tree.create<CAudioParamConverterEnum>("audio:cvt-enum", {{"state-names", "Off;Peaking;;Lo-shelf|Lo-shlf"}});
	const auto* enable = tree.converter<CAudioParamConverterEnum>("enum-enable");
	const auto* plain = tree.converter<CAudioParamConverterEnum>("enum");
	ASSERT_TRUE(modes && enable && plain);
	EXPECT_TRUE(enable->isBoolean());
	EXPECT_TRUE(enable->isDiscrete());
	CAudioParamInfo info;
	zem_test::setRange(info, 0, 4);
	EXPECT_EQ(textOf(*modes, info, 2, 0), "Lo-shelf");
	EXPECT_EQ(textOf(*modes, info, 2, 2), "Lo-shlf");
	// Style 1 cuts the name to three characters, while style 2 above uses the short name.
	EXPECT_EQ(textOf(*modes, info, 2, 1), "Lo-");
	EXPECT_EQ(textOf(*modes, info, 1.4, 1), "Pea");
	EXPECT_EQ(textOf(*modes, info, 3, 0), "Reserve");
	EXPECT_EQ(valueOf(*modes, info, "lo-shlf"), 2.0);
	EXPECT_EQ(valueOf(*modes, info, " PEAKING "), 1.0);
	// Numbers are accepted as well as names and are clamped to the range, so 7 becomes 4.
	EXPECT_EQ(valueOf(*modes, info, "7"), 4.0);
	EXPECT_EQ(valueOf(*modes, info, "0x2"), 2.0);
	EXPECT_TRUE(std::isnan(valueOf(*modes, info, "Notch")));
	// Called directly, a failed parse returns 0; the NaN above is how the valueOf helper reports
	// failure.
	EXPECT_EQ(modes->parseTextValue(info, 0, CString("Notch"), nullptr), 0.0);

	CAudioParamInfo boolean;
	zem_test::setRange(boolean, 0, 1);
	for (const char* on : {"on", " ON ", "true", "1"})
		EXPECT_EQ(valueOf(*enable, boolean, on), 1.0) << on;
	for (const char* off : {"off", "false", "0"})
		EXPECT_EQ(valueOf(*enable, boolean, off), 0.0) << off;
	for (std::int32_t style : {0, 1, 2, 3})
		EXPECT_EQ(textOf(*enable, boolean, 1, style), "On");
	// A value without a state gives a placeholder that has its own short form, not one cut to
	// three characters.
	EXPECT_EQ(textOf(*enable, boolean, -1, 0), "Reserve");
	EXPECT_EQ(textOf(*enable, boolean, -1, 1), "Rsv");

	// The description's names follow the converter's, indexed from the first state.
	EXPECT_EQ(textOf(*plain, info, 3), "3");
	info.stateNames.add(CString("Low"));
	info.stateNames.add(CString("High"));
	info.stateShortNames.add(CString("Lo"));
	info.stateShortNames.add(CString("Hi"));
	EXPECT_EQ(textOf(*plain, info, 1, 2), "Hi");
	EXPECT_EQ(valueOf(*plain, info, "high"), 1.0);
	// This converter has its own name for state 1, so the description's High is ignored.
	EXPECT_EQ(textOf(*modes, info, 1), "Peaking");
}

} // namespace
} // namespace ZEM_UNITY_ID
