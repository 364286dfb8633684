#pragma once

#include "Core/CPersistentThreadBase.h"

namespace zem {

class CWorkerThread;
class CWorkerThreadPool;

// A thread of the worker pool. It outlives its pool: released pools park their threads on a
// process-wide list, and the next pool takes them again.
class CPersistentThread : public CPersistentThreadBase
{
public:
	CPersistentThread();
	// Deletes the threads linked behind this one first, then stops and joins, then deletes the job.
	~CPersistentThread() override;

	// Marks the thread busy and wakes it to run its job once. Any thread; a start while the
	// job runs makes it run again afterwards.
	void startJob() override;

	CWorkerThread* job() const { return m_job; }

protected:
	[[nodiscard]] CErrorChain* run() override;

private:
	friend class CWorkerThreadPool;

	CPersistentThread* m_next = nullptr;
	CWorkerThreadPool* m_pool = nullptr;
	CWorkerThread* m_job = nullptr;
	// Both under the pool's lock. Busy from a start until the last requested run has ended;
	// requested from a start until the thread begins the run that serves it.
	bool m_busy = false;
	bool m_requested = false;
};

} // namespace zem
