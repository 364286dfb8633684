#pragma once

#include <cstdint>

namespace zem_test {

// What the calling thread did while a CAllocationScope was open on it.
struct CAllocationCounts
{
	// malloc, calloc, realloc, free and the aligned forms (operator new and delete included).
	std::uint64_t heapCalls = 0;
	// pthread_mutex_lock calls: any of them may wait, so real-time code makes none.
	std::uint64_t mutexLocks = 0;
};

// Whether the hook is built in: the plain build interposes the system calls; sanitizer builds
// keep their own allocator and leave them alone.
bool allocationHookActive();

// Counts the system-heap and mutex calls of the thread that opens it, until it closes.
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
