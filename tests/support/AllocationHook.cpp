#include "support/AllocationHook.h"

#include "Core/ZemSanitizers.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

// The test program's own definitions of the heap and mutex entry points come first in symbol
// lookup, so every call from the framework, the C++ runtime and the tests passes through here.
// They count for the threads that asked and forward to the C library's implementations.

namespace {

struct CThreadCounts
{
	bool tracking;
	std::uint64_t heapCalls;
	std::uint64_t mutexWaits;
	std::size_t largestRequest;
};

// Plain thread-local data of the executable: reading it never allocates.
thread_local CThreadCounts threadCounts = {false, 0, 0, 0};
// Waits of every tracked thread, for a test that must see one happen.
std::atomic<std::uint64_t> trackedWaits{0};

inline void countHeapCall(std::size_t bytes = 0)
{
	if (!threadCounts.tracking)
		return;
	++threadCounts.heapCalls;
	if (bytes > threadCounts.largestRequest)
		threadCounts.largestRequest = bytes;
}

} // namespace

#if ZEM_HAS_ASAN || ZEM_HAS_TSAN

bool zem_test::allocationHookActive()
{
	return false;
}

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size)
{
	countHeapCall(size);
	return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
	countHeapCall(count * size);
	return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
	countHeapCall(size);
	return __libc_realloc(block, size);
}

void free(void* block)
{
	if (block != nullptr)
		countHeapCall();
	__libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size)
{
	countHeapCall(size);
	return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
	countHeapCall(size);
	return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
	countHeapCall(size);
	void* made = __libc_memalign(alignment, size);
	if (made == nullptr)
		return 12; // ENOMEM
	*block = made;
	return 0;
}

}

namespace {

using FMutexLock = int (*)(pthread_mutex_t*);

// The C library's pthread_mutex_lock, found once before main runs.
FMutexLock systemMutexLock()
{
	static FMutexLock lock = reinterpret_cast<FMutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
	return lock;
}

[[gnu::constructor]] void resolveSystemCalls()
{
	(void)systemMutexLock();
}

} // namespace

// A lock that is free (or a recursive one this thread holds) costs no wait; only a lock held
// by another thread makes the caller wait, and that is what counts.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
	if (threadCounts.tracking)
	{
		if (pthread_mutex_trylock(mutex) == 0)
			return 0;
		++threadCounts.mutexWaits;
		trackedWaits.fetch_add(1);
	}
	return systemMutexLock()(mutex);
}

bool zem_test::allocationHookActive()
{
	return true;
}

#endif

zem_test::CAllocationScope::CAllocationScope()
{
	threadCounts = {true, 0, 0, 0};
}

zem_test::CAllocationScope::~CAllocationScope()
{
	threadCounts.tracking = false;
}

zem_test::CAllocationCounts zem_test::CAllocationScope::counts() const
{
	return {threadCounts.heapCalls, threadCounts.mutexWaits, threadCounts.largestRequest};
}

std::uint64_t zem_test::trackedMutexWaits()
{
	return trackedWaits.load();
}
