#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

// Asks the views of closing windows to confirm, then tells the requester to close. Main thread.
class CWindowCloser : public CObject
{
public:
	// The id the next queued close request gets; ids start at 1.
	std::int32_t getNextQueueId() const { return m_nextQueueId; }

	// A new queue for the requester (a window renderer's full name); returns its id.
	virtual std::int32_t createQueue(const CString& /*requester*/) { return m_nextQueueId++; }
	// Appends a window (a root view's full name) to be asked.
	virtual void addWindow(std::int32_t /*queueId*/, const CString& /*windowPath*/) {}
	// Asks every window of the queue. The asking comes with the closer's own work; until then
	// a queue is accepted and nothing closes.
	[[nodiscard]] virtual CErrorChain* startQueue(std::int32_t /*queueId*/) { return nullptr; }

	[[nodiscard]] virtual CErrorChain* onConfirmCloseWindow(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDenyCloseWindow(CAttrMap& /*params*/) { return nullptr; }

protected:
	std::int32_t m_nextQueueId = 1;
};

} // namespace zem
