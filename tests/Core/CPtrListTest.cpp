/*
 * Checks a list that owns its items through pointers. The items are counters that track how many
 * are alive and in which order they were deleted, so the tests can see leaks, double deletes and
 * deletion order. Copying a list copies the items, while moving a list or taking an item passes
 * ownership on. The fixture resets the counters before each test and requires a live count of zero
 * after it.
 */
#include "Core/CPtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Counts live instances so leaks and double deletes show up as a wrong count.
struct Tracked
{
	static inline int live = 0;
	static inline std::vector<int> deleted;
	int value = 0;

	Tracked() { ++live; }
	explicit Tracked(int v) : value(v) { ++live; }
	Tracked(const Tracked& other) : value(other.value) { ++live; }
	~Tracked()
	{
		--live;
		deleted.push_back(value);
	}
};

using List = zem::CPtrList<Tracked>;

} // namespace

// The counters are static and outlive a test, hence the reset. The check in TearDown runs after
// the test body has ended, when its local lists are already destroyed.
class CPtrList : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Tracked::live = 0;
		Tracked::deleted.clear();
	}
	void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

namespace {

// Null slots show up as -1, a value the tests give to no real item.
std::vector<int> valuesOf(const List& list)
{
	std::vector<int> values;
	for (Tracked* item : list)
		values.push_back(item != nullptr ? item->value : -1);
	return values;
}

} // namespace

TEST_F(CPtrList, AddCopiesAndAddNewDefaults)
{
	List list;
	Tracked original(7);
	Tracked* added = list.add(original);
	EXPECT_NE(added, &original);
	EXPECT_EQ(added->value, 7);
	EXPECT_EQ(list.addNew()->value, 0);
	EXPECT_EQ(list.count(), 2);
	EXPECT_EQ(list[0], added);
}

TEST_F(CPtrList, ResizeGrowsWithDefaultsAndDeletesFromTheEnd)
{
	List list;
	list.resize(5);
	EXPECT_EQ(list.count(), 5);
	// Growing reserves spare room, here 7 slots for 5 items, but constructs just the requested
	// ones.
	EXPECT_EQ(list.capacity(), 7);
	EXPECT_EQ(Tracked::live, 5);
	for (int i = 0; i < 5; ++i)
		list[i]->value = i;

	list.resize(2);
	EXPECT_EQ(list.count(), 2);
	EXPECT_EQ(Tracked::live, 2);
	EXPECT_EQ(Tracked::deleted, (std::vector<int>{4, 3, 2}));
	EXPECT_EQ(valuesOf(list), (std::vector<int>{0, 1}));
}

TEST_F(CPtrList, ClearDeletesLastToFirstAndKeepsCapacity)
{
	List list;
	for (int i = 0; i < 10; ++i)
		list.add(Tracked(i));
	// The temporaries passed to add have been deleted and recorded too, so the log is emptied
	// before the deletions under test.
	Tracked::deleted.clear();
	int capacity = list.capacity();
	list.clear();
	EXPECT_EQ(list.count(), 0);
	EXPECT_EQ(list.capacity(), capacity);
	EXPECT_EQ(Tracked::deleted, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
	EXPECT_EQ(Tracked::live, 0);
}

TEST_F(CPtrList, RemoveAtDeletesAndShifts)
{
	List list;
	for (int i = 0; i < 4; ++i)
		list.add(Tracked(i));
	list.removeAt(1);
	EXPECT_EQ(valuesOf(list), (std::vector<int>{0, 2, 3}));
	EXPECT_EQ(Tracked::live, 3);

	// The taken item now belongs to the caller, who has to delete it; the list merely closes the
	// gap.
	Tracked* taken = list.takeAt(0);
	EXPECT_EQ(taken->value, 0);
	EXPECT_EQ(valuesOf(list), (std::vector<int>{2, 3}));
	zem::zemDelete(taken);
}

TEST_F(CPtrList, InsertOwnedPlacesBeforeTheIndex)
{
	List list;
	list.add(Tracked(1));
	// The steps give 0,1, then 0,1,3, as an index equal to the count appends, and then 0,1,2,3, as
	// 2 goes in before the 3.
	list.insertOwned(0, zem::zemNew<Tracked>(0));
	list.insertOwned(2, zem::zemNew<Tracked>(3));
	list.insertOwned(2, zem::zemNew<Tracked>(2));
	EXPECT_EQ(valuesOf(list), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(CPtrList, NullSlotsAreSkippedAndCopiedAsNull)
{
	List list;
	list.add(Tracked(1));
	list.addOwned(nullptr);
	list.add(Tracked(3));

	List copy(list);
	EXPECT_EQ(valuesOf(copy), (std::vector<int>{1, -1, 3}));
	list.removeAt(1);
	EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 3}));
	// Shrinking passes over the null slot as well as the item 3, and must not try to delete the
	// null.
	copy.resize(1);
	EXPECT_EQ(valuesOf(copy), (std::vector<int>{1}));
}

TEST_F(CPtrList, CopyIsDeepWithExactCapacity)
{
	for (int n : {0, 3, 8, 9, 21})
	{
		List source;
		for (int i = 0; i < n; ++i)
			source.add(Tracked(i));
		List copy(source);
		EXPECT_EQ(copy.capacity(), n);
		EXPECT_EQ(valuesOf(copy), valuesOf(source));
		for (int i = 0; i < n; ++i)
			EXPECT_NE(copy[i], source[i]);
	}
}

TEST_F(CPtrList, AssignmentReplacesContents)
{
	List source;
	for (int i = 0; i < 9; ++i)
		source.add(Tracked(i));
	List target;
	for (int i = 0; i < 3; ++i)
		target.add(Tracked(100 + i));

	target = source;
	EXPECT_EQ(valuesOf(target), valuesOf(source));
	// Assignment leaves spare room, unlike the copy constructor, which allocates exactly as many
	// slots as there are items.
	EXPECT_EQ(target.capacity(), 12);
	// Nine originals and nine copies: the three former items of the target are gone.
	EXPECT_EQ(Tracked::live, 18);

	// Self-assignment has to keep the contents; deleting the old items before copying would lose
	// them.
	target = target;
	EXPECT_EQ(valuesOf(target), valuesOf(source));

	List moved(std::move(target));
	EXPECT_EQ(moved.count(), 9);
	EXPECT_EQ(target.count(), 0);

	List small; // inline storage is copied on a move, so ownership must still pass exactly once
	small.add(Tracked(1));
	List smallMoved(std::move(small));
	// A list that was moved from is empty and can be filled again.
	small.add(Tracked(2));
	EXPECT_EQ(valuesOf(smallMoved), (std::vector<int>{1}));
	EXPECT_EQ(valuesOf(small), (std::vector<int>{2}));
}

} // namespace
} // namespace ZEM_UNITY_ID
