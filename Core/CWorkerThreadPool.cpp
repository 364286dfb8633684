#include "Core/CWorkerThreadPool.h"

#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CWorkerThread.h"
#include "Core/CZemMemAllocator.h"

ZEM_ERROR_SOURCE("Core/CWorkerThreadPool");

namespace zem {

namespace {

// The parked threads of all pools. Built on first use, so that it is torn down before the
// allocator it takes its threads from; its destructor joins whatever is still parked.
struct CParkedThreads
{
	CParkedThreads()
	{
		pthread_mutexattr_t attributes;
		pthread_mutexattr_init(&attributes);
		pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
		pthread_mutex_init(&mutex, &attributes);
		pthread_mutexattr_destroy(&attributes);
	}
	~CParkedThreads()
	{
		// Deleting the head tears down the list behind it.
		zemDelete(takeAll());
		pthread_mutex_destroy(&mutex);
	}
	CParkedThreads(const CParkedThreads&) = delete;
	CParkedThreads& operator=(const CParkedThreads&) = delete;

	CPersistentThread* takeAll();

	pthread_mutex_t mutex;
	CPersistentThread* head = nullptr;
	int count = 0;
};

CParkedThreads& parked()
{
	static CParkedThreads instance;
	return instance;
}

class CParkedLock
{
public:
	CParkedLock() { pthread_mutex_lock(&parked().mutex); }
	~CParkedLock() { pthread_mutex_unlock(&parked().mutex); }
	CParkedLock(const CParkedLock&) = delete;
	CParkedLock& operator=(const CParkedLock&) = delete;
};

CPersistentThread* CParkedThreads::takeAll()
{
	pthread_mutex_lock(&mutex);
	CPersistentThread* all = head;
	head = nullptr;
	count = 0;
	pthread_mutex_unlock(&mutex);
	return all;
}

} // namespace

CWorkerThreadPool::CWorkerThreadPool()
{
	pthread_mutex_init(&m_mutex, nullptr);
	pthread_cond_init(&m_condition, nullptr);
}

CWorkerThreadPool::~CWorkerThreadPool()
{
	releaseThreads();
	pthread_cond_destroy(&m_condition);
	pthread_mutex_destroy(&m_mutex);
}

CPersistentThread* CWorkerThreadPool::takeParkedThread()
{
	CParkedLock lock;
	CPersistentThread* thread = parked().head;
	if (thread != nullptr)
	{
		parked().head = thread->m_next;
		thread->m_next = nullptr;
		--parked().count;
	}
	return thread;
}

void CWorkerThreadPool::parkThread(CPersistentThread* thread)
{
	CParkedLock lock;
	thread->m_next = parked().head;
	parked().head = thread;
	++parked().count;
}

int CWorkerThreadPool::parkedThreadCount()
{
	CParkedLock lock;
	return parked().count;
}

void CWorkerThreadPool::shutdown()
{
	// Joined outside the lock: a thread ending its last job may still need it.
	zemDelete(parked().takeAll());
}

CErrorChain* CWorkerThreadPool::addThread(CWorkerThread* job)
{
	CPersistentThread* thread = takeParkedThread();
	if (thread == nullptr)
	{
		thread = zemNew<CPersistentThread>();
		if (CErrorChain* error = thread->runThread(false))
		{
			zemDelete(thread);
			zemDelete(job);
			return ZEM_PASS_UP(error);
		}
	}
	if (job != nullptr)
		job->m_thread = thread;
	thread->m_pool = this;
	zemDelete(thread->m_job);
	thread->m_job = job;
	m_threads.add(thread);
	return nullptr;
}

void CWorkerThreadPool::jobFinished(CPersistentThread& thread, CErrorChain* error)
{
	CErrorChain* uncollected = nullptr;
	m_lock.lock();
	if (CWorkerThread* job = thread.m_job)
	{
		uncollected = job->m_error;
		job->m_error = error;
	}
	else
		uncollected = error;
	// A start that came while the job ran has woken the thread for one more run.
	thread.m_busy = thread.m_requested;
	if (m_waiter)
	{
		m_waiter = false;
		pthread_mutex_lock(&m_mutex);
		m_signalled = true;
		pthread_cond_signal(&m_condition);
		pthread_mutex_unlock(&m_mutex);
	}
	// The last touch of the pool: once the lock is free, a waiter may destroy it.
	m_lock.unlock();
	CErrorChain::logAndRelease(uncollected);
}

CErrorChain* CWorkerThreadPool::waitAll(bool returnFirstError)
{
	for (;;)
	{
		m_lock.lock();
		bool working = false;
		CErrorChain* error = nullptr;
		for (CPersistentThread* thread : m_threads)
		{
			if (thread->m_busy)
			{
				working = true;
				continue;
			}
			CWorkerThread* job = thread->m_job;
			if (job != nullptr && job->m_error != nullptr)
			{
				error = job->m_error;
				job->m_error = nullptr;
				break;
			}
		}
		if (error != nullptr)
		{
			// Logged outside the lock: the pool threads spin on it.
			m_lock.unlock();
			if (returnFirstError)
				return ZEM_PASS_UP(error);
			CErrorChain::logAndRelease(error);
			continue;
		}
		if (!working)
		{
			m_waiter = false;
			m_lock.unlock();
			return nullptr;
		}
		m_waiter = true;
		m_lock.unlock();

		pthread_mutex_lock(&m_mutex);
		while (!m_signalled)
			pthread_cond_wait(&m_condition, &m_mutex);
		m_signalled = false;
		pthread_mutex_unlock(&m_mutex);
	}
}

void CWorkerThreadPool::releaseThreads()
{
	CErrorChain::logAndRelease(waitAll(false));
	for (CPersistentThread* thread : m_threads)
	{
		if (CWorkerThread* job = thread->m_job)
		{
			job->m_thread = nullptr;
			thread->m_job = nullptr;
			zemDelete(job);
		}
		thread->m_pool = nullptr;
		parkThread(thread);
	}
	m_threads.clear();
}

} // namespace zem
