#pragma once

#include <atomic>
#include <cstdint>

#include <sched.h>

namespace zem {

// Lock for very short critical sections: waiters spin on a try-lock instead of sleeping, so no
// system call is made while the lock is free or held only briefly. No fairness, not recursive.
class CUnfairLock
{
public:
	constexpr CUnfairLock() noexcept = default;
	CUnfairLock(const CUnfairLock&) = delete;
	CUnfairLock& operator=(const CUnfairLock&) = delete;

	bool tryLock() noexcept
	{
		// Test before the exchange so that waiters do not steal the cache line from the owner.
		return state.load(std::memory_order_relaxed) == 0 && state.exchange(1, std::memory_order_acquire) == 0;
	}

	void lock() noexcept
	{
		unsigned spins = 0;
		while (!tryLock())
			backOff(spins);
	}

	void unlock() noexcept { state.store(0, std::memory_order_release); }

	// One step of a busy wait: a pause that eases the sibling hyper-thread, and after a while the
	// rest of the time slice, so that a preempted owner gets to run.
	static void backOff(unsigned& spins) noexcept
	{
		if (++spins < kSpinsBeforeYield)
		{
			cpuPause();
			return;
		}
		spins = 0;
		sched_yield();
	}

private:
	static constexpr unsigned kSpinsBeforeYield = 64;

	static void cpuPause() noexcept
	{
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
		asm volatile("yield" ::: "memory");
#else
		std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
	}

	std::atomic<std::uint32_t> state{0};
};

} // namespace zem
