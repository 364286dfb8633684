/*
 * Keeps the creation time set by the constructor and offers two virtual hooks that report success
 * and do nothing unless overridden.
 */
#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CVizExchange : public CObject
{
public:
	CVizExchange();

	// Raw monotonic clock, nanoseconds.
	std::int64_t getCreationTimeNs() const { return m_creationTimeNs; }

	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onOnTimer() { return nullptr; }

private:
	std::int64_t m_creationTimeNs = 0;
};

} // namespace zem
