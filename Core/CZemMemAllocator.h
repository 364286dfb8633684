#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CLockFreeStack.h"
#include "Core/CUnfairLock.h"
#include "Core/ZemSanitizers.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Freed pool blocks are poisoned wherever AddressSanitizer instruments the code, so a use after
// free of a pooled block is caught like one of the system heap.
#if ZEM_HAS_ASAN
#include <sanitizer/asan_interface.h>
#define ZEM_POISON_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define ZEM_UNPOISON_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define ZEM_POISON_BLOCK(block, size) ((void)(block), (void)(size))
#define ZEM_UNPOISON_BLOCK(block, size) ((void)(block), (void)(size))
#endif

namespace zem {

// Process-wide pooled allocator. Any thread may call it.
// Requests up to 4080 bytes come from 255 size classes of 16-byte granularity whose blocks are
// carved from chunks and recycled through lock-free free lists; the chunks go back to the system
// heap only at unload. Larger requests go to the system heap with a header that lets `free`
// tell them apart. The byte in front of every block holds its class index, 255 for large blocks.
class CZemMemAllocator : public CCheckedObject
{
public:
	static constexpr std::size_t kGranularity = 16;
	static constexpr std::size_t kClassCount = 255;
	static constexpr std::size_t kMaxPooledSize = kGranularity * kClassCount; // 4080
	static constexpr std::uint8_t kLargeBlockIndex = 255;
	static constexpr std::uint64_t kFirstRefillCount = 4;

	// One size class. Aligned to a cache line so that busy classes do not share one.
	struct alignas(64) CSizeClass
	{
		CUnfairLock refillLock;
		std::uint64_t growthLimit = 0;
		std::uint64_t stride = 0;
		std::uint64_t refillCount = 0;
		void* chunkList = nullptr;
		CLockFreeStack freeList;
		std::uint8_t classIndex = 0;
	};

	// A 16-byte aligned block of at least `size` bytes, contents not cleared. Never null.
	static void* allocate(std::size_t size)
	{
		const std::size_t index = classIndexOf(size);
		if (index >= kClassCount) [[unlikely]]
			return allocateLarge(size);
		CSizeClass& sizeClass = sizeClassTable.classes[index];
		void* block = sizeClass.freeList.pop();
		if (block == nullptr) [[unlikely]]
			return refill(sizeClass);
		ZEM_UNPOISON_BLOCK(block, blockSizeOf(index));
		return block;
	}

	// Takes a non-null block from `allocate`/`reallocate`.
	static void free(void* block)
	{
		const std::uint8_t index = static_cast<const std::uint8_t*>(block)[-1];
		if (index == kLargeBlockIndex) [[unlikely]]
		{
			freeLarge(block);
			return;
		}
		if constexpr (ZEM_HAS_TSAN)
			forgetMutexes(block, blockSizeOf(index));
		ZEM_POISON_BLOCK(block, blockSizeOf(index));
		sizeClassTable.classes[index].freeList.push(block);
	}

	// Null block: same as allocate. Same block back only when its capacity equals `size`.
	static void* reallocate(void* block, std::size_t size);
	// Not on the audio thread: makes sure that at least `count` blocks of every size class wait
	// on its free list, so that a burst of that many allocations per class (an audio thread
	// rebuilding part of its graph) takes nothing from the system heap.
	static void reserveHeadroom(int count);
	// Usable bytes of a block: its class's block size, or the requested size of a large block.
	static std::size_t capacity(const void* block);
	static void* allocateLarge(std::size_t size);

	// Slow path of `allocate`: carves a new chunk for the class, or takes a block that another
	// thread's refill freed meanwhile.
	static void* refill(CSizeClass& sizeClass);
	static constexpr void initSizeClass(CSizeClass& sizeClass, std::size_t blockSize, std::uint8_t index);
	// Returns every chunk of the class to the system heap; the class is empty afterwards.
	static void releaseSizeClass(CSizeClass& sizeClass);

	// Class of a request; kClassCount and above mean a large block.
	static constexpr std::size_t classIndexOf(std::size_t size) { return (size - (size != 0)) >> 4; }
	static constexpr std::size_t blockSizeOf(std::size_t index) { return (index + 1) * kGranularity; }
	static constexpr std::uint64_t growthLimitOf(std::uint64_t stride);
	// ThreadSanitizer knows a mutex by its address until that memory is freed, and a pooled block
	// is never freed to it: a mutex built later in the same block would inherit the old one's
	// place in the lock order (a lock-order inversion reported between two unrelated objects) and
	// its clock. A freed block forgets every mutex it held, as a free of the system heap does.
	// Does nothing in other builds.
	static void forgetMutexes(void* block, std::size_t size);
	// The process-wide descriptor of a class, for inspection.
	static const CSizeClass& sizeClass(std::size_t index) { return sizeClassTable.classes[index]; }

private:
	// Constant-initialised, so the pool works even for static objects built before this one;
	// its destructor returns the chunks at unload.
	struct CSizeClassTable
	{
		constexpr CSizeClassTable();
		~CSizeClassTable();
		CSizeClassTable(const CSizeClassTable&) = delete;
		CSizeClassTable& operator=(const CSizeClassTable&) = delete;

		CSizeClass classes[kClassCount];
	};

	static void freeLarge(void* block);

	static CSizeClassTable sizeClassTable;
};

constexpr std::uint64_t CZemMemAllocator::growthLimitOf(std::uint64_t stride)
{
	if (stride < 256)
		return 512;
	if (stride < 512)
		return 256;
	if (stride < 1024)
		return 64;
	return 48;
}

constexpr void CZemMemAllocator::initSizeClass(CSizeClass& sizeClass, std::size_t blockSize, std::uint8_t index)
{
	const std::size_t rounded = (blockSize < kGranularity ? kGranularity : blockSize) & ~(kGranularity - 1);
	sizeClass.classIndex = index;
	sizeClass.refillCount = kFirstRefillCount;
	sizeClass.stride = rounded + kGranularity;
	sizeClass.growthLimit = growthLimitOf(sizeClass.stride);
}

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
	// Released through a base that is not the first one, the pointer is not the block's start:
	// the most derived object's address is.
	const void* block;
	if constexpr (std::is_polymorphic_v<T>)
		block = dynamic_cast<const void*>(object);
	else
		block = object;
	object->~T();
	CZemMemAllocator::free(const_cast<void*>(block));
}

} // namespace zem
