/*
 * Feeds text through the handlers of a settings object and reads the numbers back through its
 * getters. Each table row becomes a zem::CAttrValue, goes to a handler that must return no error,
 * and is then checked. One settings object serves all rows of a test, so the rows also show that
 * earlier values leave no trace.
 */
#include "UI/CGlobalSettings.h"

#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "Core/CZemMemAllocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

namespace {

zem::CAttrValue valueOf(const char* text)
{
	zem::CAttrValue value;
	value.setFromString(zem::CString(text));
	return value;
}

// %g drops trailing zeros and switches to an exponent for small values, so 0.05 stays "0.05" but
// 0.00002 becomes "2e-05"; expected texts have to be written that way.
std::string sixDigits(double x)
{
	char text[32];
	std::snprintf(text, sizeof text, "%.6g", x);
	return text;
}

} // namespace

TEST(CGlobalSettings, PrecisionsBecomeFactors)
{
	zem::CGlobalSettings settings;
	// Each factor runs geometrically between its two ends: f(0) * (f(1) / f(0)) ^ setting.
	// Dragging at 0.8 gives 0.05 * 0.02 ^ 0.8 = 0.00218672, and the wheel at 0.5 gives 0.2 * 0.025
	// ^ 0.5 = 0.0316228.
	const struct
	{
		zem::CErrorChain* (zem::CGlobalSettings::*handler)(zem::CAttrValue&);
		double (zem::CGlobalSettings::*factor)() const;
		const char* setting;
		const char* expected;
	} rows[] = {
		{&zem::CGlobalSettings::attrDragPrecision, &zem::CGlobalSettings::getDragPrecision, "0.8", "0.00218672"},
		{&zem::CGlobalSettings::attrDragPrecision, &zem::CGlobalSettings::getDragPrecision, "0.4", "0.0104564"},
		{&zem::CGlobalSettings::attrDragPrecision, &zem::CGlobalSettings::getDragPrecision, "0", "0.05"},
		{&zem::CGlobalSettings::attrDragPrecision, &zem::CGlobalSettings::getDragPrecision, "1", "0.001"},
		{&zem::CGlobalSettings::attrMouseWheelPrecision, &zem::CGlobalSettings::getMouseWheelPrecision, "0", "0.2"},
		{&zem::CGlobalSettings::attrMouseWheelPrecision, &zem::CGlobalSettings::getMouseWheelPrecision, "0.5", "0.0316228"},
		{&zem::CGlobalSettings::attrMouseWheelPrecision, &zem::CGlobalSettings::getMouseWheelPrecision, "1", "0.005"},
		{&zem::CGlobalSettings::attrShiftKeyPrecision, &zem::CGlobalSettings::getShiftKeyPrecision, "0", "0.666667"},
		{&zem::CGlobalSettings::attrShiftKeyPrecision, &zem::CGlobalSettings::getShiftKeyPrecision, "0.5", "0.258199"},
		{&zem::CGlobalSettings::attrShiftKeyPrecision, &zem::CGlobalSettings::getShiftKeyPrecision, "1", "0.1"},
		// Not clamped: beyond the settings window's range the formula goes on.
		{&zem::CGlobalSettings::attrDragPrecision, &zem::CGlobalSettings::getDragPrecision, "2", "2e-05"},
	};
	for (const auto& row : rows)
	{
		zem::CAttrValue value = valueOf(row.setting);
		EXPECT_EQ(nullptr, (settings.*row.handler)(value));
		EXPECT_EQ(row.expected, sixDigits((settings.*row.factor)())) << row.setting;
	}
}

TEST(CGlobalSettings, FramesPerSecondFallsBackToTheDefault)
{
	zem::CGlobalSettings settings;
	const struct
	{
		const char* text;
		std::int32_t rate;
	} rows[] = {{"72", 72}, {"20", 20}, {"abc", 40}, {"0", 40}, {"-30", 40}, {"", 40}};
	// A bad text replaces the rate by 40 instead of keeping the last good one: "abc" comes after
	// 20 and still yields 40.
	for (const auto& row : rows)
	{
		zem::CAttrValue value = valueOf(row.text);
		EXPECT_EQ(nullptr, settings.attrFramesPerSecond(value));
		EXPECT_EQ(row.rate, settings.getFramesPerSecond()) << row.text;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
