/*
 * Pins down the growth, shifting and copying behaviour of the dynamic array. Exact capacities are
 * compared because growth follows a fixed integer rule, and several cases pass the array a
 * reference to its own item, which must stay readable while the storage moves.
 */
#include "Core/CArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CArray;

// Each step is old + old * 5 / 8 + 1 in integer arithmetic: 7 gives 7 + 4 + 1 = 12, and 12 gives
// 12 + 7 + 1 = 20.
TEST(CArray, CapacityGrowsByFiveEighthsPlusOne)
{
	CArray<int> array;
	EXPECT_EQ(array.capacity(), 0);
	std::vector<int> seen;
	for (int i = 0; i < 60; ++i)
	{
		*array.add() = i;
		if (seen.empty() || seen.back() != array.capacity())
			seen.push_back(array.capacity());
	}
	EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 7, 12, 20, 33, 54, 88}));
	for (int i = 0; i < 60; ++i)
		ASSERT_EQ(array[i], i);
}

TEST(CArray, GrowthRuleSteps)
{
	EXPECT_EQ(zem::grownCapacity(0, 1), 1);
	EXPECT_EQ(zem::grownCapacity(54, 55), 88);
	EXPECT_EQ(zem::grownCapacity(88, 89), 144);
	EXPECT_EQ(zem::grownCapacity(144, 145), 235);
	// The rule is repeated until the request fits: 0, 1, 2, 4, 7 for five items. A smaller request
	// keeps the capacity, and a result beyond the int range is clamped.
	EXPECT_EQ(zem::grownCapacity(0, 5), 7);
	EXPECT_EQ(zem::grownCapacity(7, 3), 7);
	EXPECT_EQ(zem::grownCapacity(2000000000, 2100000000), INT32_MAX);
}

TEST(CArray, AddOfOwnItemSurvivesGrowth)
{
	CArray<std::uint64_t> array;
	for (int i = 0; i < 7; ++i)
		array.add(std::uint64_t(i + 100));
	ASSERT_EQ(array.count(), array.capacity());

	array.add(array[0]); // grows to the heap while reading from inline storage
	EXPECT_EQ(array.last(), 100u);
}

TEST(CArray, RemoveAtShiftsDown)
{
	CArray<int> array;
	for (int i = 0; i < 5; ++i)
		array.add(i);
	array.removeAt(1);
	// After the first removal the array is 0, 2, 3, 4, so index 3 now names the last item.
	array.removeAt(3);
	EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{0, 2, 3}));
}

TEST(CArray, InsertAtShiftsUpIncludingItsOwnItem)
{
	CArray<int> array;
	array.add(1);
	array.insertAt(0, 0);
	// An index equal to the count appends.
	array.insertAt(2, 3);
	array.insertAt(2, 2);
	// An item of the array itself survives the growth that the insertion may cause.
	for (int i = 0; i < 20; ++i)
		array.insertAt(0, array[array.count() - 1]);
	// Four items plus twenty copies of the last one, 3, put in front; the original four end up at
	// index 20.
	EXPECT_EQ(array.count(), 24);
	EXPECT_EQ(std::vector<int>(array.begin() + 20, array.end()), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(array[0], 3);
}

TEST(CArray, ClearKeepsStorage)
{
	CArray<int> array;
	for (int i = 0; i < 30; ++i)
		array.add(i);
	int* storage = array.items();
	int capacity = array.capacity();
	array.clear();
	EXPECT_EQ(array.count(), 0);
	for (int i = 0; i < 30; ++i)
		array.add(i);
	EXPECT_EQ(array.items(), storage);
	EXPECT_EQ(array.capacity(), capacity);
}

TEST(CArray, CopyHasExactCapacityAssignmentGrowsByRule)
{
	CArray<int> source;
	for (int i = 0; i < 9; ++i)
		source.add(i);
	CArray<int> copy(source);
	EXPECT_EQ(copy.capacity(), 9);
	EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), std::vector<int>(source.begin(), source.end()));

	CArray<int> assigned;
	assigned = source;
	// Nine items do not fit in 7, so assignment takes the next step, 12, where the copy
	// constructor took exactly 9.
	EXPECT_EQ(assigned.capacity(), 12);
	assigned = assigned;
	EXPECT_EQ(assigned.count(), 9);
	EXPECT_EQ(assigned[8], 8);
}

} // namespace
} // namespace ZEM_UNITY_ID
