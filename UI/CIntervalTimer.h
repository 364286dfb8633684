#pragma once

#include "Core/CObject.h"

namespace zem {

class CIntervalTimer : public CObject
{
public:
	CIntervalTimer();

	// Raw monotonic clock, nanoseconds.
	std::int64_t getCreationTimeNs() const { return m_creationTimeNs; }
	double getInterval() const { return m_interval; }

	[[nodiscard]] virtual CErrorChain* attrInterval(CAttrValue& value)
	{
		m_interval = value.getDouble();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }

private:
	// Defined from the start: an element may leave "interval" out.
	double m_interval = 0.0;
	std::int64_t m_creationTimeNs = 0;
};

} // namespace zem
