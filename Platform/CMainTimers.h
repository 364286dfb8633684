#pragma once

#include "Platform/CTimerScheduler.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// The process's main-thread timers, kept apart from what runs them. Inside a plug-in host the
// scheduler is the host's run loop, known only once the editor is attached; until a scheduler
// is attached, timers wait here. Attaching installs every waiting timer (first tick one period
// later); attaching another or none takes them all off the old one, and they wait again.
// Attach none before the library unloads: afterwards no timer is left that could call into it.
//
// A timer is named by a handle that is never reused. The scheduler's ticks come back here and
// reach the callback only while the timer is installed on that scheduler, so a tick that a
// scheduler delivers late, after removal or after a change of scheduler, is dropped.
class CMainTimers
{
public:
	// Any thread (in practice the main thread). The callback gets the context and the handle.
	// Without a scheduler the timer waits (success); a scheduler's refusal is returned and
	// nothing stays installed.
	[[nodiscard]] static CErrorChain* install(
		CTimerCallback callback, void* context, std::int64_t periodNs, std::uint64_t& handle);
	// On the main thread: once it returns, the callback is not called again for this handle.
	static bool remove(std::uint64_t handle);

	// Returns the first failure to install on the new scheduler; timers that failed wait for
	// the next attach, later failures are logged.
	[[nodiscard]] static CErrorChain* attach(CTimerScheduler* scheduler);
	static CTimerScheduler* attached();

	static int count();
	// Timers not on a scheduler.
	static int waitingCount();

private:
	static CErrorChain* onSchedulerTick(void* context, std::uint64_t schedulerTimerId);
};

} // namespace zem
