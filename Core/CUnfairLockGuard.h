#pragma once

#include "Core/CUnfairLock.h"

namespace zem {

// Holds a CUnfairLock for the lifetime of the scope.
class CUnfairLockGuard
{
public:
	explicit CUnfairLockGuard(CUnfairLock& lock) noexcept : held(lock) { held.lock(); }
	~CUnfairLockGuard() { held.unlock(); }
	CUnfairLockGuard(const CUnfairLockGuard&) = delete;
	CUnfairLockGuard& operator=(const CUnfairLockGuard&) = delete;

private:
	CUnfairLock& held;
};

} // namespace zem
