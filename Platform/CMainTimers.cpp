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
};

struct CMainTimerTable
{
	CUnfairLock lock;
	CTimerScheduler* scheduler = nullptr;
	std::uint64_t lastHandle = 0;
	CTreeMap<std::uint64_t, CMainTimer> timers;
};

CMainTimerTable& timerTable()
{
	static CMainTimerTable table;
	return table;
}

void* handleContext(std::uint64_t handle)
{
	return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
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
	const std::uint64_t newHandle = ++table.lastHandle;
	CMainTimer timer{callback, context, periodNs, 0};
	if (table.scheduler != nullptr)
	{
		if (CErrorChain* error = table.scheduler->addTimer(&onSchedulerTick, handleContext(newHandle), periodNs,
				timer.schedulerId))
			return ZEM_PASS_UP(error);
	}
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
	if (node->value.schedulerId != 0 && table.scheduler != nullptr)
		table.scheduler->removeTimer(node->value.schedulerId);
	table.timers.erase(node);
	return true;
}

CErrorChain* CMainTimers::attach(CTimerScheduler* scheduler)
{
	CMainTimerTable& table = timerTable();
	CUnfairLockGuard guard(table.lock);
	if (scheduler == table.scheduler)
		return nullptr;
	for (auto& node : table.timers)
	{
		if (node.value.schedulerId != 0 && table.scheduler != nullptr)
			table.scheduler->removeTimer(node.value.schedulerId);
		node.value.schedulerId = 0;
	}
	table.scheduler = scheduler;
	if (scheduler == nullptr)
		return nullptr;

	CErrorChain* first = nullptr;
	for (auto& node : table.timers)
	{
		CErrorChain* error = scheduler->addTimer(
			&onSchedulerTick, handleContext(node.key), node.value.periodNs, node.value.schedulerId);
		if (error == nullptr)
			continue;
		node.value.schedulerId = 0;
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
	for (const auto& node : table.timers)
		waiting += node.value.schedulerId == 0;
	return waiting;
}

CErrorChain* CMainTimers::onSchedulerTick(void* context, std::uint64_t schedulerTimerId)
{
	const auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
	CTimerCallback callback = nullptr;
	void* callbackContext = nullptr;
	{
		CMainTimerTable& table = timerTable();
		CUnfairLockGuard guard(table.lock);
		const CMainTimer* timer = table.timers.findValue(handle);
		if (timer == nullptr || timer->schedulerId != schedulerTimerId)
			return nullptr;
		callback = timer->callback;
		callbackContext = timer->context;
	}
	// Unlocked: the callback may install and remove timers, its own included.
	CErrorChain::logAndRelease(callback(callbackContext, handle));
	return nullptr;
}

} // namespace zem
