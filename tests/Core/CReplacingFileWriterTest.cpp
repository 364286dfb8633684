#include "Core/CReplacingFileWriter.h"

#include "Core/CErrorChain.h"
#include "Core/CSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zem;
using zem_test::TempFolder;

const auto& entries = zem_test::folderEntries;

TEST(CReplacingFileWriter, OldContentStaysUntilCommit)
{
	TempFolder tmp;
	tmp.write("file", "old content");
	{
		CReplacingFileWriter writer;
		ASSERT_EQ(writer.open(tmp.string("file")), nullptr);
		ASSERT_EQ(writer.write("new", 3), nullptr);
		EXPECT_EQ(tmp.read("file"), "old content");
		EXPECT_EQ(entries(tmp.path()).size(), 2u);
		ASSERT_EQ(writer.commit(), nullptr);
		EXPECT_FALSE(writer.isOpen());
	}
	EXPECT_EQ(tmp.read("file"), "new");
	EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"file"});

	// Dropped without a commit, by discard or by the destructor.
	{
		CReplacingFileWriter writer;
		ASSERT_EQ(writer.open(tmp.string("file")), nullptr);
		ASSERT_EQ(writer.write("lost", 4), nullptr);
		writer.discard();
		CErrorChain* error = writer.write("x", 1);
		EXPECT_NE(error, nullptr);
		CErrorChain::release(error);
		error = writer.commit();
		EXPECT_NE(error, nullptr);
		CErrorChain::release(error);
		ASSERT_EQ(writer.open(tmp.string("other")), nullptr);
		ASSERT_EQ(writer.write("lost", 4), nullptr);
	}
	EXPECT_EQ(tmp.read("file"), "new");
	EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"file"});
}

TEST(CReplacingFileWriter, MissingFolderFailsAtOpen)
{
	TempFolder tmp;
	CReplacingFileWriter writer;
	CErrorChain* error = writer.open(tmp.string("missing/file"));
	ASSERT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_FALSE(writer.isOpen());
	EXPECT_TRUE(entries(tmp.path()).empty());
}
