#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zem {

// A thread shared by its users that serves work other threads post without waking it (the audio
// thread may not): it runs `round` every `poll`, at once again while a round finds work, from
// the first user's start to the last user's stop. After its last round it runs `finish`. Waiters
// wait for a condition that a round brings about; it is checked whenever a round found work and
// when the thread ends. The mutex is never taken by the rounds' posters.
class CPollingWorker
{
public:
	// round: the worker thread, whether it found work. finish: the worker thread, after the
	// last round.
	CPollingWorker(std::chrono::milliseconds poll, std::function<bool()> round, std::function<void()> finish = {});
	CPollingWorker(const CPollingWorker&) = delete;
	CPollingWorker& operator=(const CPollingWorker&) = delete;

	// Not the worker: the first start runs the thread, the last stop ends and joins it and says
	// so (a stop without a start does nothing).
	void start();
	bool stop();
	// Any thread: between a start that ran the thread and the stop that ends it.
	bool isRunning() const { return m_running.load(std::memory_order_acquire); }
	// Not the worker: waits until `done` holds, at most `seconds`; whether it holds.
	bool waitUntil(double seconds, const std::function<bool()>& done);

private:
	void loop();

	const std::chrono::milliseconds m_poll;
	const std::function<bool()> m_round;
	const std::function<void()> m_finish;
	// Guards the users, the thread and the stop (main thread) and the waiters' signal.
	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::condition_variable m_served;
	std::int32_t m_users = 0;
	bool m_stopping = false;
	std::thread m_thread;
	std::atomic<bool> m_running{false};
};

} // namespace zem
