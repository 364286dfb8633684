#pragma once

#include "Core/CArray.h"
#include "Core/CUnfairLock.h"

#include <pthread.h>

namespace zem {

class CErrorChain;
class CPersistentThread;
class CWorkerThread;

// Runs jobs in parallel on threads that outlive the pool: a released pool parks its threads on a
// process-wide list for the next pool. Use: addThread per job, startJob on each thread, do a
// share of the work on the calling thread, waitAll(true), destroy the pool.
class CWorkerThreadPool
{
public:
	CWorkerThreadPool();
	~CWorkerThreadPool();
	CWorkerThreadPool(const CWorkerThreadPool&) = delete;
	CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

	// Attaches the job to a parked thread, or to a new one. The pool owns the job from here on,
	// also when this fails (the job is then deleted).
	[[nodiscard]] CErrorChain* addThread(CWorkerThread* job);
	// Waits until no job runs. With returnFirstError, returns the first error of an ended job
	// (in the order the jobs were added) at once, even while other jobs still run; otherwise
	// every job error is logged and freed.
	[[nodiscard]] CErrorChain* waitAll(bool returnFirstError);
	// Waits for every job, deletes the jobs and parks the threads.
	void releaseThreads();

	int threadCount() const { return m_threads.count(); }
	CPersistentThread* thread(int index) const { return m_threads[index]; }

	// Stops and joins every parked thread: the module's code must not run on any thread once
	// it is unloaded. Call after every pool is destroyed; later pools start new threads.
	static void shutdown();
	static int parkedThreadCount();

private:
	friend class CPersistentThread;

	// On the pool thread when its job has ended.
	void jobFinished(CPersistentThread& thread, CErrorChain* error);
	static CPersistentThread* takeParkedThread();
	static void parkThread(CPersistentThread* thread);

	CUnfairLock m_lock;
	CArray<CPersistentThread*> m_threads;
	pthread_mutex_t m_mutex;
	pthread_cond_t m_condition;
	bool m_signalled = false;
	bool m_waiter = false;
};

} // namespace zem
