/*
 * Tests a variant value that holds one stored type and converts to others on demand. Text is
 * classified when stored, successful reads are cached and recorded in the flags, and the next
 * store discards those cached forms. Flags and links that belong to the entry rather than the
 * value survive stores and assignment but are not copied into a new object. A table lists the
 * result and success of each conversion.
 */
#include "Core/CAttrValue.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrValue;
using zem::CString;
using zem_test::text;

namespace {

// What each read gives; "fails" marks a read that returns the default with ok false.
struct Reads
{
	bool boolValue;
	bool boolOk;
	double doubleValue;
	bool doubleOk;
	int intValue;
	bool intOk;
	const char* stringValue;
	bool stringOk;
};

// Takes the value by copy because reads cache their results; the caller's table stays unchanged.
// Later reads here run on a value that may already hold cached forms from earlier ones.
void expectReads(CAttrValue value, const Reads& expected, const std::string& name)
{
	bool ok = false;
	EXPECT_EQ(value.getBool(&ok), expected.boolValue) << name;
	EXPECT_EQ(ok, expected.boolOk) << name << " bool";
	EXPECT_DOUBLE_EQ(value.getDouble(&ok), expected.doubleValue) << name;
	EXPECT_EQ(ok, expected.doubleOk) << name << " double";
	EXPECT_EQ(value.getInt(&ok), expected.intValue) << name;
	EXPECT_EQ(ok, expected.intOk) << name << " int";
	EXPECT_EQ(text(value.getString(&ok)), expected.stringValue) << name;
	EXPECT_EQ(ok, expected.stringOk) << name << " string";
}

} // namespace

TEST(CAttrValue, TextIsStoredWithTypeInference)
{
	struct Case
	{
		const char* text;
		CAttrValue::EType type;
	};
	// Text becomes an int when it is the plain decimal form of one in range. "007", "+5" and "-0"
	// stay strings, since the int would print differently, and 2147483648 is one past the limit.
	// "0.5" stays a string too, so no double is inferred, and only lower-case words become bool.
	const Case cases[] = {
		{"12", CAttrValue::kInt}, {"-3", CAttrValue::kInt}, {"0", CAttrValue::kInt},
		{"2147483647", CAttrValue::kInt}, {"-2147483648", CAttrValue::kInt},
		{"2147483648", CAttrValue::kString}, {"007", CAttrValue::kString}, {"0x1F", CAttrValue::kString},
		{"#FF", CAttrValue::kString}, {"-0", CAttrValue::kString}, {"+5", CAttrValue::kString},
		{" 5", CAttrValue::kString}, {"0.5", CAttrValue::kString}, {"true", CAttrValue::kBool},
		{"false", CAttrValue::kBool}, {"True", CAttrValue::kString}, {"", CAttrValue::kEmpty},
	};
	for (const Case& c : cases)
	{
		CAttrValue value;
		value.setFromCString(c.text);
		EXPECT_EQ(value.type(), c.type) << c.text;
		// The valid flag is the bit whose number equals the type, so a type with value n gives 1
		// << n. An empty value has no valid form and thus no bit.
		std::uint8_t form = c.type == CAttrValue::kEmpty ? 0 : std::uint8_t(1u << c.type);
		EXPECT_EQ(value.flags(), form) << c.text;
	}
}

TEST(CAttrValue, ConversionTable)
{
	auto fromText = [](const char* t) {
		CAttrValue v;
		v.setFromCString(t);
		return v;
	};
	auto fromDouble = [](double d) {
		CAttrValue v;
		v.setDouble(d);
		return v;
	};
	auto fromInt = [](int i) {
		CAttrValue v;
		v.setInt(i);
		return v;
	};
	CAttrValue boolTrue;
	boolTrue.setBool(true);
	CAttrValue boolFalse;
	boolFalse.setBool(false);
	int pointee = 0;
	CAttrValue pointer;
	pointer.setPointer(&pointee);

	struct Case
	{
		const char* name;
		CAttrValue value;
		Reads reads;
	};
	// A number reads as true from a magnitude of 0.5 up: 0.5 and -0.5 do, 0.4 and 0.49 do not.
	// Doubles round half away from zero to int, 2.5 to 3 and -2.5 to -3, and saturate at the int
	// limits, but text with a fraction fails as int. Hex text reads as int and not as double. Text
	// of a double has four decimals, with no minus on a rounded zero, and stops at
	// 922337203685477.5807, the largest signed 64-bit integer divided by 10000.
	const Case cases[] = {
		{"'0.5'", fromText("0.5"), {true, true, 0.5, true, 0, false, "0.5", true}},
		{"' 5'", fromText(" 5"), {false, false, 0.0, false, 0, false, " 5", true}},
		{"'007'", fromText("007"), {true, true, 7.0, true, 7, true, "007", true}},
		{"'0x10'", fromText("0x10"), {false, false, 0.0, false, 16, true, "0x10", true}},
		{"'#ff'", fromText("#ff"), {false, false, 0.0, false, 255, true, "#ff", true}},
		{"'+5'", fromText("+5"), {true, true, 5.0, true, 0, false, "+5", true}},
		{"'1,5'", fromText("1,5"), {true, true, 1.5, true, 0, false, "1,5", true}},
		{"'1e3'", fromText("1e3"), {true, true, 1000.0, true, 0, false, "1e3", true}},
		{"'1e'", fromText("1e"), {false, false, 0.0, false, 0, false, "1e", true}},
		{"'-0.5'", fromText("-0.5"), {true, true, -0.5, true, 0, false, "-0.5", true}},
		{"'0.4'", fromText("0.4"), {false, true, 0.4, true, 0, false, "0.4", true}},
		{"'yes'", fromText("yes"), {false, false, 0.0, false, 0, false, "yes", true}},
		{"bool true", boolTrue, {true, true, 0.0, false, 1, true, "true", true}},
		{"bool false", boolFalse, {false, true, 0.0, false, 0, true, "false", true}},
		{"double 2.5", fromDouble(2.5), {true, true, 2.5, true, 3, true, "2.5000", true}},
		{"double -2.5", fromDouble(-2.5), {true, true, -2.5, true, -3, true, "-2.5000", true}},
		{"double 0.49", fromDouble(0.49), {false, true, 0.49, true, 0, true, "0.4900", true}},
		{"double 1.23456", fromDouble(1.23456), {true, true, 1.23456, true, 1, true, "1.2346", true}},
		{"double 1e-5", fromDouble(1e-5), {false, true, 1e-5, true, 0, true, "0.0000", true}},
		{"double -0.00004", fromDouble(-0.00004), {false, true, -0.00004, true, 0, true, "0.0000", true}},
		{"double -2", fromDouble(-2.0), {true, true, -2.0, true, -2, true, "-2.0000", true}},
		{"double 1e12 saturates", fromDouble(1e12), {true, true, 1e12, true, 2147483647, true, "1000000000000.0000", true}},
		{"double -1e12 saturates", fromDouble(-1e12), {true, true, -1e12, true, -2147483647 - 1, true, "-1000000000000.0000", true}},
		{"double 1e300 saturates", fromDouble(1e300), {true, true, 1e300, true, 2147483647, true, "922337203685477.5807", true}},
		{"int -12", fromInt(-12), {true, true, -12.0, true, -12, true, "-12", true}},
		{"int 0", fromInt(0), {false, true, 0.0, true, 0, true, "0", true}},
		{"empty", CAttrValue(), {false, true, 0.0, true, 0, true, "", true}},
		{"pointer", pointer, {false, false, 0.0, false, 0, false, "", false}},
	};
	for (const Case& c : cases)
		expectReads(c.value, c.reads, c.name);
}

TEST(CAttrValue, NaNReadsAsZero)
{
	// NaN needs its own rule: converting it to int is undefined in C++, so reads are defined to
	// give false, 0 and "0.0000".
	CAttrValue value;
	value.setDouble(std::numeric_limits<double>::quiet_NaN());
	EXPECT_FALSE(value.getBool());
	EXPECT_EQ(value.getInt(), 0);
	EXPECT_EQ(text(value.getString()), "0.0000");
}

TEST(CAttrValue, ReadsCacheUntilTheNextStore)
{
	CAttrValue value;
	value.setFromCString("0.5");
	EXPECT_DOUBLE_EQ(value.getDouble(), 0.5);
	EXPECT_EQ(value.flags(), CAttrValue::kStringValid | CAttrValue::kDoubleValid);
	value.getInt(); // fails: not cached
	EXPECT_EQ(value.flags(), CAttrValue::kStringValid | CAttrValue::kDoubleValid);

	value.setDouble(2.5);
	EXPECT_EQ(text(value.getString()), "2.5000");
	value.setInt(7);
	// The store drops both the double and its cached text; otherwise getString() would still
	// return "2.5000".
	EXPECT_EQ(value.flags(), CAttrValue::kIntValid);
	EXPECT_EQ(text(value.getString()), "7");

	value.setEmpty();
	EXPECT_EQ(value.flags(), 0);
	EXPECT_EQ(text(value.getString()), "");
	// Reading an empty value as text succeeds and caches the empty string, which is why a flag
	// appears although nothing was stored.
	EXPECT_EQ(value.flags(), CAttrValue::kStringValid);

	// Another type than pointer reads as null.
	EXPECT_EQ(value.getPointer(), nullptr);
	value.setFromCString("abc");
	EXPECT_EQ(value.getPointer(), nullptr);
}

TEST(CAttrValue, EntryFlagsSurviveStoresButNotCopies)
{
	CAttrValue next;
	CAttrValue value;
	value.setQueued(&next);
	// Any non-null address will do as a handler here, as the test does not call it.
	value.setHandler(reinterpret_cast<const void*>(1));
	value.setInt(3);
	value.setFromCString("x");
	value.setEmpty();
	// Three stores later just the two entry flags remain, since setEmpty() cleared the value
	// forms.
	EXPECT_EQ(value.flags(), CAttrValue::kQueued | CAttrValue::kHandlerResolved);
	value.setFromCString("12");
	EXPECT_EQ(value.flags(), CAttrValue::kQueued | CAttrValue::kHandlerResolved | CAttrValue::kIntValid);

	CAttrValue copy(value);
	// A new object starts outside any queue and with no handler looked up, so it takes the value
	// form alone.
	EXPECT_EQ(copy.flags(), CAttrValue::kIntValid);
	EXPECT_EQ(copy.getInt(), 12);

	CAttrValue source;
	source.setDouble(1.5);
	// This read is made for its side effect: it caches the text, so the source carries two valid
	// forms into the assignment.
	source.getString();
	value = source;
	EXPECT_EQ(value.type(), CAttrValue::kDouble);
	// Assignment replaces the old int form with both forms of the source and keeps the target's
	// own entry flags. The link to the next queued value must stay as well, or the queue would be
	// cut here.
	EXPECT_EQ(value.flags(),
		CAttrValue::kQueued | CAttrValue::kHandlerResolved | CAttrValue::kDoubleValid | CAttrValue::kStringValid);
	EXPECT_EQ(text(value.getString()), "1.5000");
	EXPECT_EQ(value.nextDeferred(), &next);
}

TEST(CAttrValue, WideTextKeepsItsWidth)
{
	CAttrValue value;
	value.setFromString(CString(U"\u20AC 5"));
	EXPECT_EQ(value.type(), CAttrValue::kString);
	// The euro sign does not fit in a narrow string, so the text has to keep its wide form.
	EXPECT_TRUE(value.getString().isWide());
	value.setFromString(CString(U"42"));
	EXPECT_EQ(value.type(), CAttrValue::kInt);
	value.setFromString(CString(U"true"));
	EXPECT_EQ(value.type(), CAttrValue::kBool);
	// The wide text was recognised as a bool, so the string read back is made from the bool and is
	// narrow.
	EXPECT_FALSE(value.getString().isWide());
	value.setFromString(CString(U"1,5"));
	// The decimal comma is understood in wide text just as in narrow text.
	EXPECT_DOUBLE_EQ(value.getDouble(), 1.5);
}

} // namespace
} // namespace ZEM_UNITY_ID
