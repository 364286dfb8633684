/*
 * Keeps one process-wide table of timers and lends them to whichever scheduler is attached. A
 * timer's handle stays the same from one scheduler to the next, while each installation gets a
 * fresh route number that travels through the scheduler as the callback context. A tick enters at
 * onSchedulerTick and goes from route to handle to callback; a route no longer listed ends it
 * there. Calls into the scheduler are made with the table's lock held, the timer's own callback
 * without it.
 */
#include "Platform/CMainTimers.h"

#include "Core/CErrorChain.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"
#include "Core/CUnfairLockGuard.h"

#include <cstdint>

ZEM_ERROR_SOURCE("Platform/CMainTimers");

namespace zem {

namespace {

struct CMainTimer
{
	CTimerCallback callback = nullptr;
	void* context = nullptr;
	std::int64_t periodNs = 0;
	// The id the attached scheduler gave it; 0 while it waits.
	std::uint64_t schedulerId = 0;
	// What the scheduler hands back with each tick: a number drawn anew for each
	// installation, so that ticks of an earlier one never match.
	std::uint64_t route = 0;
};

struct CMainTimerTable
{
	CUnfairLock lock;
	CTimerScheduler* scheduler = nullptr;
	// Handles and routes draw from this one counter. With a scheduler attached, the first timer
	// gets handle 1 and route 2, and a change of scheduler gives it route 3. Counting up before
	// use means 0 is never issued and can stand for "none".
	std::uint64_t lastNumber = 0;
	CTreeMap<std::uint64_t, CMainTimer> timers;
	// Route to handle, for the timers on the scheduler.
	CTreeMap<std::uint64_t, std::uint64_t> routes;

	// Needs the lock held, a scheduler set and a timer that is waiting; otherwise its old route
	// would stay listed.
	CErrorChain* schedule(std::uint64_t handle, CMainTimer& timer, CTimerCallback tick)
	{
		const std::uint64_t route = ++lastNumber;
		// The pointer only carries the number and is never dereferenced, so a late tick cannot
		// reach freed memory through it.
		void* context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(route));
		if (CErrorChain* error = scheduler->addTimer(tick, context, timer.periodNs, timer.schedulerId))
		{
			timer.schedulerId = 0;
			return error;
		}
		// The lock is still held, so a tick arriving at once on another thread waits until its
		// route is listed.
		timer.route = route;
		routes.findOrInsert(route)->value = handle;
		return nullptr;
	}
	void unschedule(CMainTimer& timer)
	{
		if (timer.route == 0)
			return;
		scheduler->removeTimer(timer.schedulerId);
		routes.erase(timer.route);
		timer.route = 0;
		timer.schedulerId = 0;
	}
};

CMainTimerTable& timerTable()
{
	static CMainTimerTable table;
	return table;
}

} // namespace

CErrorChain* CMainTimers::install(CTimerCallback callback, void* context, std::int64_t periodNs, std::uint64_t& handle)
{
	handle = 0;
	if (callback == nullptr || periodNs <= 0)
		return ZEM_ERROR(nullptr, "@zemstr_CMainTimers_install_BadTimer Timer without procedure or with period %1 ns.",
			CString::fromInt64(periodNs));
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	const std::uint64_t newHandle = ++table.lastNumber;
	CMainTimer timer{callback, context, periodNs, 0, 0};
	if (table.scheduler != nullptr)
	{
		if (CErrorChain* error = table.schedule(newHandle, timer, &onSchedulerTick))
			return ZEM_PASS_UP(error);
	}
	// schedule filled in the local copy, so the id and route are stored along with it. After a
	// refusal this line is not reached and the caller's handle stays 0.
	table.timers.findOrInsert(newHandle)->value = timer;
	handle = newHandle;
	return nullptr;
}

bool CMainTimers::remove(std::uint64_t handle)
{
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	auto* node = table.timers.find(handle);
	if (node == nullptr)
		return false;
	// Must come before the erase, since the id and route live in the node.
	table.unschedule(node->value);
	table.timers.erase(node);
	return true;
}

CErrorChain* CMainTimers::attach(CTimerScheduler* scheduler)
{
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	if (scheduler == table.scheduler)
		return nullptr;
	// Must run before the scheduler is replaced: unschedule calls removeTimer on the one still
	// set.
	for (auto& node : table.timers)
		table.unschedule(node.value);
	table.scheduler = scheduler;
	if (scheduler == nullptr)
		return nullptr;

	CErrorChain* first = nullptr;
	for (auto& node : table.timers)
	{
		CErrorChain* error = table.schedule(node.key, node.value, &onSchedulerTick);
		if (error == nullptr)
			continue;
		if (first == nullptr)
			first = ZEM_PASS_UP(error);
		else
			CErrorChain::logAndRelease(ZEM_PASS_UP(error));
	}
	return first;
}

CTimerScheduler* CMainTimers::attached()
{
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	return table.scheduler;
}

int CMainTimers::count()
{
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	return table.timers.count();
}

int CMainTimers::waitingCount()
{
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	int waiting = 0;
	// A waiting timer adds 1, a scheduled one 0.
	for (const auto& node : table.timers)
		waiting += node.value.route == 0;
	return waiting;
}

CErrorChain* CMainTimers::onSchedulerTick(void* context, std::uint64_t)
{
	const auto route = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
	std::uint64_t handle = 0;
	CTimerCallback callback = nullptr;
	void* callbackContext = nullptr;
	{
		CMainTimerTable& table = timerTable();
		CUnfairLockGuard guard(table.lock);
		const std::uint64_t* routed = table.routes.findValue(route);
		if (routed == nullptr)
			return nullptr;
		handle = *routed;
		const CMainTimer* timer = table.timers.findValue(handle);
		if (timer == nullptr)
			return nullptr;
		// Copied out because the entry may be erased as soon as the lock is released.
		callback = timer->callback;
		callbackContext = timer->context;
	}
	// Unlocked: the callback may install and remove timers, its own included.
	CErrorChain::logAndRelease(callback(callbackContext, handle));
	return nullptr;
}

} // namespace zem
