#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// What a timer calls: the context it was added with and its id. A returned error has no
// caller to go to; whoever runs the timer logs and frees it.
using CTimerCallback = CErrorChain* (*)(void* context, std::uint64_t timerId);

// Something that runs periodic timers on the main thread: our own CMainLoop standalone and in
// tests, the host's run loop inside a plug-in host.
class CTimerScheduler : public CCheckedObject
{
public:
	// The first tick comes one period after the call, then one per period.
	[[nodiscard]] virtual CErrorChain* addTimer(
		CTimerCallback callback, void* context, std::int64_t periodNs, std::uint64_t& timerId) = 0;
	// Once it returns (on the main thread), the timer never ticks again.
	virtual bool removeTimer(std::uint64_t timerId) = 0;
};

} // namespace zem
