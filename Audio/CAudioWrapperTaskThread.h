#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zem {

class CAudioWrapper;

// Runs an engine's main-thread work where nothing else does. Inside a host the module's main loop
// runs only while the host's run loop drives it, and hosts hand out a run loop only to an open
// editor: without one, oversampling chains asked for by automation, parked parameter values and
// the routing after a layout change would wait for ever. Every period this thread asks the engine
// to run that work unless the main loop served it lately; the engine serialises the runs of both
// threads. Started by the adapter once the engine is connected, stopped before the engine goes.
// The module's end stops every task thread still running (an instance the host never released)
// before anything they read goes, and its next start runs them again.
class CAudioWrapperTaskThread
{
public:
	static constexpr std::int64_t kPeriodNs = 10'000'000;

	explicit CAudioWrapperTaskThread(CAudioWrapper& engine) : m_engine(engine) {}
	~CAudioWrapperTaskThread() { stop(); }
	CAudioWrapperTaskThread(const CAudioWrapperTaskThread&) = delete;
	CAudioWrapperTaskThread& operator=(const CAudioWrapperTaskThread&) = delete;

	// Main thread.
	void start();
	void stop();
	bool isRunning() const { return m_thread.joinable(); }

	// Main thread: the module ends (its last exit, its unload): every started task thread stops
	// and is joined; resumeAll() runs them again.
	static void haltAll();
	static void resumeAll();

private:
	void run();
	void startThread();
	void joinThread();
	void link();
	void unlink();

	CAudioWrapper& m_engine;
	std::thread m_thread;
	std::mutex m_mutex;
	std::condition_variable m_wake;
	bool m_isStopping = false;
	// Started and not stopped: in the list of task threads (halted ones included).
	bool m_isStarted = false;
	CAudioWrapperTaskThread* m_nextStarted = nullptr;
};

} // namespace zem
