#include "Core/CRecursiveMutex.h"
#include "Core/CZemMemAllocator.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// An object in pooled memory that holds a mutex, of a size class few others use.
struct CMutexHolder
{
	CRecursiveMutex mutex;
	char padding[1000] = {};
};

} // namespace

// Two objects lock their mutexes in one order and go back to the pool; two new ones carved from
// the same blocks lock theirs in the other order. The four never lived at once, so there is no
// lock-order cycle, and ThreadSanitizer (which runs this) reports none: the old mutexes ended.
ZEM_THREAD_TEST(CRecursiveMutex, MutexesOfObjectsThatNeverLivedConcurrentlyShareNoLockOrder)
{
	auto* first = zemNew<CMutexHolder>();
	auto* second = zemNew<CMutexHolder>();
	{
		std::lock_guard outer(first->mutex);
		std::lock_guard inner(second->mutex);
	}
	const void* firstBlock = first;
	const void* secondBlock = second;
	zemDelete(first);
	zemDelete(second);

	auto* third = zemNew<CMutexHolder>();
	auto* fourth = zemNew<CMutexHolder>();
	const bool isReused = (third == firstBlock && fourth == secondBlock) || (third == secondBlock && fourth == firstBlock);
	ASSERT_TRUE(isReused) << "the pool gave other blocks";
	CMutexHolder* atSecond = third == secondBlock ? third : fourth;
	CMutexHolder* atFirst = atSecond == third ? fourth : third;
	{
		std::lock_guard outer(atSecond->mutex);
		std::lock_guard inner(atFirst->mutex);
	}
	zemDelete(third);
	zemDelete(fourth);
}

} // namespace
} // namespace ZEM_UNITY_ID
