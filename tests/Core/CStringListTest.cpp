/*
 * Exercises a list that owns its strings through pointers: adding, removing, resizing, clearing
 * and copying. The checks look at pointers and capacity as well as text, since separate strings
 * and reused slots do not show in the text alone.
 */
#include "Core/CStringList.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CStringList;

TEST(CStringList, AddKeepsCopiesAndRemoveAtShiftsDown)
{
	CStringList list;
	CString source("first");
	CString* added = list.add(source);
	source.append(" changed");
	EXPECT_TRUE(added->equals("first"));
	list.add("second");
	EXPECT_TRUE(list.addNew()->isEmpty());
	list.add(CString(U"fourth"));
	ASSERT_EQ(list.count(), 4);

	// Removing "second" moves the empty string to index 1 and the 32-bit "fourth" to index 2.
	list.removeAt(1);
	ASSERT_EQ(list.count(), 3);
	EXPECT_TRUE(list[0]->equals("first"));
	EXPECT_TRUE(list[1]->isEmpty());
	EXPECT_TRUE(list[2]->isWide());
}

TEST(CStringList, ResizeAddsEmptyStringsAndDeletesFromTheEnd)
{
	CStringList list;
	list.resize(5);
	ASSERT_EQ(list.count(), 5);
	EXPECT_GE(list.capacity(), 5);
	for (const CString* s : list)
	{
		ASSERT_NE(s, nullptr);
		EXPECT_TRUE(s->isEmpty());
		EXPECT_FALSE(s->isWide());
	}
	list[1]->append("kept");
	list.resize(2);
	ASSERT_EQ(list.count(), 2);
	EXPECT_TRUE(list[1]->equals("kept"));
	list.resize(0);
	EXPECT_TRUE(list.isEmpty());
}

TEST(CStringList, ClearKeepsTheCapacityAndSkipsNullSlots)
{
	CStringList list;
	for (int i = 0; i < 12; ++i)
		list.add(CString::fromInt(i));
	// A slot may hold null, so clearing has to cope with 12 strings and one empty slot.
	list.addOwned(nullptr);
	const int capacity = list.capacity();
	list.clear();
	EXPECT_EQ(list.count(), 0);
	EXPECT_EQ(list.capacity(), capacity);
	list.add("again");
	EXPECT_EQ(list.capacity(), capacity);
}

TEST(CStringList, CopiesAreDeep)
{
	CStringList source;
	for (int i = 0; i < 10; ++i)
		source.add(CString("a string long enough for a heap block ") + CString::fromInt(i));

	CStringList copy(source);
	ASSERT_EQ(copy.count(), 10);
	// A copy-constructed list gets exactly the room it needs, while the assigned list below grows
	// in steps and ends with two spare slots.
	EXPECT_EQ(copy.capacity(), 10);
	copy[3]->assign("changed");
	EXPECT_TRUE(source[3]->equals("a string long enough for a heap block 3"));
	EXPECT_NE(copy[0], source[0]);

	CStringList assigned;
	assigned.add("replaced");
	assigned = source;
	ASSERT_EQ(assigned.count(), 10);
	EXPECT_EQ(assigned.capacity(), 12); // 1, 2, 4, 7, 12
	for (int i = 0; i < 10; ++i)
	{
		EXPECT_EQ(CString::compare(*assigned[i], *source[i]), 0);
		EXPECT_NE(assigned[i], source[i]);
	}
	// Self-assignment must not delete the strings before they are copied.
	assigned = assigned;
	EXPECT_EQ(assigned.count(), 10);
}

} // namespace
} // namespace ZEM_UNITY_ID
