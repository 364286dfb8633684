#include "Audio/CAudioWrapperTaskThread.h"

#include "Audio/CAudioWrapper.h"

#include <chrono>

namespace zem {

void CAudioWrapperTaskThread::start()
{
	if (m_thread.joinable())
		return;
	{
		std::lock_guard guard(m_mutex);
		m_isStopping = false;
	}
	m_thread = std::thread([this] { run(); });
}

void CAudioWrapperTaskThread::stop()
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
