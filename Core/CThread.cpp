/*
 * Runs a virtual body on a joinable POSIX thread and steers it through a mutex, a condition and
 * two flags. runThread resets the flags and starts threadMain, which calls run(); the body sleeps
 * in waitSignal until signal or stop wakes it, and stop then joins it. After a successful start,
 * stop has to run before the object can be started again. Thread names live apart from the
 * objects, in one process-wide map behind its own spin lock.
 */
#include "Core/CThread.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CSystem.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLockGuard.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sched.h>

ZEM_ERROR_SOURCE("Core/CThread");

namespace zem {

namespace {

// Never destroyed: threads stopped late in unload still remove their names. Every running
// thread is joined before unload ends, so the map is empty by then and nothing leaks.
union CThreadNameRegistry
{
	struct
	{
		CUnfairLock lock;
		CTreeMap<std::uint64_t, CString> names;
	} table;

	// Being constexpr, this lets constinit set the table up at compile time, so names can be
	// registered even while other statics are being constructed.
	constexpr CThreadNameRegistry() : table() {}
	~CThreadNameRegistry() {}
};

constinit CThreadNameRegistry threadNames;

std::uint64_t keyOf(pthread_t handle)
{
	return static_cast<std::uint64_t>(handle);
}

std::atomic<bool> realTimeRefusalLogged{false};
std::atomic<bool> realTimeRefused{false};

void noteRealTimeRefused()
{
	realTimeRefused.store(true, std::memory_order_relaxed);
	// exchange returns the old value, so a single caller logs even when two threads get here at
	// once.
	if (!realTimeRefusalLogged.exchange(true, std::memory_order_relaxed))
		writeLog("Real-time thread scheduling is not permitted here; threads run with normal priority.");
}

bool setRealTimeAttributes(pthread_attr_t& attributes)
{
	sched_param parameter{};
	parameter.sched_priority = sched_get_priority_max(SCHED_RR);
	// Without explicit scheduling the new thread would inherit its creator's policy, and the
	// policy and priority set here would be ignored.
	return pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED) == 0
		&& pthread_attr_setschedpolicy(&attributes, SCHED_RR) == 0
		&& pthread_attr_setschedparam(&attributes, &parameter) == 0
		&& pthread_attr_setscope(&attributes, PTHREAD_SCOPE_SYSTEM) == 0;
}

} // namespace

void setThreadName(pthread_t handle, const CString& name)
{
	CUnfairLockGuard guard(threadNames.table.lock);
	threadNames.table.names[keyOf(handle)] = name;
}

void removeThreadName(pthread_t handle)
{
	CUnfairLockGuard guard(threadNames.table.lock);
	threadNames.table.names.erase(keyOf(handle));
}

CString getThreadName(pthread_t handle)
{
	CUnfairLockGuard guard(threadNames.table.lock);
	const CString* name = threadNames.table.names.findValue(keyOf(handle));
	return name != nullptr ? *name : emptyString;
}

CThread::CThread()
{
	pthread_mutex_init(&m_mutex, nullptr);
	pthread_cond_init(&m_condition, nullptr);
}

CThread::CThread(const CString& name) : CThread()
{
	m_name = name;
}

CThread::~CThread()
{
	// The join comes first because the body may still be using the mutex and condition destroyed
	// below.
	stop();
	pthread_cond_destroy(&m_condition);
	pthread_mutex_destroy(&m_mutex);
}

bool CThread::realTimeWasRefused()
{
	return realTimeRefused.load(std::memory_order_relaxed);
}

CErrorChain* CThread::runThread(bool realTime)
{
	if (m_running)
		return ZEM_ERROR(nullptr, "@zemstr_CThread_runThread_AlreadyRunning Thread is already running.");
	m_running = true;
	// Cleared before the thread exists, so a stop or signal left from an earlier run cannot reach
	// the new body.
	m_stopRequested = false;
	m_signalled = false;
	if (CErrorChain* error = createThread(realTime))
	{
		m_running = false;
		return error;
	}
	if (!m_name.isEmpty())
		setThreadName(m_handle, m_name);
	return nullptr;
}

CErrorChain* CThread::createThread(bool realTime)
{
	if (pthread_attr_init(&m_attributes) != 0)
		return ZEM_ERROR(nullptr, "@zemstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
	pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_JOINABLE);
	const bool explicitRealTime = realTime && setRealTimeAttributes(m_attributes);
	int status = pthread_create(&m_handle, &m_attributes, &CThread::threadMain, this);
	if (status != 0 && explicitRealTime)
	{
		// Without an rtprio allowance the kernel refuses round-robin scheduling (EPERM).
		pthread_attr_setinheritsched(&m_attributes, PTHREAD_INHERIT_SCHED);
		// With inheritance on, the round-robin settings still in the attributes are ignored and
		// the thread takes its creator's scheduling.
		status = pthread_create(&m_handle, &m_attributes, &CThread::threadMain, this);
		if (status == 0)
			noteRealTimeRefused();
	}
	if (status != 0)
	{
		pthread_attr_destroy(&m_attributes);
		return ZEM_ERROR(nullptr, "@zemstr_CThread_runThread_createThreadError Error creating thread.");
	}
	return nullptr;
}

void* CThread::threadMain(void* argument)
{
	CThread* thread = static_cast<CThread*>(argument);
	CErrorChain* error = thread->run();
	if (error != nullptr)
		CSystem::showErrorMessage(&error);
	return nullptr;
}

void CThread::signal()
{
	pthread_mutex_lock(&m_mutex);
	m_signalled = true;
	pthread_cond_signal(&m_condition);
	pthread_mutex_unlock(&m_mutex);
}

bool CThread::waitSignal()
{
	pthread_mutex_lock(&m_mutex);
	// A stop stays visible: a body that waits again after being told to stop does not hang.
	while (!m_signalled && !m_stopRequested)
		pthread_cond_wait(&m_condition, &m_mutex);
	// Uses up the signal, while a stop request stays set and makes later waits return false at
	// once.
	m_signalled = false;
	const bool goOn = !m_stopRequested;
	pthread_mutex_unlock(&m_mutex);
	return goOn;
}

void CThread::stop()
{
	if (!m_running)
		return;
	pthread_mutex_lock(&m_mutex);
	// Set under the mutex so the change cannot fall between the body's check of the flags and its
	// sleep, where the wake-up would be lost.
	m_stopRequested = true;
	m_signalled = true;
	pthread_cond_signal(&m_condition);
	pthread_mutex_unlock(&m_mutex);
	pthread_join(m_handle, nullptr);
	pthread_attr_destroy(&m_attributes);
	if (!m_name.isEmpty())
		removeThreadName(m_handle);
	// A body that returns by itself leaves this true until stop has joined the thread.
	m_running = false;
}

} // namespace zem
