#pragma once

namespace zem_test {

// Counts the heap requests the calling thread makes while an instance lives: every form of the
// global operator new, and malloc, calloc, realloc, aligned_alloc and posix_memalign (wrapped
// at link time, so the framework's pool is seen when it takes memory from the system). Blocks
// the pool hands out again from its free lists are not system requests and are not counted.
// Instances do not nest.
class CAllocationHook
{
public:
	CAllocationHook();
	~CAllocationHook();
	CAllocationHook(const CAllocationHook&) = delete;
	CAllocationHook& operator=(const CAllocationHook&) = delete;

	// Requests made on this thread since construction.
	long count() const;
};

} // namespace zem_test
