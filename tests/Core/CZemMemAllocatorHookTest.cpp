#include "Core/CZemMemAllocator.h"

#include "support/AllocationHook.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Kept where the compiler must assume it is read, so allocations are not optimised away.
void* volatile escaped = nullptr;

} // namespace

// The allocation hook itself: it must see what it is there to catch, or its silence proves nothing.
ZEM_THREAD_TEST(CZemMemAllocator, HookSeesHeapCallsAndMutexWaitsOfItsThreadOnly)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "sanitizer builds keep their own allocator";
	std::mutex mutex;
	std::atomic<bool> held{false};
	const std::uint64_t wantsBefore = zem_test::trackedMutexWaits();
	zem::CZemMemAllocator::free(zem::CZemMemAllocator::allocate(64)); // warm the size class
	zem_test::CAllocationCounts pooled;
	zem_test::CAllocationCounts system;
	{
		zem_test::CAllocationScope scope;
		zem::CZemMemAllocator::free(zem::CZemMemAllocator::allocate(64));
		pooled = scope.counts();
		escaped = std::malloc(100);
		std::free(escaped);
		escaped = new int(3);
		delete static_cast<int*>(escaped);
		mutex.lock(); // free: no wait
		mutex.unlock();
		std::thread other([&] {
			escaped = std::malloc(10);
			std::free(escaped);
			mutex.lock();
			held.store(true);
			// Released once the test thread is known to wait for it.
			while (zem_test::trackedMutexWaits() == wantsBefore)
				std::this_thread::yield();
			mutex.unlock();
		});
		while (!held.load())
			std::this_thread::yield();
		mutex.lock(); // held by the other thread: a wait
		mutex.unlock();
		system = scope.counts();
		other.join();
	}
	EXPECT_EQ(pooled.heapCalls, 0u);
	EXPECT_EQ(pooled.mutexWaits, 0u);
	// The thread's own start and join may add calls of their own; the other thread's do not count.
	EXPECT_GE(system.heapCalls, 4u);
	EXPECT_EQ(system.mutexWaits, 1u);
}

} // namespace
} // namespace ZEM_UNITY_ID
