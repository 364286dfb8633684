#include "Core/CPersistentThread.h"

#include "Core/CUnfairLockGuard.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CPersistentThread::CPersistentThread() : CPersistentThreadBase(CString("worker-thread"))
{
}

CPersistentThread::~CPersistentThread()
{
	// Iteratively, so that a long parked list does not recurse.
	CPersistentThread* rest = m_next;
	m_next = nullptr;
	while (rest != nullptr)
	{
		CPersistentThread* following = rest->m_next;
		rest->m_next = nullptr;
		zemDelete(rest);
		rest = following;
	}
	// Joined before its job goes, in case the job still runs.
	stop();
	zemDelete(m_job);
	m_job = nullptr;
}

void CPersistentThread::startJob()
{
	if (m_pool == nullptr)
		return;
	bool wake = false;
	{
		CUnfairLockGuard guard(m_pool->m_lock);
		m_busy = true;
		// One wake per request: a start while one is pending is served by that run; a start
		// while the job runs makes it run once more, and the thread stays busy until then.
		wake = !m_requested;
		m_requested = true;
	}
	if (wake)
		signal();
}

CErrorChain* CPersistentThread::run()
{
	while (waitSignal())
	{
		CWorkerThreadPool* pool = m_pool;
		if (pool == nullptr)
			continue;
		{
			CUnfairLockGuard guard(pool->m_lock);
			m_requested = false;
		}
		CErrorChain* error = m_job != nullptr ? m_job->run() : nullptr;
		pool->jobFinished(*this, error);
	}
	return nullptr;
}

} // namespace zem
