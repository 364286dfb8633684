#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

// "core:timer": raises the event "tick" on itself at a fixed rate, on the main thread, while
// it is alive and initialised. The rate comes from "fps" (ticks per second, 0.001 to 1000) or
// "interval" (seconds, at least 0.001). Listeners get "tick" through their event bridges.
class CTimerQueued : public CObject
{
public:
	CTimerQueued() = default;
	// A timer still installed (an object deleted without release) is removed first.
	~CTimerQueued() override;
	CTimerQueued(const CTimerQueued&) = delete;
	CTimerQueued& operator=(const CTimerQueued&) = delete;

	// Removes the timer; ticks raised and not yet delivered to the listeners are dropped.
	[[nodiscard]] CErrorChain* deinit() override;

	[[nodiscard]] virtual CErrorChain* setFps(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* setInterval(CAttrValue& value);
	// Accepted for the resources' sake; every timer has the same precision.
	[[nodiscard]] virtual CErrorChain* setHighPrecision(CAttrValue& value);

	[[nodiscard]] CErrorChain* attrFps(CAttrValue& value) { return setFps(value); }
	[[nodiscard]] CErrorChain* attrInterval(CAttrValue& value) { return setInterval(value); }
	[[nodiscard]] CErrorChain* attrIsHighPrecision(CAttrValue& value) { return setHighPrecision(value); }

	void stopTimer();

	// Seconds between ticks; 0 before a rate was set.
	double getPeriod() const { return m_period; }
	bool isInstalled() const { return m_installed; }

	// The period each attribute value gives.
	static double periodForFps(double fps);
	static double periodForInterval(double seconds);

private:
	[[nodiscard]] CErrorChain* changePeriod(double period);
	[[nodiscard]] CErrorChain* initTimer();
	void removeTimer();
	static CErrorChain* onTimer(void* context, std::uint64_t handle);

	double m_period = 0.0;
	bool m_installed = false;
	std::uint64_t m_timerHandle = 0;
};

} // namespace zem
