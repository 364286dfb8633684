#include "Audio/CAudioBufferCache.h"

#include "Core/CZemMemAllocator.h"

#include <cstring>
#include <limits>

namespace zem {

namespace {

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
	if (data == nullptr)
		return create(static_cast<std::size_t>(listIndex + 1) * kClassBytes, listIndex);
	lists[listIndex] = nextOf(data);
	header(data)->referenceCount = 1;
	return data;
}

// The most recently released large buffer that is big enough.
void* CAudioBufferCache::takeLarge(std::size_t byteCount)
{
	void** link = &lists[kLargeList];
	while (*link != nullptr)
	{
		void* data = *link;
		if (static_cast<std::size_t>(header(data)->capacity) >= byteCount)
		{
			*link = nextOf(data);
			header(data)->referenceCount = 1;
			return data;
		}
		link = static_cast<void**>(data);
	}
	return nullptr;
}

void* CAudioBufferCache::create(std::size_t capacity, std::int32_t listIndex)
{
	void* rawBlock = CZemMemAllocator::allocate(capacity + sizeof(CHeader));
	auto* bufferHeader = static_cast<CHeader*>(rawBlock);
	bufferHeader->rawBlock = rawBlock;
	bufferHeader->cache = this;
	bufferHeader->listIndex = listIndex;
	bufferHeader->capacity = static_cast<std::int32_t>(capacity);
	bufferHeader->referenceCount = 1;
	bufferHeader->spare = 0;
	return bufferHeader + 1;
}

void CAudioBufferCache::release(void* data)
{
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
