#include "support/AllocationHook.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The real allocator functions behind the linker's --wrap options (tests/CMakeLists.txt).
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** block, std::size_t alignment, std::size_t size);
}

namespace {

thread_local bool armed = false;
thread_local long requests = 0;

void note()
{
	if (armed)
		++requests;
}

void* allocateOrThrow(std::size_t size)
{
	note();
	void* block = __real_malloc(size == 0 ? 1 : size);
	if (block == nullptr)
		throw std::bad_alloc();
	return block;
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
	note();
	void* block = nullptr;
	if (__real_posix_memalign(&block, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0)
		throw std::bad_alloc();
	return block;
}

} // namespace

extern "C" {
void* __wrap_malloc(std::size_t size)
{
	note();
	return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size)
{
	note();
	return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size)
{
	note();
	return __real_realloc(block, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size)
{
	note();
	return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
	note();
	return __real_posix_memalign(block, alignment, size);
}
}

void* operator new(std::size_t size)
{
	return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
	return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	note();
	return __real_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	note();
	return __real_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
	return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
	return allocateAlignedOrThrow(size, alignment);
}
void operator delete(void* block) noexcept
{
	std::free(block);
}
void operator delete[](void* block) noexcept
{
	std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
	std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
	std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
	std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
	std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
	std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
	std::free(block);
}

namespace zem_test {

CAllocationHook::CAllocationHook()
{
	requests = 0;
	armed = true;
}

CAllocationHook::~CAllocationHook()
{
	armed = false;
}

long CAllocationHook::count() const
{
	return requests;
}

} // namespace zem_test
