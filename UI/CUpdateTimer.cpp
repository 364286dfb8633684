/*
 * Keeps one whole-millisecond period per timer and the timer's place in the matching group of the
 * shared window data. Both rate attributes convert to milliseconds and meet in setPeriod, which
 * moves the timer between groups; deinit takes it out again, and tick raises the event for the
 * listeners.
 */
#include "UI/CUpdateTimer.h"

#include "Core/CErrorChain.h"
#include "UI/CWindowSharedData.h"

#include <cmath>
#include <limits>

namespace zem {

ZEM_ERROR_SOURCE("UI/CUpdateTimer");

namespace {

constexpr double kMinTimerRate = 0.001;
constexpr double kMaxTimerRate = 1000.0;

// Whole milliseconds, half away from zero, within the 32-bit range (NaN counts as 0).
std::int32_t roundMilliseconds(double ms)
{
	const double largest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
	// The negated comparison also catches NaN, which fails every ordered comparison; ms == ms then
	// tells it from a very low number. Without this branch the cast below would be undefined for
	// such values.
	if (!(ms > -largest))
		return ms == ms ? std::numeric_limits<std::int32_t>::min() : 0;
	return static_cast<std::int32_t>(std::min(std::round(ms), largest));
}

} // namespace

CErrorChain* CUpdateTimer::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_order = getAttrInt("order-asc");
	return nullptr;
}

CErrorChain* CUpdateTimer::deinit()
{
	// Without a period the timer joined no group. The owner test avoids resolving a target that
	// was never bound.
	if (m_periodMs != kNoPeriod)
		if (CWindowSharedData* shared = m_sharedData.getOwner() != nullptr ? m_sharedData.get() : nullptr)
			shared->removeUpdateTimer(this);
	return CObject::deinit();
}

CErrorChain* CUpdateTimer::attrFps(CAttrValue& value)
{
	// A rate of 0, none or no number at all ticks once in 1000 s; above 1000 every 1 ms.
	double rate = value.getDouble();
	// Negated so that NaN takes the minimum as well. A rate of 60 gives 1000 / 60 = 16.67, thus 17
	// ms.
	if (!(rate >= kMinTimerRate))
		rate = kMinTimerRate;
	rate = std::min(rate, kMaxTimerRate);
	return ZEM_PASS_UP_OBJ(setPeriod(roundMilliseconds(1000.0 / rate)), getFullName());
}

CErrorChain* CUpdateTimer::attrInterval(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setPeriod(roundMilliseconds(value.getDouble() * 1000.0)), getFullName());
}

CWindowSharedData* CUpdateTimer::findSharedData()
{
	if (m_sharedData.getOwner() == nullptr)
	{
		m_sharedData.bind(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
		m_sharedData.setRequired(true);
	}
	return m_sharedData.getChecked();
}

CErrorChain* CUpdateTimer::setPeriod(std::int32_t periodMs)
{
	// A period below 2 ms ticks every millisecond.
	if (periodMs < 2)
		periodMs = 1;
	if (periodMs == m_periodMs)
		return nullptr;
	CWindowSharedData* shared = findSharedData();
	// The timer leaves while getPeriodMs still returns the old period and joins once it returns
	// the new one, as groups go by period.
	if (shared != nullptr && m_periodMs != kNoPeriod)
		shared->removeUpdateTimer(this);
	m_periodMs = periodMs;
	if (shared == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(shared->addUpdateTimer(this), getFullName());
}

CErrorChain* CUpdateTimer::tick()
{
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("tick"), false), getFullName());
}

} // namespace zem
