#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CWindowCloser : public CObject
{
public:
	// The id the next queued close request gets; ids start at 1.
	std::int32_t getNextQueueId() const { return m_nextQueueId; }

	[[nodiscard]] virtual CErrorChain* onConfirmCloseWindow(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDenyCloseWindow(CAttrMap& /*params*/) { return nullptr; }

private:
	std::int32_t m_nextQueueId = 1;
};

} // namespace zem
