#pragma once

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace zem {

// A periodic "tick" at a rate in whole milliseconds ("ui:update-timer"). Timers of one period
// share a group of the shared window data, which fires them from one system timer, lowest
// "order-asc" first. Main thread.
class CUpdateTimer : public CObject
{
public:
	static constexpr std::int32_t kNoPeriod = -1;

	// Reads "order-asc".
	[[nodiscard]] CErrorChain* init() override;
	// Leaves its group.
	[[nodiscard]] CErrorChain* deinit() override;

	// Whole milliseconds; kNoPeriod until "fps" or "interval" gives one.
	std::int32_t getPeriodMs() const { return m_periodMs; }
	std::int32_t getOrder() const { return m_order; }

	// Both set the one period; the later of the two wins. The rate is taken within 0.001 to
	// 1000 per second and the period is 1000 / rate rounded half away from zero.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	// In seconds, rounded to whole milliseconds.
	[[nodiscard]] virtual CErrorChain* attrInterval(CAttrValue& value);
	// Periods below 2 ms become 1 ms. Moves the timer to the group of the new period; without
	// shared window data the period is kept and the timer stays out of every group.
	[[nodiscard]] CErrorChain* setPeriod(std::int32_t periodMs);
	// Raises "tick" to the listeners.
	[[nodiscard]] CErrorChain* tick();

private:
	CWindowSharedData* findSharedData();

	std::int32_t m_periodMs = kNoPeriod;
	std::int32_t m_order = 0;
	CTarget<CWindowSharedData*> m_sharedData;
};

} // namespace zem
