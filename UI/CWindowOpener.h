#pragma once

#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"

namespace zem {

// A window or popup a view asked for, waiting to be created.
struct CWindowOpenRequest
{
	CString ownerPath;    // the asking view, resolved from the opener
	CString templateName; // run-time template or tag of the window object
	CString name;         // name of the object to create
	CAttrMap params;      // attributes of the new object
	bool showErrors = false;
	CString waitForPath;  // while this object exists the request waits (empty: none)
	double queuedAt = 0.0;
	double waitTimeout = 0.0;
};

// Opens the windows and popups that views ask for: queues the requests, holds one back while
// an object it waits for still exists (up to "wait-timeout" seconds), creates the window object
// from its template under the asking view and tells the view and, for popups, its window
// renderer. Waiting requests are looked at again by a main-loop timer. Main thread.
class CWindowOpener : public CObject
{
public:
	~CWindowOpener() override;

	// Queues a request; one for the same owner and template replaces the queued one and
	// restarts its wait. The queue is processed at once.
	[[nodiscard]] virtual CErrorChain* queueOpen(const CString& ownerPath, const CString& templateName,
		const CString& name, CAttrMap& params, bool showErrors, const CString& waitForPath);
	// Handler of "update-timer": opens or drops the queued requests that can be.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer();

	int getQueuedCount() const { return m_queue.count(); }
	const CWindowOpenRequest* getQueued(int index) const { return m_queue[index]; }
	CObject* getPollTimer() const { return m_pollTimer; }

protected:
	// Seconds of a monotonic clock.
	virtual double now() const;

private:
	// Ends the request (true) or keeps it for another pass (false); an error stops the pass.
	[[nodiscard]] CErrorChain* openRequest(CWindowOpenRequest& request);
	[[nodiscard]] CErrorChain* adjustPollTimer();

	CPtrList<CWindowOpenRequest> m_queue;
	CObject* m_pollTimer = nullptr;
};

} // namespace zem
