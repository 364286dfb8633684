/*
 * Pins down how the buffer cache sorts, shares and reuses memory. Requests up to 65536 bytes are
 * rounded up to a multiple of 512, with one free list per step; larger ones share a last list and
 * keep their exact size. A header in front of the data holds the reference count and the list, so
 * release() needs nothing but the data pointer. The last release puts a buffer at the head of its
 * list, where the next fitting acquire() finds it.
 */
#include "Audio/CAudioBufferCache.h"

#include "Core/CZemMemAllocator.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAudioBufferCache;

TEST(CAudioBufferCache, BuffersCarryTheirHeader)
{
	struct Case
	{
		std::size_t request;
		std::int32_t listIndex;
		std::int32_t capacity;
	};
	// The list is (request − 1) / 512 for nonzero sizes: 512 gives 0, 513 gives 1 and 65536 gives
	// 127. A request of 0 still gets a full 512-byte buffer, and from 65537 on the capacity equals
	// the request.
	const Case cases[] = {
		{0, 0, 512}, {1, 0, 512}, {512, 0, 512}, {513, 1, 1024}, {65536, 127, 65536}, {65537, 128, 65537}, {200000, 128, 200000},
	};
	CAudioBufferCache cache;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.request);
		void* data = cache.acquire(c.request);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
		const CAudioBufferCache::CHeader* header = CAudioBufferCache::header(data);
		// Header and data lie inside the raw block of capacity + 48 bytes.
		const auto raw = reinterpret_cast<std::uintptr_t>(header->rawBlock);
		EXPECT_GE(reinterpret_cast<std::uintptr_t>(header), raw + 16);
		EXPECT_LE(reinterpret_cast<std::uintptr_t>(data) + std::size_t(c.capacity), raw + std::size_t(c.capacity) + 48);
		EXPECT_EQ(header->cache, &cache);
		EXPECT_EQ(header->listIndex, c.listIndex);
		EXPECT_EQ(header->capacity, c.capacity);
		EXPECT_EQ(header->referenceCount, 1);
		// Fills the whole capacity, not just the request, since a later user of the buffer may ask
		// for all of it.
		std::memset(data, 0x5a, static_cast<std::size_t>(c.capacity));
		CAudioBufferCache::release(data);
	}
}

TEST(CAudioBufferCache, WarmListsAreReusedLastInFirstOut)
{
	CAudioBufferCache cache;
	// Both sizes lie between 1537 and 2048 and so share a list; b is released last and has to come
	// back first.
	void* a = cache.acquire(2000);
	void* b = cache.acquire(1600);
	CAudioBufferCache::release(a);
	CAudioBufferCache::release(b);
	// Same list (index 3), so the warm acquires take the listed buffers and allocate nothing.
	EXPECT_EQ(cache.acquire(1537), b);
	EXPECT_EQ(cache.acquire(2048), a);
	// The list is empty by now, so this must be a new buffer.
	void* c = cache.acquire(2048);
	EXPECT_NE(c, a);
	EXPECT_NE(c, b);
	EXPECT_NE(cache.acquire(100), a);
	for (void* data : {a, b, c})
		CAudioBufferCache::release(data);
}

TEST(CAudioBufferCache, ReleaseOfASharedBufferOnlyDropsAReference)
{
	CAudioBufferCache cache;
	void* data = cache.acquire(4096);
	// Stands in for two more users: the releases below take the count from 3 to 2 to 1, and the
	// buffer stays in use.
	CAudioBufferCache::header(data)->referenceCount = 3;
	CAudioBufferCache::release(data);
	CAudioBufferCache::release(data);
	EXPECT_EQ(CAudioBufferCache::header(data)->referenceCount, 1);
	void* other = cache.acquire(4096);
	EXPECT_NE(other, data);

	CAudioBufferCache::release(data);
	// A listed buffer keeps a count of 1, ready for the next acquire(). Its header can still be
	// read because the cache holds on to the memory.
	EXPECT_EQ(CAudioBufferCache::header(data)->referenceCount, 1);
	EXPECT_EQ(cache.acquire(4000), data);
	CAudioBufferCache::release(data);
	CAudioBufferCache::release(other);
}

TEST(CAudioBufferCache, OnlyTheHeadOfTheLargeListIsTried)
{
	CAudioBufferCache cache;
	void* small = cache.acquire(70000);
	CAudioBufferCache::release(small);
	void* big = nullptr;
	{
		zem_test::CAllocationScope scope;
		big = cache.acquire(100000);
		// The listed buffer is too small: it is freed, and a new one is made.
		if (zem_test::allocationHookActive())
		{
			// One call frees the 70000-byte buffer and at least one more makes its successor.
			EXPECT_GE(scope.counts().heapCalls, 2u);
		}
	}
	EXPECT_EQ(CAudioBufferCache::header(big)->capacity, 100000);
	CAudioBufferCache::release(big);
	// A larger buffer at the head is good enough: 66000 bytes fit into 100000.
	EXPECT_EQ(cache.acquire(66000), big);
	void* fresh = cache.acquire(66000);
	EXPECT_NE(fresh, big);
	CAudioBufferCache::release(fresh);
	CAudioBufferCache::release(big);
}

TEST(CAudioBufferCache, ReservedBuffersServeWithoutTheHeap)
{
	CAudioBufferCache cache;
	cache.reserve(4096, 3);
	cache.reserve(65536 * 2, 1);
	CAudioBufferCache::release(nullptr);
	zem_test::CAllocationScope scope;
	void* a = cache.acquire(4096);
	void* b = cache.acquire(4000);
	// The smallest request of list 7, as 7 × 512 is 3584; all three small requests draw on the
	// same reserve.
	void* c = cache.acquire(3585);
	void* d = cache.acquire(100000);
	EXPECT_EQ(scope.counts().heapCalls, 0u);
	for (void* data : {a, b, c, d})
	{
		ASSERT_NE(data, nullptr);
		CAudioBufferCache::release(data);
	}
}

TEST(CAudioBufferCache, SizesBeyondTheHeaderRangeAreRefused)
{
	CAudioBufferCache cache;
	// Adding 48 bytes to this size would leave the int32 range, and adding them to the size_t
	// maximum below would wrap around to 47. Both must give null, not a small block.
	EXPECT_EQ(cache.acquire(std::size_t(std::numeric_limits<std::int32_t>::max())), nullptr);
	EXPECT_EQ(cache.acquire(std::numeric_limits<std::size_t>::max()), nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
