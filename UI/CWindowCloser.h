#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

// One close request: the windows asked and their answers, and who closes once all agree.
struct CCloseQueue
{
	CStringList windows;             // full names of the root views asked, in the order added
	CArray<std::uint8_t> answered;   // one per window
	CArray<std::uint8_t> confirmed;  // one per window
	CString requester;               // receives "perform-close-window"
};

// Asks the views of closing windows for permission ("pre-close-window"), collects their answers
// ("confirm-close-window", "deny-close-window", at once or posted later) and then tells the
// requester to close. Main thread.
class CWindowCloser : public CObject
{
public:
	~CWindowCloser() override = default;

	// The id the next queue gets; ids start at 1 and are never reused.
	std::int32_t getNextQueueId() const { return m_nextQueueId; }
	bool hasQueue(std::int32_t queueId) const { return m_queues.contains(queueId); }

	// A new queue for the requester (a full name); returns its id.
	virtual std::int32_t createQueue(const CString& requester);
	// Appends a window (a root view's full name) to be asked; an unknown id gets an empty queue.
	virtual void addWindow(std::int32_t queueId, const CString& windowPath);
	// Asks every window of the queue in order and completes it when all have agreed. A window
	// that fails to take the question cancels the close silently.
	[[nodiscard]] virtual CErrorChain* startQueue(std::int32_t queueId);

	// Handlers of "confirm-close-window" and "deny-close-window" ("queue-id", "window"). Main thread.
	[[nodiscard]] virtual CErrorChain* onConfirmCloseWindow(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onDenyCloseWindow(CAttrMap& params);

protected:
	std::int32_t m_nextQueueId = 1;

private:
	// False when the queue or the window is unknown.
	bool markAnswer(std::int32_t queueId, const CString& windowPath, bool confirmed);
	[[nodiscard]] CErrorChain* checkQueue(std::int32_t queueId);

	CTreeMap<std::int32_t, CCloseQueue> m_queues;
};

} // namespace zem
