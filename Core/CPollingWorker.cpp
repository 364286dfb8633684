/*
 * Runs a callback repeatedly on one thread shared by counted users. The first start creates the
 * thread and the last stop ends it; loop polls in between and wakes the callers of waitUntil.
 */
#include "Core/CPollingWorker.h"

#include <utility>

namespace zem {

CPollingWorker::CPollingWorker(std::chrono::milliseconds poll, std::function<bool()> round,
	std::function<void()> finish)
	: m_poll(poll), m_round(std::move(round)), m_finish(std::move(finish))
{
}

void CPollingWorker::start()
{
	std::lock_guard lock(m_mutex);
	if (m_users++ > 0)
		return;
	m_stopping = false;
	m_thread = std::thread([this] { loop(); });
	m_running.store(true, std::memory_order_release);
}

bool CPollingWorker::stop()
{
	std::thread finished;
	{
		std::lock_guard lock(m_mutex);
		if (m_users == 0 || --m_users > 0)
			return false;
		m_stopping = true;
		m_running.store(false, std::memory_order_release);
		// Moved out so that the join happens without the mutex, which loop needs in order to see
		// m_stopping and end.
		finished = std::move(m_thread);
	}
	m_wake.notify_all();
	finished.join();
	return true;
}

bool CPollingWorker::waitUntil(double seconds, const std::function<bool()>& done)
{
	std::unique_lock lock(m_mutex);
	// done runs with the mutex held, so it must not call start, stop or waitUntil.
	return m_served.wait_for(lock, std::chrono::duration<double>(seconds), done);
}

void CPollingWorker::loop()
{
	std::unique_lock lock(m_mutex);
	while (!m_stopping)
	{
		lock.unlock();
		const bool served = m_round();
		lock.lock();
		if (served)
			m_served.notify_all();
		else
			m_wake.wait_for(lock, m_poll);
	}
	lock.unlock();
	if (m_finish)
		m_finish();
	lock.lock();
	m_served.notify_all();
}

} // namespace zem
