#include "UI/CUpdateTimer.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CZemMemAllocator.h"

#include <gtest/gtest.h>

namespace {

std::int32_t periodOf(const char* attribute, const char* text)
{
	auto* timer = zem::zemNew<zem::CUpdateTimer>();
	zem::CAttrValue value;
	value.setFromString(zem::CString(text));
	zem::CErrorChain* error = std::string(attribute) == "fps" ? timer->attrFps(value) : timer->attrInterval(value);
	EXPECT_EQ(nullptr, error);
	const std::int32_t period = timer->getPeriodMs();
	zem::zemDelete(timer);
	return period;
}

} // namespace

TEST(CUpdateTimer, PeriodsFromRatesAndIntervals)
{
	const struct
	{
		const char* attribute;
		const char* text;
		std::int32_t periodMs;
	} rows[] = {
		{"fps", "40", 25}, {"fps", "72", 14}, {"fps", "0", 1000000}, {"fps", "", 1000000}, {"fps", "-5", 1000000},
		{"fps", "abc", 1000000}, {"fps", "5000", 1}, {"fps", "1000", 1}, {"fps", "400", 3}, {"fps", "0.001", 1000000},
		{"interval", "0.0004", 1}, {"interval", "0.25", 250}, {"interval", "0.0015", 2}, {"interval", "-1", 1},
		{"interval", "1e12", 2147483647},
	};
	for (const auto& row : rows)
		EXPECT_EQ(row.periodMs, periodOf(row.attribute, row.text)) << row.attribute << " " << row.text;
}
