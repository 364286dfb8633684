/*
 * Runs posted tasks, periodic timers and descriptor callbacks on one thread. Other threads reach
 * it through the locked queue and timer list, and an eventfd ends its wait. Each pump works out
 * how long it may sleep, polls the descriptors, then lets processReady run the queued tasks, the
 * due timers and the draining watches. The timerfd mirrors the earliest due time, so that a host
 * polling the descriptors itself can also call processReady and processDescriptor without pump.
 */
#include "Platform/CMainLoop.h"

#include "Core/CErrorChain.h"
#include "Core/CUnfairLockGuard.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

ZEM_ERROR_SOURCE("Platform/CMainLoop");

namespace zem {

namespace {

constexpr int kFirstQueueCapacity = 64;
constexpr std::int64_t kNsPerSecond = 1000000000;

// Splits non-negative nanoseconds: 1500000000 becomes 1 s and 500000000 ns.
timespec toTimespec(std::int64_t ns)
{
	timespec result{};
	result.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
	result.tv_nsec = static_cast<long>(ns % kNsPerSecond);
	return result;
}

std::atomic<CMainLoop*> mainLoop{nullptr};

// An error returned by a callback ends here, so it does not stop the loop or the callbacks after
// it.
void runCallback(CMainLoopCallback callback, void* context, std::uint64_t value)
{
	CErrorChain::logAndRelease(callback(context, value));
}

} // namespace

// The creating thread counts as the loop thread until pump or processReady records the one that
// drives the loop.
CMainLoop::CMainLoop(CLoopClock& clock) : m_clock(clock), m_loopThread(pthread_self())
{
}

CMainLoop::~CMainLoop()
{
	if (m_wakeFd >= 0)
		close(m_wakeFd);
	if (m_timerFd >= 0)
		close(m_timerFd);
}

// Descriptors that already exist are kept, so a repeated call, such as the one in run, does no
// harm and one after a failure tries again.
CErrorChain* CMainLoop::init()
{
	if (m_wakeFd < 0)
	{
		m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
		if (m_wakeFd < 0)
			return ZEM_ERROR(nullptr, "@zemstr_CMainLoop_init_WakeDescriptor Cannot create the main loop's wake-up descriptor (error %1).",
				CString::fromInt(errno));
	}
	if (m_timerFd < 0)
	{
		m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
		if (m_timerFd < 0)
			return ZEM_ERROR(nullptr, "@zemstr_CMainLoop_init_TimerDescriptor Cannot create the main loop's timer descriptor (error %1).",
				CString::fromInt(errno));
		// A new descriptor is disarmed, which -1 stands for; timers added before init are armed
		// here.
		m_armedDueNs = -1;
		armTimerDescriptor();
	}
	return nullptr;
}

CMainLoop* CMainLoop::main()
{
	return mainLoop.load(std::memory_order_acquire);
}

void CMainLoop::setMain(CMainLoop* loop)
{
	// The release store pairs with the acquire load in main, so a thread that gets the pointer
	// also sees the loop as it was when set. The loop is not owned.
	mainLoop.store(loop, std::memory_order_release);
}

bool CMainLoop::isLoopThread() const
{
	return pthread_equal(m_loopThread.load(std::memory_order_relaxed), pthread_self()) != 0;
}

void CMainLoop::wake()
{
	// Before init there is nothing to signal; work posted by then stays queued, and pump does not
	// sleep while the queue holds any.
	if (m_wakeFd < 0)
		return;
	const std::uint64_t one = 1;
	// Fails only when the counter is saturated, which leaves the descriptor readable anyway.
	[[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void CMainLoop::drain(int fd)
{
	if (fd < 0)
		return;
	// One read resets the eventfd counter, so many wake-ups collapse into one. The descriptor is
	// non-blocking, so a read with nothing pending returns at once.
	std::uint64_t counter = 0;
	[[maybe_unused]] ssize_t read_ = read(fd, &counter, sizeof counter);
}

// ---- posted work

CErrorChain* CMainLoop::post(CMainLoopCallback callback, void* context, std::uint64_t value)
{
	if (callback == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CMainLoop_post_NoCallback Nothing to run was posted.");
	bool wasEmpty;
	{
		CUnfairLockGuard guard(m_queueLock);
		if (m_queueCount == m_queue.size() && !growQueue())
			return ZEM_ERROR(nullptr, "@zemstr_CMainLoop_post_QueueFull The main loop's queue is full (%1 waiting).",
				CString::fromInt(m_queueCount));
		// The queue is a ring: with 64 slots, head 60 and 10 waiting, the new task goes to slot 6.
		const int tail = (m_queueHead + m_queueCount) % m_queue.size();
		m_queue[tail] = CTask{callback, context, value};
		wasEmpty = m_queueCount++ == 0;
	}
	// One wake-up per batch: while work is queued, the loop is awake or about to be.
	if (wasEmpty)
		wake();
	return nullptr;
}

// Called with the queue lock held and the ring full. Doubling leaves at least as many new slots as
// there are wrapped tasks, so the head can stay where it is.
bool CMainLoop::growQueue()
{
	const int capacity = m_queue.size();
	if (capacity >= kMaxQueued)
		return false;
	const int grown = capacity == 0 ? kFirstQueueCapacity : capacity * 2;
	m_queue.resize(grown);
	// The queue is full; the part that wrapped to the front moves behind the rest.
	for (int i = 0; i < m_queueHead; ++i)
		m_queue[capacity + i] = m_queue[i];
	return true;
}

bool CMainLoop::popTask(CTask& task)
{
	CUnfairLockGuard guard(m_queueLock);
	if (m_queueCount == 0)
		return false;
	task = m_queue[m_queueHead];
	m_queueHead = (m_queueHead + 1) % m_queue.size();
	--m_queueCount;
	return true;
}

// Blanks the callbacks in place, which keeps the ring's order and count intact; runPosted skips
// the blanks. A task already taken from the queue is not affected.
void CMainLoop::cancelPosted(const void* context)
{
	CUnfairLockGuard guard(m_queueLock);
	for (int i = 0; i < m_queueCount; ++i)
	{
		CTask& task = m_queue[(m_queueHead + i) % m_queue.size()];
		if (task.context == context)
			task.callback = nullptr;
	}
}

int CMainLoop::queuedCount() const
{
	CUnfairLockGuard guard(m_queueLock);
	return m_queueCount;
}

int CMainLoop::runPosted()
{
	// Work posted by the callbacks themselves waits for the next pass, so a callback that
	// posts again cannot starve the timers.
	int pending = queuedCount();
	int ran = 0;
	CTask task;
	while (pending-- > 0 && popTask(task))
	{
		if (task.callback == nullptr)
			continue;
		runCallback(task.callback, task.context, task.value);
		++ran;
	}
	// Posting to a queue that is not empty sends no wake-up, so what is left over has to signal
	// for itself.
	if (queuedCount() > 0)
		wake();
	return ran;
}

// ---- timers

int CMainLoop::findTimer(std::uint64_t timerId) const
{
	for (int i = 0; i < m_timers.count(); ++i)
		if (m_timers[i].id == timerId)
			return i;
	return -1;
}

// The first tick comes a full period from now. timerId is 0 when the timer is refused.
CErrorChain* CMainLoop::addTimer(CMainLoopCallback callback, void* context, std::int64_t periodNs, std::uint64_t& timerId)
{
	timerId = 0;
	if (callback == nullptr || periodNs <= 0)
		return ZEM_ERROR(nullptr, "@zemstr_CMainLoop_addTimer_BadTimer Timer without procedure or with period %1 ns.",
			CString::fromInt64(periodNs));
	{
		CUnfairLockGuard guard(m_timerLock);
		timerId = ++m_lastTimerId;
		*m_timers.add() = CTimer{timerId, callback, context, periodNs, m_clock.nowNs() + periodNs};
	}
	timersChanged();
	return nullptr;
}

// Called from another thread, this does not stop a tick whose timer runDueTimers has already
// copied.
bool CMainLoop::removeTimer(std::uint64_t timerId)
{
	{
		CUnfairLockGuard guard(m_timerLock);
		const int index = findTimer(timerId);
		if (index < 0)
			return false;
		m_timers.removeAt(index);
	}
	timersChanged();
	return true;
}

bool CMainLoop::changeTimerPeriod(std::uint64_t timerId, std::int64_t periodNs)
{
	if (periodNs <= 0)
		return false;
	{
		CUnfairLockGuard guard(m_timerLock);
		const int index = findTimer(timerId);
		if (index < 0)
			return false;
		m_timers[index].periodNs = periodNs;
		// The new period starts now; time already waited under the old one is dropped.
		m_timers[index].dueNs = m_clock.nowNs() + periodNs;
	}
	timersChanged();
	return true;
}

int CMainLoop::timerCount() const
{
	CUnfairLockGuard guard(m_timerLock);
	return m_timers.count();
}

std::int64_t CMainLoop::earliestDueNs() const
{
	CUnfairLockGuard guard(m_timerLock);
	std::int64_t earliest = -1;
	for (const CTimer& timer : m_timers)
		if (earliest < 0 || timer.dueNs < earliest)
			earliest = timer.dueNs;
	return earliest;
}

// Gives -1 without timers, meaning no limit, and 0 when one is already overdue.
std::int64_t CMainLoop::nextTimeoutNs() const
{
	const std::int64_t due = earliestDueNs();
	if (due < 0)
		return -1;
	const std::int64_t left = due - m_clock.nowNs();
	return left > 0 ? left : 0;
}

void CMainLoop::timersChanged()
{
	// The loop thread re-arms at once; others make the loop look again.
	if (isLoopThread())
		armTimerDescriptor();
	else
		wake();
}

void CMainLoop::armTimerDescriptor()
{
	if (m_timerFd < 0)
		return;
	const std::int64_t due = earliestDueNs();
	// Spares the system call while the earliest due time is unchanged.
	if (due == m_armedDueNs)
		return;
	m_armedDueNs = due;
	itimerspec setting{};
	if (due >= 0)
	{
		const std::int64_t left = due - m_clock.nowNs();
		// A zero setting would disarm: an overdue timer fires after one nanosecond.
		setting.it_value = toTimespec(left > 0 ? left : 1);
	}
	timerfd_settime(m_timerFd, 0, &setting, nullptr);
}

bool CMainLoop::takeDueTimer(std::int64_t now, CTimer& timer)
{
	CUnfairLockGuard guard(m_timerLock);
	CTimer* earliest = nullptr;
	for (CTimer& candidate : m_timers)
		if (candidate.dueNs <= now && (earliest == nullptr || candidate.dueNs < earliest->dueNs))
			earliest = &candidate;
	if (earliest == nullptr)
		return false;
	timer = *earliest;
	// Keeps ticks on the original grid but skips missed ones. With period 10 and due 100, a pass
	// at 105 sets 110; a pass at 125 finds 110 already past and sets 135.
	earliest->dueNs += earliest->periodNs;
	if (earliest->dueNs <= now)
		earliest->dueNs = now + earliest->periodNs;
	return true;
}

int CMainLoop::runDueTimers()
{
	// Each timer is looked up again before it ticks, and moved past now before its callback
	// runs: callbacks may add, change and remove timers, their own included.
	const std::int64_t now = m_clock.nowNs();
	int ran = 0;
	CTimer timer;
	while (takeDueTimer(now, timer))
	{
		runCallback(timer.callback, timer.context, timer.id);
		++ran;
	}
	return ran;
}

// ---- drivers

int CMainLoop::processReady()
{
	m_loopThread.store(pthread_self(), std::memory_order_relaxed);
	// Drained before the queue is run: a task posted later signals again, whereas draining
	// afterwards could swallow the wake-up of a task not yet run.
	drain(m_wakeFd);
	if (m_timerFd >= 0)
	{
		std::uint64_t expirations = 0;
		if (read(m_timerFd, &expirations, sizeof expirations) > 0)
			m_armedDueNs = -1; // the one-shot setting is spent
	}
	int ran = runPosted();
	ran += runDueTimers();
	armTimerDescriptor();
	// Callbacks may have made a connection read events into its own buffer, where polling the
	// descriptor would no longer show them.
	if (ran > 0)
		ran += runDrainingWatches();
	return ran;
}

// The watch list has no lock, unlike the queue and the timers, so it belongs to the loop thread.
// Watching a descriptor again replaces its entry without telling the observer.
void CMainLoop::watchDescriptor(int fd, CMainLoopCallback callback, void* context, bool drainsAfterEveryPass)
{
	for (CWatch& watch : m_watches)
		if (watch.fd == fd)
		{
			watch = CWatch{fd, callback, context, drainsAfterEveryPass};
			return;
		}
	m_watches.add(CWatch{fd, callback, context, drainsAfterEveryPass});
	if (m_watchObserver != nullptr)
		m_watchObserver->onDescriptorWatched(fd);
}

void CMainLoop::unwatchDescriptor(int fd)
{
	for (int i = 0; i < m_watches.count(); ++i)
		if (m_watches[i].fd == fd)
		{
			m_watches.removeAt(i);
			if (m_watchObserver != nullptr)
				m_watchObserver->onDescriptorUnwatched(fd);
			return;
		}
}

bool CMainLoop::runWatch(const CWatch& watch)
{
	// A callback may have removed the watch (or put another in its place) meanwhile.
	for (const CWatch& current : m_watches)
		if (current.fd == watch.fd && current.callback == watch.callback && current.context == watch.context)
		{
			// Copied because the callback may change m_watches and so invalidate the reference.
			const CWatch copy = current;
			runCallback(copy.callback, copy.context, static_cast<std::uint64_t>(copy.fd));
			return true;
		}
	return false;
}

int CMainLoop::runDrainingWatches()
{
	constexpr int kMaxDraining = 32;
	// Works from a snapshot, since callbacks may add or remove watches; runWatch then skips those
	// that are gone.
	CWatch draining[kMaxDraining];
	int count = 0;
	for (const CWatch& watch : m_watches)
		if (watch.drainsAfterEveryPass && count < kMaxDraining)
			draining[count++] = watch;
	int ran = 0;
	for (int i = 0; i < count; ++i)
		ran += runWatch(draining[i]) ? 1 : 0;
	return ran;
}

int CMainLoop::processDescriptor(int fd)
{
	int ran = 0;
	for (const CWatch& watch : m_watches)
		if (watch.fd == fd)
		{
			const CWatch copy = watch;
			ran += runWatch(copy) ? 1 : 0;
			// The list may have changed during the callback, so the iteration must not go on.
			break;
		}
	return ran + runDrainingWatches();
}

int CMainLoop::pollDescriptors(std::int64_t waitNs)
{
	constexpr int kMaxPolled = 34;
	// The first two slots are there to end the wait; processReady reads them. The remaining 32 are
	// for watches, and ppoll ignores a negative descriptor.
	pollfd descriptors[kMaxPolled] = {{m_wakeFd, POLLIN, 0}, {m_timerFd, POLLIN, 0}};
	CWatch watched[kMaxPolled];
	int count = 2;
	for (const CWatch& watch : m_watches)
		if (count < kMaxPolled)
		{
			watched[count] = watch;
			descriptors[count++] = pollfd{watch.fd, POLLIN, 0};
		}
	const timespec timeout = toTimespec(waitNs);
	// A timeout and a failed or interrupted wait all count as nothing ready; pump still goes on to
	// processReady.
	if (ppoll(descriptors, static_cast<nfds_t>(count), waitNs < 0 ? nullptr : &timeout, nullptr) <= 0)
		return 0;
	int ran = 0;
	for (int i = 2; i < count; ++i)
		if ((descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
			ran += runWatch(watched[i]) ? 1 : 0;
	return ran;
}

// A negative maxWaitNs sets no limit, and 0 does not sleep. With -1 and a timer due in 5 ms, the
// wait is 5 ms. The result counts the callbacks run.
int CMainLoop::pump(std::int64_t maxWaitNs)
{
	m_loopThread.store(pthread_self(), std::memory_order_relaxed);
	std::int64_t waitNs = maxWaitNs;
	const std::int64_t timerWaitNs = nextTimeoutNs();
	if (timerWaitNs >= 0 && (waitNs < 0 || timerWaitNs < waitNs))
		waitNs = timerWaitNs;
	if (queuedCount() > 0)
		waitNs = 0;
	// Connections may hold events read while code outside the loop's callbacks ran (a
	// window opened at start-up): those are taken before waiting on silent descriptors.
	// Not counted: a draining watch runs whether or not anything was waiting.
	runDrainingWatches();
	int ran = 0;
	// Even with no time to wait, watched descriptors are polled, so steady posting cannot starve
	// them.
	if (waitNs != 0 || m_watches.count() > 0)
		ran = pollDescriptors(waitNs);
	return ran + processReady();
}

CErrorChain* CMainLoop::run()
{
	if (CErrorChain* error = init())
		return ZEM_PASS_UP(error);
	// Taking the flag also clears it, so run can be called again later; a quit made before run
	// ends it before the first pass.
	while (!m_quit.exchange(false, std::memory_order_relaxed))
		pump(-1);
	return nullptr;
}

void CMainLoop::quit()
{
	m_quit.store(true, std::memory_order_relaxed);
	// Needed because a loop asleep in ppoll looks at the flag only once its pump returns.
	wake();
}

} // namespace zem
