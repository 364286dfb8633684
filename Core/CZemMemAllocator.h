#pragma once

#include "Core/CCheckedObject.h"

#include <cstddef>
#include <new>
#include <utility>

namespace zem {

// Process-wide pooled allocator. Any thread may call it.
// PLACEHOLDER: this first version only has the large-block path; the size classes
// with lock-free free lists replace it.
class CZemMemAllocator : public CCheckedObject
{
public:
	static constexpr std::size_t kGranularity = 16;
	static constexpr std::size_t kClassCount = 255;
	static constexpr std::size_t kMaxPooledSize = kGranularity * kClassCount; // 4080

	// A 16-byte aligned block of at least `size` bytes, contents not cleared. Never null.
	static void* allocate(std::size_t size);
	// Takes a non-null block from `allocate`/`reallocate`.
	static void free(void* block);
	// Null block: same as allocate. Same block back only when its capacity equals `size`.
	static void* reallocate(void* block, std::size_t size);
	// Usable bytes of a block: its class's block size, or the requested size of a large block.
	static std::size_t capacity(const void* block);
	static void* allocateLarge(std::size_t size);
};

// Constructs a T in a pooled block; released with zemDelete.
template <typename T, typename... Args>
T* zemNew(Args&&... args)
{
	void* block = CZemMemAllocator::allocate(sizeof(T));
	return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void zemDelete(T* object)
{
	if (object == nullptr)
		return;
	object->~T();
	CZemMemAllocator::free(const_cast<void*>(static_cast<const void*>(object)));
}

} // namespace zem
