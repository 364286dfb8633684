#include "Core/CTimerQueued.h"

#include "Core/CObjectEventBridge.h"
#include "Platform/CMainTimers.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("Core/CTimerQueued");

namespace zem {

namespace {

constexpr double kMinPeriod = 0.001;
constexpr double kMaxFps = 1000.0;
constexpr double kSlowestPeriod = 1000.0;
// Far beyond any use, and still well inside the 64-bit nanosecond range.
constexpr double kLongestPeriod = 1e9;
constexpr double kEpsilon = 2.2204461e-16;

const char kTickEvent[] = "tick";

bool samePeriod(double current, double next)
{
	return std::fabs(next - current) <= (std::fabs(current) + std::fabs(next)) * kEpsilon;
}

std::int64_t toNanoseconds(double seconds)
{
	const double clamped = std::min(seconds, kLongestPeriod);
	return std::max<std::int64_t>(1, std::llround(clamped * 1e9));
}

} // namespace

CTimerQueued::~CTimerQueued()
{
	removeTimer();
}

double CTimerQueued::periodForFps(double fps)
{
	// A value that is not a number counts as no rate.
	if (!(fps >= kMinPeriod))
		return kSlowestPeriod;
	return 1.0 / std::min(fps, kMaxFps);
}

double CTimerQueued::periodForInterval(double seconds)
{
	if (!(seconds >= kMinPeriod))
		return kMinPeriod;
	return seconds;
}

CErrorChain* CTimerQueued::setFps(CAttrValue& value)
{
	return changePeriod(periodForFps(value.getDouble()));
}

CErrorChain* CTimerQueued::setInterval(CAttrValue& value)
{
	return changePeriod(periodForInterval(value.getDouble()));
}

CErrorChain* CTimerQueued::setHighPrecision(CAttrValue&)
{
	return nullptr;
}

CErrorChain* CTimerQueued::changePeriod(double period)
{
	if (samePeriod(m_period, period))
		return nullptr;
	m_period = period;
	return ZEM_PASS_UP_OBJ(initTimer(), getFullName());
}

CErrorChain* CTimerQueued::initTimer()
{
	removeTimer();
	if (m_period <= 0.0)
		return nullptr;
	if (CErrorChain* error = CMainTimers::install(&CTimerQueued::onTimer, this, toNanoseconds(m_period), m_timerHandle))
		return ZEM_ERROR_OBJ(error, getFullName(), "@zemstr_CTimerQueued_initTimer_createTimer Timer creation error %1.",
			CString::fromInt(-1));
	m_installed = true;
	return nullptr;
}

void CTimerQueued::removeTimer()
{
	if (!m_installed)
		return;
	CMainTimers::remove(m_timerHandle);
	m_installed = false;
	m_timerHandle = 0;
}

void CTimerQueued::stopTimer()
{
	removeTimer();
}

CErrorChain* CTimerQueued::deinit()
{
	removeTimer();
	// A tick raised before now may still wait in the bridge for its listeners.
	if (CObject* bridgeObject = findEventBridge(); bridgeObject != nullptr && bridgeObject->getEventBridge() != nullptr)
		bridgeObject->getEventBridge()->dropPosted(getFullName(), CString(kTickEvent));
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

CErrorChain* CTimerQueued::onTimer(void* context, std::uint64_t)
{
	// Listeners run later, from the bridge: nothing they do can release this object while
	// it raises the event.
	CTimerQueued* timer = static_cast<CTimerQueued*>(context);
	return ZEM_PASS_UP(timer->raiseEvent(CString(kTickEvent), true));
}

} // namespace zem
