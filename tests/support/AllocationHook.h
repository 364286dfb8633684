#pragma once

#include <cstddef>
#include <cstdint>

namespace zem_test {

// What the calling thread did while a CAllocationScope was open on it.
struct CAllocationCounts
{
	// malloc, calloc, realloc, free and the aligned forms (operator new and delete included).
	std::uint64_t heapCalls = 0;
	// pthread_mutex_lock calls that found the mutex held by another thread and waited.
	std::uint64_t mutexWaits = 0;
	// The largest block asked of the system heap, in bytes.
	std::size_t largestRequest = 0;
};

// Whether the hook is built in: the plain build interposes the system calls; sanitizer builds
// keep their own allocator and leave them alone.
bool allocationHookActive();

// Waits of all tracked threads so far (they count before they wait).
std::uint64_t trackedMutexWaits();

// Counts the system-heap calls and mutex waits of the thread that opens it, until it closes.
class CAllocationScope
{
public:
	CAllocationScope();
	~CAllocationScope();
	CAllocationScope(const CAllocationScope&) = delete;
	CAllocationScope& operator=(const CAllocationScope&) = delete;

	CAllocationCounts counts() const;
};

} // namespace zem_test
