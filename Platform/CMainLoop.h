#pragma once

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CUnfairLock.h"
#include "Platform/CLoopClock.h"
#include "Platform/CTimerScheduler.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace zem {

class CErrorChain;

// What the loop calls: posted work gets the value it was posted with, a timer its id. A returned
// error has no caller to go to; the loop logs and frees it.
using CMainLoopCallback = CTimerCallback;

// The main thread's event loop: work posted from any thread and periodic timers, both run on the
// thread that processes the loop (the main thread). Two descriptors tell when there is something
// to do: the wake-up descriptor (an eventfd, readable when work was posted or the timer set
// changed) and the timer descriptor (a timerfd armed for the next due timer). Inside a host, the
// host's run loop watches both and calls processReady when either is readable; standalone and in
// tests, pump waits on them itself.
class CMainLoop : public CTimerScheduler
{
public:
	// Posted work waiting beyond this is refused: nobody is processing the loop.
	static constexpr int kMaxQueued = 65536;

	explicit CMainLoop(CLoopClock& clock = CLoopClock::system());
	// Work still queued is dropped without running.
	~CMainLoop() override;
	CMainLoop(const CMainLoop&) = delete;
	CMainLoop& operator=(const CMainLoop&) = delete;

	// Creates the descriptors, before other threads see the loop. The loop is usable without
	// them, but then nothing wakes a pump.
	[[nodiscard]] CErrorChain* init();

	// Any thread. Runs callback(context, value) on the loop thread, after everything posted
	// before it (per posting thread, in posting order). Takes no allocation while the queue has
	// room.
	[[nodiscard]] CErrorChain* post(CMainLoopCallback callback, void* context, std::uint64_t value);
	// On the loop thread: queued work for this context will not run (its owner is going away).
	void cancelPosted(const void* context);
	int queuedCount() const;

	// Any thread. The first tick comes one period after the call, then one per period; a tick
	// that is late by more than a period is not repeated. On the loop thread, a removed timer
	// never ticks again, even when removed from inside a callback of the same pass.
	[[nodiscard]] CErrorChain* addTimer(
		CMainLoopCallback callback, void* context, std::int64_t periodNs, std::uint64_t& timerId) override;
	bool removeTimer(std::uint64_t timerId) override;
	// Restarts the timer: the next tick comes one new period from now.
	bool changeTimerPeriod(std::uint64_t timerId, std::int64_t periodNs);
	int timerCount() const;
	// Nanoseconds until the next timer is due (0 when overdue), -1 without timers.
	std::int64_t nextTimeoutNs() const;

	// Loop thread. While pumping, the loop also waits for the descriptor and runs
	// callback(context, fd) when it is readable (inside a host, the host's loop watches it and
	// calls processDescriptor). One watch per descriptor; watching it again replaces the
	// callback. A watch that drains after every pass also runs after each pass of work and
	// each other watch: a connection whose requests made during that work read events into
	// its own queue leaves its descriptor silent.
	void watchDescriptor(int fd, CMainLoopCallback callback, void* context, bool drainsAfterEveryPass = false);
	void unwatchDescriptor(int fd);
	int watchCount() const { return m_watches.count(); }
	int watchedDescriptor(int index) const { return m_watches[index].fd; }
	// The host found the descriptor readable: runs its watch, then the draining watches.
	int processDescriptor(int fd);
	// Told of every watch added or removed (a host run loop registers them); null: nobody.
	class CWatchObserver
	{
	public:
		virtual ~CWatchObserver() = default;
		virtual void onDescriptorWatched(int fd) = 0;
		virtual void onDescriptorUnwatched(int fd) = 0;
	};
	void setWatchObserver(CWatchObserver* observer) { m_watchObserver = observer; }

	int wakeDescriptor() const { return m_wakeFd; }
	int timerDescriptor() const { return m_timerFd; }

	// Runs the work posted so far, then the due timers; makes the calling thread the loop
	// thread. Returns how many callbacks ran.
	int processReady();
	// Waits up to maxWaitNs (negative: no limit) for posted work or the next due timer, then
	// processReady. Returns how many callbacks ran.
	int pump(std::int64_t maxWaitNs);
	// Pumps until quit (from any thread, or from a callback); creates the descriptors first.
	[[nodiscard]] CErrorChain* run();
	void quit();

	// The thread that processes the loop: the constructing thread until another one does.
	bool isLoopThread() const;

	CLoopClock& clock() const { return m_clock; }

	// The loop of the process's main thread, where timers and bridged events go; null until
	// whoever owns it (the application or a test) installs it.
	static CMainLoop* main();
	static void setMain(CMainLoop* loop);

private:
	struct CTask
	{
		CMainLoopCallback callback;
		void* context;
		std::uint64_t value;
	};
	struct CTimer
	{
		std::uint64_t id;
		CMainLoopCallback callback;
		void* context;
		std::int64_t periodNs;
		std::int64_t dueNs;
	};

	struct CWatch
	{
		int fd;
		CMainLoopCallback callback;
		void* context;
		bool drainsAfterEveryPass;
	};

	bool popTask(CTask& task);
	int pollDescriptors(std::int64_t waitNs);
	bool runWatch(const CWatch& watch);
	int runDrainingWatches();
	bool growQueue();
	int runPosted();
	int runDueTimers();
	bool takeDueTimer(std::int64_t now, CTimer& timer);
	int findTimer(std::uint64_t timerId) const;
	std::int64_t earliestDueNs() const;
	void timersChanged();
	void armTimerDescriptor();
	void wake();
	static void drain(int fd);

	CLoopClock& m_clock;
	int m_wakeFd = -1;
	int m_timerFd = -1;
	std::atomic<pthread_t> m_loopThread;
	std::atomic<bool> m_quit{false};

	mutable CUnfairLock m_queueLock;
	CBuffer<CTask> m_queue;
	int m_queueHead = 0;
	int m_queueCount = 0;

	// Loop thread only.
	CArray<CWatch> m_watches;
	CWatchObserver* m_watchObserver = nullptr;

	mutable CUnfairLock m_timerLock;
	CArray<CTimer> m_timers;
	std::uint64_t m_lastTimerId = 0;
	// Loop thread only: the deadline the timer descriptor is armed for (-1: disarmed).
	std::int64_t m_armedDueNs = -1;
};

} // namespace zem
