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

	// Both set the one period; the later of the two wins. A rate of zero or less gives none.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	// In seconds; a negative interval gives none.
	[[nodiscard]] virtual CErrorChain* attrInterval(CAttrValue& value);

private:
	std::int32_t m_periodMs = kNoPeriod;
};

} // namespace zem
