#include "Audio/CAudioWrapperTaskThread.h"

#include "Audio/CAudioWrapper.h"

#include <chrono>

namespace zem {

namespace {

// The started task threads, for the module's end. Constant-initialised and never destroyed, so
// that engines going at any point of static shutdown still find them.
constinit std::mutex startedMutex;
constinit CAudioWrapperTaskThread* firstStarted = nullptr;
// The module has halted the task threads: threads started meanwhile wait for its resumption.
constinit bool halted = false;

} // namespace

void CAudioWrapperTaskThread::start()
{
	std::lock_guard started(startedMutex);
	if (m_isStarted)
		return;
	link();
	if (!halted)
		startThread();
}

void CAudioWrapperTaskThread::stop()
{
	{
		std::lock_guard started(startedMutex);
		if (!m_isStarted)
			return;
		unlink();
	}
	joinThread();
}

void CAudioWrapperTaskThread::haltAll()
{
	std::lock_guard started(startedMutex);
	halted = true;
	for (CAudioWrapperTaskThread* thread = firstStarted; thread != nullptr; thread = thread->m_nextStarted)
		thread->joinThread();
}

void CAudioWrapperTaskThread::resumeAll()
{
	std::lock_guard started(startedMutex);
	halted = false;
	for (CAudioWrapperTaskThread* thread = firstStarted; thread != nullptr; thread = thread->m_nextStarted)
		thread->startThread();
}

void CAudioWrapperTaskThread::startThread()
{
	if (m_thread.joinable())
		return;
	{
		std::lock_guard guard(m_mutex);
		m_isStopping = false;
	}
	m_thread = std::thread([this] { run(); });
}

void CAudioWrapperTaskThread::joinThread()
{
	if (!m_thread.joinable())
		return;
	{
		std::lock_guard guard(m_mutex);
		m_isStopping = true;
	}
	m_wake.notify_all();
	m_thread.join();
}

// `startedMutex` held.
void CAudioWrapperTaskThread::link()
{
	m_isStarted = true;
	m_nextStarted = firstStarted;
	firstStarted = this;
}

void CAudioWrapperTaskThread::unlink()
{
	for (CAudioWrapperTaskThread** at = &firstStarted; *at != nullptr; at = &(*at)->m_nextStarted)
		if (*at == this)
		{
			*at = m_nextStarted;
			break;
		}
	m_nextStarted = nullptr;
	m_isStarted = false;
}

// Task thread.
void CAudioWrapperTaskThread::run()
{
	std::unique_lock lock(m_mutex);
	while (!m_isStopping)
	{
		m_wake.wait_for(lock, std::chrono::nanoseconds(kPeriodNs), [this] { return m_isStopping; });
		if (m_isStopping)
			break;
		lock.unlock();
		m_engine.runDetachedTasks();
		lock.lock();
	}
}

} // namespace zem
