/*
 * Checks a writer that replaces a file in one step. New content collects in a temporary file, and
 * commit puts it in the place of the old file; until then readers see the old content. Discarding
 * or destroying the writer without a commit leaves the target as it was and removes the temporary
 * file. The tests compare folder listings as well as contents, and they cover symbolic links and
 * file modes.
 */
#include "Core/CReplacingFileWriter.h"

#include "Core/CErrorChain.h"
#include "Core/CSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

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
		// The second entry is the temporary file, which lies in the same folder as its target.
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
		// After a discard both write and commit fail. The returned chains belong to the caller, so
		// each one is released here.
		CErrorChain* error = writer.write("x", 1);
		EXPECT_NE(error, nullptr);
		CErrorChain::release(error);
		error = writer.commit();
		EXPECT_NE(error, nullptr);
		CErrorChain::release(error);
		// A discarded writer can be opened again. This time the destructor drops the data, and
		// "other" must not appear in the folder.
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

namespace {

// The asserts return from this helper alone, so after a failure the calling test goes on to its
// own checks.
void replaceWith(const TempFolder& tmp, const std::string& name, const std::string& content)
{
	CReplacingFileWriter writer;
	ASSERT_EQ(writer.open(tmp.string(name)), nullptr);
	ASSERT_EQ(writer.write(content.data(), static_cast<std::int32_t>(content.size())), nullptr);
	ASSERT_EQ(writer.commit(), nullptr);
}

bool isLink(const std::string& path)
{
	struct stat status{};
	// lstat looks at the link itself; stat would follow it and report the file behind it.
	return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

// Settings kept as links among a user's dotfiles stay links; the file they name is replaced
// in its own folder.
TEST(CReplacingFileWriter, ALinkKeepsPointingAtTheReplacedFile)
{
	TempFolder tmp;
	ASSERT_EQ(::mkdir(tmp.file("dotfiles").c_str(), 0755), 0);
	ASSERT_EQ(::mkdir(tmp.file("settings").c_str(), 0755), 0);
	tmp.write("dotfiles/real", "old");
	struct Case
	{
		const char* link;
		std::string target; // what the link holds
		const char* file;   // the file that must end up with the content
	};
	// The order matters: "chain" points to the link made by the first case. "dangling" names a
	// file that does not exist yet, and the writer has to create it where the link points.
	const Case cases[] = {
		{"settings/relative", "../dotfiles/real", "dotfiles/real"},
		{"settings/absolute", tmp.file("dotfiles/real"), "dotfiles/real"},
		{"settings/chain", "relative", "dotfiles/real"},
		{"settings/dangling", "../dotfiles/new", "dotfiles/new"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.link);
		ASSERT_EQ(::symlink(c.target.c_str(), tmp.file(c.link).c_str()), 0);
		// The content differs per case, so a leftover from an earlier round cannot pass for the
		// new one.
		replaceWith(tmp, c.link, std::string("via ") + c.link);
		EXPECT_TRUE(isLink(tmp.file(c.link)));
		EXPECT_EQ(tmp.read(c.file), std::string("via ") + c.link);
		EXPECT_EQ(tmp.read(c.link), std::string("via ") + c.link);
	}
	// The folder holds "real" and "new"; the settings folder holds the four links.
	EXPECT_EQ(entries(tmp.file("dotfiles")).size(), 2u); // no temporary file left anywhere
	EXPECT_EQ(entries(tmp.file("settings")).size(), 4u);

	// A loop of links is refused before anything is written.
	ASSERT_EQ(::symlink("loopB", tmp.file("settings/loopA").c_str()), 0);
	ASSERT_EQ(::symlink("loopA", tmp.file("settings/loopB").c_str()), 0);
	CReplacingFileWriter writer;
	// Error 40 is ELOOP on Linux.
	EXPECT_EQ(zem_test::takeMessage(writer.open(tmp.string("settings/loopA"))),
		"Unable to replace file '" + tmp.file("settings/loopA") + "' (error 40).");
	EXPECT_FALSE(writer.isOpen());
	EXPECT_TRUE(isLink(tmp.file("settings/loopA")));
	// Four links from the cases plus the two of the loop, and no temporary file.
	EXPECT_EQ(entries(tmp.file("settings")).size(), 6u);
}

TEST(CReplacingFileWriter, TheReplacedFilesModeIsKept)
{
	TempFolder tmp;
	tmp.write("private", "old");
	ASSERT_EQ(::chmod(tmp.file("private").c_str(), 0600), 0);
	replaceWith(tmp, "private", "new");
	struct stat status{};
	ASSERT_EQ(::stat(tmp.file("private").c_str(), &status), 0);
	// The mask cuts off the file type bits, leaving the permission bits and the set-id and sticky
	// bits.
	EXPECT_EQ(status.st_mode & 07777, 0600u);
	EXPECT_EQ(status.st_uid, ::getuid());
	EXPECT_EQ(tmp.read("private"), "new");
}

} // namespace
} // namespace ZEM_UNITY_ID
