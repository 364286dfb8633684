#pragma once

#include "Core/CUnfairLock.h"
#include "Core/ZemSanitizers.h"

#include <atomic>
#include <cstdint>

// The lock-free form needs an inline 16-byte compare-and-swap (x86-64 with -mcx16: lock cmpxchg16b);
// elsewhere each stack falls back to a spin lock.
#if defined(__x86_64__) && defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#define ZEM_LOCK_FREE_STACK 1
#else
#define ZEM_LOCK_FREE_STACK 0
#endif

// A pop reads the link of a top that another thread may just have taken and started to fill; the
// generation check then rejects the value, so the race is harmless. The sanitizers are kept out
// of the link accesses: AddressSanitizer because free blocks are poisoned, ThreadSanitizer because
// it cannot know the value is discarded (it still sees the exchanges that hand blocks over).
#if ZEM_HAS_ASAN
#define ZEM_LINK_ACCESS __attribute__((no_sanitize_address, noinline))
#elif ZEM_HAS_TSAN
#define ZEM_LINK_ACCESS __attribute__((no_sanitize_thread, noinline))
#else
#define ZEM_LINK_ACCESS inline
#endif

namespace zem {

// LIFO of free blocks, linked through the first 8 bytes of each block. The head pairs the top
// with a generation count that every change bumps, so a pop that raced with a pop and push of
// the same top fails its exchange instead of installing a stale link (ABA). Blocks on the stack
// must stay readable memory for as long as the stack is in use.
class alignas(16) CLockFreeStack
{
public:
	static constexpr bool kIsLockFree = ZEM_LOCK_FREE_STACK != 0;

	constexpr CLockFreeStack() noexcept = default;
	CLockFreeStack(const CLockFreeStack&) = delete;
	CLockFreeStack& operator=(const CLockFreeStack&) = delete;

	void push(void* block) noexcept { pushChain(block, block); }
	// Pushes blocks already linked from `first` down to `last` with one exchange.
	void pushChain(void* first, void* last) noexcept;
	// Null when empty.
	void* pop() noexcept;
	// Forgets every block; only while no other thread uses the stack.
	void clear() noexcept;

	static ZEM_LINK_ACCESS void* link(const void* block) noexcept
	{
		return __atomic_load_n(static_cast<void* const*>(block), __ATOMIC_RELAXED);
	}

	static ZEM_LINK_ACCESS void setLink(void* block, void* next) noexcept
	{
		__atomic_store_n(static_cast<void**>(block), next, __ATOMIC_RELAXED);
	}

private:
#if ZEM_LOCK_FREE_STACK
	using Word = std::uint64_t;
	using Pair = unsigned __int128;

	static Pair pack(void* top, Word generation) noexcept
	{
		return (static_cast<Pair>(generation) << 64) | reinterpret_cast<std::uintptr_t>(top);
	}
	static void* topOf(Pair pair) noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(pair)); }
	static Word generationOf(Pair pair) noexcept { return static_cast<Word>(pair >> 64); }

	// The halves are read separately; a torn pair only makes the following exchange fail, and
	// the exchange hands back the true head.
	Pair snapshot() const noexcept
	{
		const Word generation = __atomic_load_n(&head.halves.generation, __ATOMIC_ACQUIRE);
		void* top = __atomic_load_n(&head.halves.top, __ATOMIC_ACQUIRE);
		return pack(top, generation);
	}

	Pair exchange(Pair expected, Pair desired) noexcept
	{
		return __sync_val_compare_and_swap(&head.pair, expected, desired);
	}

	union Head
	{
		Pair pair = 0;
		struct
		{
			void* top;
			Word generation;
		} halves;
	} head;
#else
	void* top = nullptr;
	CUnfairLock lock;
#endif
};

#if ZEM_LOCK_FREE_STACK

inline void CLockFreeStack::pushChain(void* first, void* last) noexcept
{
	Pair expected = snapshot();
	for (;;)
	{
		setLink(last, topOf(expected));
		const Pair seen = exchange(expected, pack(first, generationOf(expected) + 1));
		if (seen == expected)
			return;
		expected = seen;
	}
}

inline void* CLockFreeStack::pop() noexcept
{
	Pair expected = snapshot();
	for (;;)
	{
		void* top = topOf(expected);
		if (top == nullptr)
		{
			// Empty unless the pair was torn by a concurrent change: then look again.
			const Word generation = __atomic_load_n(&head.halves.generation, __ATOMIC_ACQUIRE);
			if (generation == generationOf(expected))
				return nullptr;
			expected = snapshot();
			continue;
		}
		const Pair seen = exchange(expected, pack(link(top), generationOf(expected) + 1));
		if (seen == expected)
			return top;
		expected = seen;
	}
}

inline void CLockFreeStack::clear() noexcept
{
	head.pair = 0;
}

#else

inline void CLockFreeStack::pushChain(void* first, void* last) noexcept
{
	lock.lock();
	setLink(last, top);
	top = first;
	lock.unlock();
}

inline void* CLockFreeStack::pop() noexcept
{
	lock.lock();
	void* block = top;
	if (block != nullptr)
		top = link(block);
	lock.unlock();
	return block;
}

inline void CLockFreeStack::clear() noexcept
{
	top = nullptr;
}

#endif

} // namespace zem
