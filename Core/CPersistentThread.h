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

	// Marks the thread busy and wakes it to run its job once.
	void startJob() override;

	CWorkerThread* job() const { return m_job; }

protected:
	[[nodiscard]] CErrorChain* run() override;

private:
	friend class CWorkerThreadPool;

	CPersistentThread* m_next = nullptr;
	CWorkerThreadPool* m_pool = nullptr;
	CWorkerThread* m_job = nullptr;
	bool m_busy = false;
};

} // namespace zem
