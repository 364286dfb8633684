/*
 * Checks a list file that maps names to numeric ids, one "id;name" line per entry. Opening reads
 * the entries and keeps the existing file locked; asking for a name returns its id or gives it the
 * next free one; saving writes the list back and lets the file go. The tests run this cycle on
 * temp files, including missing, untidy and locked ones.
 */
#include "Core/CProfilerList.h"

#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "support/LockHolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::LockHolder;
using zem_test::TempFolder;
using zem_test::takeMessage;

TEST(CProfilerList, CreatesMissingFileAndNumbersNewNames)
{
	TempFolder folder;
	CProfilerList list(folder.string("profiler.lst"));
	ASSERT_EQ(takeMessage(list.open(-1)), "");
	// An empty list reports -1, so the first new name gets -1 + 1 = 0.
	EXPECT_EQ(list.highestId(), -1);
	EXPECT_FALSE(list.isFileKept());
	EXPECT_EQ(list.getId("a"), 0);
	EXPECT_EQ(list.getId("b"), 1);
	EXPECT_EQ(list.getId("a"), 0);
	EXPECT_EQ(list.getId(CString(U"\u20AC")), 2);
	ASSERT_EQ(takeMessage(list.save()), "");
	EXPECT_EQ(folder.read("profiler.lst"), "0;a\n1;b\n2;\xE2\x82\xAC\n");
}

TEST(CProfilerList, ReadsEntries)
{
	struct Case
	{
		const char* content;
		int highest;
		const char* saved;
	};
	// Blank lines, carriage returns, leading spaces and a third field vanish on saving. A line
	// without a separator keeps its id with an empty name, and the last line needs no newline.
	const Case cases[] = {
		{"3;alpha\n7;beta\n", 7, "3;alpha\n7;beta\n"},
		{"x;gamma\n\n   \n", 0, "0;gamma\n"},
		{"1;a\r\n2;b\r\n", 2, "1;a\n2;b\n"},
		{"  4;d;extra\n5\n6;", 6, "4;d\n5;\n6;\n"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.content);
		TempFolder folder;
		folder.write("p.lst", c.content);
		CProfilerList list(folder.string("p.lst"));
		ASSERT_EQ(takeMessage(list.open(0)), "");
		EXPECT_EQ(list.highestId(), c.highest);
		ASSERT_EQ(takeMessage(list.save()), "");
		EXPECT_EQ(folder.read("p.lst"), c.saved);
	}
	TempFolder folder;
	folder.write("p.lst", "3;alpha\n7;beta\n");
	CProfilerList list(folder.string("p.lst"));
	ASSERT_EQ(takeMessage(list.open(100)), "");
	EXPECT_EQ(list.getId("beta"), 7);
	// New ids follow the highest one, 7 + 1 = 8; the gap between 3 and 7 is not filled.
	EXPECT_EQ(list.getId("new"), 8);
}

TEST(CProfilerList, FailsWhileLockedElsewhere)
{
	TempFolder folder;
	folder.write("p.lst", "1;a\n");
	LockHolder holder(folder.file("p.lst"));
	ASSERT_TRUE(holder.locked());
	CProfilerList list(folder.string("p.lst"));
	EXPECT_EQ(takeMessage(list.open(0)), "File was not locked.");
	// The wait is given in milliseconds, and 0 fails at once with a different message.
	EXPECT_EQ(takeMessage(list.open(30)), "Lock wait timeout after 0.030 seconds.");
	EXPECT_EQ(list.count(), 0);
	EXPECT_FALSE(list.isFileKept());
	holder.release();
	// A failed open leaves the list empty and usable, so the same object can try again.
	ASSERT_EQ(takeMessage(list.open(-1)), "");
	EXPECT_EQ(list.count(), 1);
}

TEST(CProfilerList, KeepsLockedFileAndCutsItOnSave)
{
	TempFolder folder;
	// The later line takes id 1 over, so the list written back is shorter than the file.
	folder.write("p.lst", "1;first-long-name\n1;b\n");
	CProfilerList list(folder.string("p.lst"));
	ASSERT_EQ(takeMessage(list.open(0)), "");
	EXPECT_TRUE(list.isFileKept());
	ASSERT_EQ(takeMessage(list.save()), "");
	EXPECT_FALSE(list.isFileKept());
	// The new text is 4 bytes and the old file had 22; without the cut, 18 old bytes would follow
	// it.
	EXPECT_EQ(folder.read("p.lst"), "1;b\n");

	CProfilerList fresh(folder.string("p.lst"));
	ASSERT_EQ(takeMessage(fresh.open(-1)), "");
	EXPECT_EQ(fresh.getId("c"), 2);
	ASSERT_EQ(takeMessage(fresh.save()), "");
	EXPECT_EQ(folder.read("p.lst"), "1;b\n2;c\n");
}

} // namespace
} // namespace ZEM_UNITY_ID
