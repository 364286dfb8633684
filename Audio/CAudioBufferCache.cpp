/*
 * Recycles buffers through singly linked lists threaded through the first bytes of the waiting
 * buffers themselves. acquire picks a list by size and pops its top, or has create allocate a new
 * block; release finds the owning cache through the header in front of the data and pushes the
 * buffer back there.
 */
#include "Audio/CAudioBufferCache.h"

#include "Core/CZemMemAllocator.h"

#include <cstring>
#include <limits>

namespace zem {

namespace {

// The link shares its bytes with the caller's samples, so it is only meaningful while the buffer
// waits on a list or in reserve's chain.
void* nextOf(void* data)
{
	void* next;
	std::memcpy(&next, data, sizeof next);
	return next;
}

void setNext(void* data, void* next)
{
	std::memcpy(data, &next, sizeof next);
}

} // namespace

CAudioBufferCache::~CAudioBufferCache()
{
	for (void* top : lists)
	{
		while (top != nullptr)
		{
			// The link lies inside the block, so it is read before the block is freed.
			void* next = nextOf(top);
			CZemMemAllocator::free(header(top)->rawBlock);
			top = next;
		}
	}
}

std::int32_t CAudioBufferCache::listIndexOf(std::size_t byteCount)
{
	if (byteCount > kMaxClassedBytes)
		return kLargeList;
	// Subtracting 1 keeps exact multiples in their own class: 512 gives index 0, 513 gives 1,
	// 65536 gives 127. Zero is not reduced, since it would wrap around.
	return static_cast<std::int32_t>((byteCount - (byteCount != 0)) / kClassBytes);
}

void* CAudioBufferCache::acquire(std::size_t byteCount)
{
	// The header keeps the capacity in 32 bits.
	if (byteCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - sizeof(CHeader))
		return nullptr;
	const std::int32_t listIndex = listIndexOf(byteCount);
	if (listIndex == kLargeList)
	{
		void* data = takeLarge(byteCount);
		return data != nullptr ? data : create(byteCount, kLargeList);
	}
	void* data = lists[listIndex];
	// A new buffer gets the full size of its class, so it fits every later request of that list:
	// 513 bytes give index 1 and a capacity of 1024.
	if (data == nullptr)
		return create(static_cast<std::size_t>(listIndex + 1) * kClassBytes, listIndex);
	lists[listIndex] = nextOf(data);
	header(data)->referenceCount = 1;
	return data;
}

// Only the head of the large list is looked at: a head too small for the request is freed, so
// that a growing block size does not pile up buffers that can never serve it.
void* CAudioBufferCache::takeLarge(std::size_t byteCount)
{
	void* data = lists[kLargeList];
	if (data == nullptr)
		return nullptr;
	lists[kLargeList] = nextOf(data);
	if (static_cast<std::size_t>(header(data)->capacity) >= byteCount)
	{
		header(data)->referenceCount = 1;
		return data;
	}
	CZemMemAllocator::free(header(data)->rawBlock);
	return nullptr;
}

void* CAudioBufferCache::create(std::size_t capacity, std::int32_t listIndex)
{
	// A 16-byte aligned raw block puts the data at raw + 48, one 8 bytes past alignment at raw +
	// 40; the 32-byte header fits in front either way.
	void* rawBlock = CZemMemAllocator::allocate(capacity + kBlockOverhead);
	// The data starts 16-byte aligned whatever the alignment of the raw block.
	const std::uintptr_t data = ((reinterpret_cast<std::uintptr_t>(rawBlock) + 32) & ~std::uintptr_t(15)) + 16;
	CHeader* bufferHeader = header(reinterpret_cast<void*>(data));
	bufferHeader->rawBlock = rawBlock;
	bufferHeader->cache = this;
	bufferHeader->listIndex = listIndex;
	bufferHeader->capacity = static_cast<std::int32_t>(capacity);
	bufferHeader->referenceCount = 1;
	bufferHeader->spare = 0;
	return bufferHeader + 1;
}

void CAudioBufferCache::reserve(std::size_t byteCount, std::int32_t count)
{
	// The buffers are all held before the first goes back; releasing each at once would make
	// acquire return the same one every time.
	void* taken = nullptr;
	for (std::int32_t i = 0; i < count; ++i)
	{
		void* data = acquire(byteCount);
		if (data == nullptr)
			break;
		setNext(data, taken);
		taken = data;
	}
	while (taken != nullptr)
	{
		void* next = nextOf(taken);
		release(taken);
		taken = next;
	}
}

void CAudioBufferCache::release(void* data)
{
	if (data == nullptr)
		return;
	CHeader* bufferHeader = header(data);
	if (bufferHeader->referenceCount != 1)
	{
		--bufferHeader->referenceCount;
		return;
	}
	CAudioBufferCache* cache = bufferHeader->cache;
	setNext(data, cache->lists[bufferHeader->listIndex]);
	cache->lists[bufferHeader->listIndex] = data;
}

} // namespace zem
