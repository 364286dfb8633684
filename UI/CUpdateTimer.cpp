#include "UI/CUpdateTimer.h"

#include <cmath>
#include <limits>

namespace zem {

namespace {

constexpr double kMinRate = 0.001;
constexpr double kMaxRate = 1000.0;

// Whole milliseconds, half away from zero, within the 32-bit range (NaN counts as 0).
std::int32_t roundMilliseconds(double ms)
{
	const double largest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
	if (!(ms > -largest))
		return ms == ms ? std::numeric_limits<std::int32_t>::min() : 0;
	return static_cast<std::int32_t>(std::min(std::round(ms), largest));
}

} // namespace

CErrorChain* CUpdateTimer::attrFps(CAttrValue& value)
{
	// A rate of 0, none or no number at all ticks once in 1000 s; above 1000 every 1 ms.
	double rate = value.getDouble();
	if (!(rate >= kMinRate))
		rate = kMinRate;
	rate = std::min(rate, kMaxRate);
	setPeriod(roundMilliseconds(1000.0 / rate));
	return nullptr;
}

CErrorChain* CUpdateTimer::attrInterval(CAttrValue& value)
{
	setPeriod(roundMilliseconds(value.getDouble() * 1000.0));
	return nullptr;
}

void CUpdateTimer::setPeriod(std::int32_t periodMs)
{
	// A period below 2 ms ticks every millisecond.
	m_periodMs = periodMs < 2 ? 1 : periodMs;
}

} // namespace zem
