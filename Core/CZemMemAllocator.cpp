#include "Core/CZemMemAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if ZEM_HAS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__x86_64__)
static_assert(zem::CLockFreeStack::kIsLockFree, "build with -mcx16: the free lists need cmpxchg16b");
#endif

namespace zem {

namespace {

constexpr std::size_t kLargeHeaderSlack = 25;
constexpr std::size_t kChunkSlack = 24;

// Callers of the pool never test for null, so an exhausted heap ends the process with a
// message instead of a crash somewhere later.
void* heapAllocate(std::size_t size)
{
	void* memory = std::malloc(size);
	if (memory == nullptr)
	{
		std::fprintf(stderr, "zem: out of memory (%zu bytes)\n", size);
		std::abort();
	}
	return memory;
}

std::uint8_t* firstBlockAfter(std::uint8_t* heap)
{
	const auto address = (reinterpret_cast<std::uintptr_t>(heap) + kLargeHeaderSlack) & ~std::uintptr_t(15);
	return heap + (address - reinterpret_cast<std::uintptr_t>(heap));
}

} // namespace

constexpr CZemMemAllocator::CSizeClassTable::CSizeClassTable()
{
	for (std::size_t i = 0; i < kClassCount; ++i)
		initSizeClass(classes[i], blockSizeOf(i), static_cast<std::uint8_t>(i));
}

CZemMemAllocator::CSizeClassTable::~CSizeClassTable()
{
	for (std::size_t i = kClassCount; i-- > 0;)
		releaseSizeClass(classes[i]);
}

// Unload returns the chunks after every other static object of the library has gone.
__attribute__((init_priority(101))) constinit CZemMemAllocator::CSizeClassTable CZemMemAllocator::sizeClassTable;

void CZemMemAllocator::reserveHeadroom(int count)
{
	constexpr int kMaxCount = 64;
	void* blocks[kMaxCount];
	count = count < kMaxCount ? count : kMaxCount;
	// Taking the blocks and giving them back leaves at least that many on each free list.
	for (std::size_t index = 0; index < kClassCount; ++index)
	{
		for (int i = 0; i < count; ++i)
			blocks[i] = allocate(blockSizeOf(index));
		for (int i = 0; i < count; ++i)
			free(blocks[i]);
	}
}

void CZemMemAllocator::forgetMutexes(void* block, std::size_t size)
{
#if ZEM_HAS_TSAN
	// Mutexes are at least pointer-aligned; an address without one costs a lookup only.
	auto* bytes = static_cast<std::uint8_t*>(block);
	for (std::size_t offset = 0; offset < size; offset += alignof(void*))
		__tsan_mutex_destroy(bytes + offset, 0);
#else
	(void)block;
	(void)size;
#endif
}

void* CZemMemAllocator::refill(CSizeClass& sizeClass)
{
	const std::size_t blockSize = sizeClass.stride - kGranularity;
	unsigned spins = 0;
	while (!sizeClass.refillLock.tryLock())
	{
		// The refill that holds the lock may just have filled the list.
		if (void* block = sizeClass.freeList.pop())
		{
			ZEM_UNPOISON_BLOCK(block, blockSize);
			return block;
		}
		CUnfairLock::backOff(spins);
	}

	const std::uint64_t count = sizeClass.refillCount;
	auto* chunk = static_cast<std::uint8_t*>(heapAllocate(sizeClass.stride * count + kChunkSlack));
	std::memcpy(chunk, &sizeClass.chunkList, sizeof(void*));
	sizeClass.chunkList = chunk;

	std::uint8_t* first = firstBlockAfter(chunk);
	first[-1] = sizeClass.classIndex;
	// The rest go on the free list in address order, as one linked chain.
	std::uint8_t* previous = nullptr;
	std::uint8_t* block = first;
	for (std::uint64_t k = 1; k < count; ++k)
	{
		block += sizeClass.stride;
		block[-1] = sizeClass.classIndex;
		ZEM_POISON_BLOCK(block, blockSize);
		if (previous != nullptr)
			CLockFreeStack::setLink(block, previous);
		previous = block;
	}
	if (count > 1)
		sizeClass.freeList.pushChain(block, first + sizeClass.stride);

	if (count < sizeClass.growthLimit)
		sizeClass.refillCount = count + count * 10 / 16;
	sizeClass.refillLock.unlock();
	return first;
}

void CZemMemAllocator::releaseSizeClass(CSizeClass& sizeClass)
{
	void* chunk = sizeClass.chunkList;
	while (chunk != nullptr)
	{
		void* older;
		std::memcpy(&older, chunk, sizeof older);
		std::free(chunk);
		chunk = older;
	}
	sizeClass.chunkList = nullptr;
	sizeClass.freeList.clear();
}

void* CZemMemAllocator::allocateLarge(std::size_t size)
{
	if (size > std::numeric_limits<std::size_t>::max() - kLargeHeaderSlack)
	{
		std::fprintf(stderr, "zem: out of memory (%zu bytes)\n", size);
		std::abort();
	}
	auto* heap = static_cast<std::uint8_t*>(heapAllocate(size + kLargeHeaderSlack));
	for (int k = 0; k < 16; ++k)
		heap[k] = static_cast<std::uint8_t>(k);
	std::uint8_t* block = firstBlockAfter(heap);
	const std::uint64_t stored = size;
	std::memcpy(block - 9, &stored, sizeof stored);
	block[-1] = kLargeBlockIndex;
	return block;
}

void CZemMemAllocator::freeLarge(void* block)
{
	auto* bytes = static_cast<std::uint8_t*>(block);
	std::free(bytes - 10 - bytes[-10]);
}

std::size_t CZemMemAllocator::capacity(const void* block)
{
	const auto* bytes = static_cast<const std::uint8_t*>(block);
	if (bytes[-1] != kLargeBlockIndex)
		return blockSizeOf(bytes[-1]);
	std::uint64_t stored;
	std::memcpy(&stored, bytes - 9, sizeof stored);
	return static_cast<std::size_t>(stored);
}

void* CZemMemAllocator::reallocate(void* block, std::size_t size)
{
	if (block == nullptr)
		return allocate(size);
	const std::size_t oldCapacity = capacity(block);
	if (oldCapacity == size)
		return block;
	void* moved = allocate(size);
	std::memcpy(moved, block, oldCapacity < size ? oldCapacity : size);
	free(block);
	return moved;
}

} // namespace zem
