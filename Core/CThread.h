#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

#include <pthread.h>

namespace zem {

class CErrorChain;

// One POSIX thread with a one-slot event: the body sleeps in waitSignal until another thread
// calls signal, and is stopped and joined from outside. Derived classes supply run().
class CThread : public CCheckedObject
{
public:
	CThread();
	explicit CThread(const CString& name);
	~CThread() override;
	CThread(const CThread&) = delete;
	CThread& operator=(const CThread&) = delete;

	// Starts the body. Real-time asks for round-robin scheduling at the highest priority; where
	// the system refuses it (no real-time allowance), the thread runs with normal priority and
	// the refusal is logged once per process.
	[[nodiscard]] CErrorChain* runThread(bool realTime);
	// Sets stop requested, wakes the body and joins it. Nothing when not running.
	void stop();

	// Any thread. A signal given while nobody waits is kept for the next wait; several count as one.
	void signal();
	// Only on the thread itself: sleeps until signalled. False once a stop has been requested.
	bool waitSignal();

	bool isRunning() const { return m_running; }
	const CString& name() const { return m_name; }

	// Whether the last real-time start fell back to normal priority (for diagnostics).
	static bool realTimeWasRefused();

protected:
	// The body; an error it returns is reported on the thread itself.
	[[nodiscard]] virtual CErrorChain* run() = 0;

private:
	static void* threadMain(void* argument);
	[[nodiscard]] CErrorChain* createThread(bool realTime);

	pthread_t m_handle{};
	pthread_mutex_t m_mutex;
	pthread_cond_t m_condition;
	bool m_signalled = false;
	pthread_attr_t m_attributes;
	bool m_running = false;
	bool m_stopRequested = false;
	CString m_name;
};

// Process-wide registry from thread handle to name; named CThreads enter themselves while they run.
void setThreadName(pthread_t handle, const CString& name);
void removeThreadName(pthread_t handle);
// The empty string for a handle that is not registered.
CString getThreadName(pthread_t handle);

} // namespace zem
