#include "UI/CUpdateTimer.h"

#include <cmath>
#include <limits>

namespace zem {

namespace {

std::int32_t wholeMilliseconds(double ms)
{
	if (!(ms >= 0.0))
		return CUpdateTimer::kNoPeriod;
	const double largest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
	return static_cast<std::int32_t>(std::min(std::round(ms), largest));
}

} // namespace

CErrorChain* CUpdateTimer::attrFps(CAttrValue& value)
{
	const double rate = value.getDouble();
	m_periodMs = rate > 0.0 ? wholeMilliseconds(1000.0 / rate) : kNoPeriod;
	return nullptr;
}

CErrorChain* CUpdateTimer::attrInterval(CAttrValue& value)
{
	m_periodMs = wholeMilliseconds(value.getDouble() * 1000.0);
	return nullptr;
}

} // namespace zem
