/*
 * Checks how link and bypass-state definitions parse their attributes, and how states are then
 * evaluated. The fixture's helpers create one element from a list of attributes; a rejected
 * attribute shows as a null definition plus an exact error text, so both are compared. Accepted
 * bypass states are then asked directly whether they are active for given parameter values, with
 * no audio graph involved. The last test reads link states out of a parameter storage in the same
 * direct way.
 */
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "support/ParamCollectorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

class CAudioProcessLinkDefTest : public zem_test::CParamCollectorFixture
{
protected:
	// Gives nullptr when an attribute is rejected, with the reason in error.
	CAudioProcessLinkDef* link(std::initializer_list<std::pair<const char*, const char*>> attrs, std::string* error)
	{
		return tree.create<CAudioProcessLinkDef>("audio:process-link", attrs, error);
	}
	CAudioProcessBypassStateDef* bypass(std::initializer_list<std::pair<const char*, const char*>> attrs, std::string* error = nullptr)
	{
		return tree.create<CAudioProcessBypassStateDef>("audio:process-bypass-state", attrs, error);
	}
};

std::vector<int> idsOf(const CAudioProcessLinkDef& def)
{
	return std::vector<int>(def.bypassStateIds.begin(), def.bypassStateIds.end());
}

} // namespace

TEST_F(CAudioProcessLinkDefTest, EndsStatesAndBypassIds)
{
	std::string error;
	// After a slash the port must be a non-negative number: an empty, a non-numeric and a negative
	// one are all refused. The slash itself is optional, as the plain "x" and "y" ends used below
	// show.
	for (const char* src : {"x/", "x/abc", "x/-1"})
	{
		EXPECT_EQ(link({{"src", src}, {"dst", "y"}}, &error), nullptr);
		EXPECT_EQ(error, std::string("Invalid port in the 'src' attribute value '") + src + "' specified.");
	}
	EXPECT_EQ(link({{"src", "/2"}, {"dst", "y"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid process in the 'src' attribute value '/2' specified.");
	EXPECT_EQ(link({{"src", "x"}, {"dst", "y/q"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid port in the 'dst' attribute value 'y/q' specified.");
	EXPECT_EQ(link({{"dst", "y"}}, &error), nullptr);
	EXPECT_EQ(error, "No 'src' attribute defined.");
	// Only a number below -1 is an error here; the loop further down shows that -1, empty and
	// non-numeric text are accepted and read as -1.
	EXPECT_EQ(link({{"src", "x"}, {"dst", "y"}, {"state-id", "-2"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid state identifier '-2' specified.");

	// The port may be written in hexadecimal, so "0x1" gives 1, and the digit that ends
	// "modTriode2" stays part of the name because only the text after the slash is the port.
	CAudioProcessLinkDef* def = link({{"src", "x/0x1"}, {"dst", "modTriode2/1"}, {"bypass-state-id", "4 5"}}, &error);
	ASSERT_NE(def, nullptr) << error;
	EXPECT_EQ(def->srcName, "x");
	EXPECT_EQ(def->srcPort, 1);
	EXPECT_EQ(def->dstName, "modTriode2");
	EXPECT_EQ(def->dstPort, 1);
	EXPECT_EQ(idsOf(*def), (std::vector<int>{4, 5}));
	for (const char* state : {"", "abc", "-1"})
	{
		// The list "4,5 -1" leaves no ids at all, in contrast to the space-separated "4 5" above,
		// and this does not make the link fail.
		def = link({{"src", "*/1"}, {"dst", "y"}, {"state-id", state}, {"bypass-state-id", "4,5 -1"}}, &error);
		ASSERT_NE(def, nullptr) << error;
		EXPECT_EQ(def->stateId, -1) << state;
		EXPECT_TRUE(def->bypassStateIds.isEmpty());
	}
}

TEST_F(CAudioProcessLinkDefTest, BypassStatesCompareValuesAndRanges)
{
	struct Case
	{
		const char* range;
		double value;
		bool active;
	};
	// With an empty range the value 1.0 decides, with some tolerance: 0.95 and 1.05 match, 0.8 and
	// 1.2 do not. Range limits are much tighter, as 3.004 still counts as inside [1;3] and 3.006
	// does not. Round brackets exclude the limit, and a star leaves that side open even for 1e300.
	const Case cases[] = {
		{"", 0.95, true}, {"", 1.05, true}, {"", 0.8, false}, {"", 1.2, false},
		{"[1;3]", 3.004, true}, {"[1;3]", 3.006, false}, {"(1;*)", 1.01, true}, {"(1;*)", 1.0, false},
		{"(0;1;1)", 0.5, false}, {"(0;1;1)", 1.0, false}, {"[0.5;*]", 1e300, true}, {"[*;0]", -1e300, true},
	};
	for (const Case& c : cases)
	{
		// Value and range are both given, so a case such as 3.004 in [1;3] also proves that a
		// non-empty range takes precedence over the value 1.0.
		CAudioProcessBypassStateDef* def = bypass({{"param", "p"}, {"value", "1.0"}, {"range", c.range}});
		ASSERT_NE(def, nullptr) << c.range;
		EXPECT_EQ(def->isActiveFor(c.value, 0.0), c.active) << c.range << " " << c.value;
		CAudioProcessBypassStateDef* inverted = bypass({{"param", "p"}, {"value", "1.0"}, {"range", c.range}, {"is-inverted", "true"}});
		EXPECT_EQ(inverted->isActiveFor(c.value, 0.0), !c.active) << c.range << " " << c.value;
	}
	// No values yet read 0.0: an inverted state on 1.0 is active.
	EXPECT_TRUE(bypass({{"param", "p"}, {"value", "1"}, {"is-inverted", "true"}})->isActiveFor(0.0, 0.0));

	std::string error;
	// Covers a non-number, too many and too few fields, a third field of zero, limits in the wrong
	// order, nan, a limit of 1e300 and foreign brackets. The huge number is refused only as a
	// limit; as a tested value it is fine above.
	for (const char* bad : {"[a;1]", "[1;2;3;4]", "[1]", "[0;1;0]", "[2;1]", "[1;2;nan]", "[1e300;*]", "<1;2>"})
	{
		EXPECT_EQ(bypass({{"param", "p"}, {"range", bad}}, &error), nullptr) << bad;
		EXPECT_EQ(error, std::string("Invalid 'range' attribute value '") + bad + "' specified.");
	}
	EXPECT_EQ(bypass({{"param", "p"}, {"and-param", "q"}, {"and-range", "[0;1;0]"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid 'and-range' attribute value '[0;1;0]' specified.");
	EXPECT_EQ(bypass({{"id", "3"}}, &error), nullptr);
	EXPECT_EQ(error, "Invalid parameter name specified.");
}

// With "and-param" each side is tested by its own range when it has one, else by its value.
TEST_F(CAudioProcessLinkDefTest, AndConditions)
{
	// Both sides must hold: 1.5 lies in [1;2] and 7 in [5;*], but 4 falls below the second range
	// and makes the whole state inactive.
	CAudioProcessBypassStateDef* both = bypass({{"param", "p"}, {"range", "[1;2]"}, {"and-param", "q"}, {"and-range", "[5;*]"}});
	EXPECT_TRUE(both->matchesRanges(1.5, 7));
	EXPECT_TRUE(both->isActiveFor(1.5, 7));
	EXPECT_FALSE(both->isActiveFor(1.5, 4));
	CAudioProcessBypassStateDef* values = bypass({{"param", "p"}, {"value", "1"}, {"and-param", "q"}, {"and-value", "0"}});
	// The value tolerance applies to each side separately: 1.05 passes for 1 and -0.05 for 0,
	// while 0.5 is too far from 0.
	EXPECT_TRUE(values->isActiveFor(1.05, -0.05));
	EXPECT_FALSE(values->isActiveFor(1.05, 0.5));
	CAudioProcessBypassStateDef* mixed = bypass({{"param", "p"}, {"range", "[3;4]"}, {"and-param", "q"}, {"and-value", "1"}});
	EXPECT_TRUE(mixed->isActiveFor(3.5, 1.0));
	EXPECT_FALSE(mixed->isActiveFor(0.0, 1.0));
	EXPECT_FALSE(mixed->isActiveFor(3.5, 0.0));
}

TEST(CAudioProcessLinkStateDef, StateIsTheRoundedValue)
{
	CAudioParamStorage values;
	// A storage that has not been reset to any group has no state, yet reading a value from it
	// still gives 0.0.
	EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(values, 0), CAudioProcessLinkStateDef::kNoState);
	EXPECT_EQ(CAudioProcessLinkStateDef::readValue(values, 0, 0, 0.0), 0.0);
	values.reset(1, kParamDataReal, false, false);
	struct Case
	{
		double value;
		std::int32_t state;
	};
	// Halves round away from zero, so -1.5 gives -2 and 2.5 gives 3. The value 1.45 must give 1,
	// which rules out rounding to tenths first (1.5, then 2).
	for (const Case& c : {Case{1.4, 1}, Case{1.45, 1}, Case{1.6, 2}, Case{-1.5, -2}, Case{2.5, 3}})
	{
		values.setDefaultElements(&c.value, 1, nullptr);
		// Index 3 was given no values of its own, so the state comes from the default elements set
		// just before.
		EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(values, 3), c.state) << c.value;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
