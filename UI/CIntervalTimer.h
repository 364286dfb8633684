#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

// A slow "tick" that rides on its window's frames ("ui:interval-timer"): at each "render" of
// the nearest view's window renderer it ticks when "interval" seconds have passed since its
// last tick (or its creation). Main thread.
class CIntervalTimer : public CObject
{
public:
	CIntervalTimer();

	// Listens to "render" of the nearest parent view's window renderer; logs when that view
	// has none. Without a parent view it never ticks.
	[[nodiscard]] CErrorChain* initChilds() override;

	// Nanoseconds of the timer's clock.
	std::int64_t getLastTickNs() const { return m_lastTickNs; }
	double getInterval() const { return m_interval; }

	[[nodiscard]] virtual CErrorChain* attrInterval(CAttrValue& value)
	{
		m_interval = value.getDouble();
		return nullptr;
	}
	// "update-timer", at every frame.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer();

	// The clock the timer counts in: the main loop's clock while a main loop is installed (so
	// that tests move it by hand), else the raw monotonic clock.
	static std::int64_t nowNs();

private:
	// Defined from the start: an element may leave "interval" out.
	double m_interval = 0.0;
	std::int64_t m_lastTickNs = 0;
};

} // namespace zem
