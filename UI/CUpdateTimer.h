#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CUpdateTimer : public CObject
{
public:
	static constexpr std::int32_t kNoPeriod = -1;

	// Whole milliseconds; kNoPeriod until "fps" or "interval" gives one.
	std::int32_t getPeriodMs() const { return m_periodMs; }

	// Both set the one period; the later of the two wins. The rate is taken within 0.001 to
	// 1000 per second and the period is 1000 / rate rounded half away from zero.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	// In seconds, rounded to whole milliseconds.
	[[nodiscard]] virtual CErrorChain* attrInterval(CAttrValue& value);
	// Periods below 2 ms become 1 ms.
	void setPeriod(std::int32_t periodMs);

private:
	std::int32_t m_periodMs = kNoPeriod;
};

} // namespace zem
