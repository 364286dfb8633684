/*
 * Exercises locking, truncating and handing over open files through reader and writer objects on
 * files in a temporary folder. Calls report failure through a returned chain, with null for
 * success, while whether a lock was obtained comes back separately through a bool. A forked child
 * probes each lock from outside, because isLocked() tells only what the object itself believes.
 * The last test follows one file from a locked reader to the writer that takes it over, rewrites
 * it and gives up the lock on closing.
 */
#include "Core/CFileBase.h"

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "support/LockHolder.h"
#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFileBase;
using zem::CFileReader;
using zem::CFileWriter;
using zem_test::takeMessage;
using zem_test::LockHolder;
using zem_test::TempFolder;

namespace {

// Whether another process could take the lock now.
bool lockableElsewhere(const std::string& path)
{
	// lockf locks belong to a process and are not inherited over fork, so the child competes for
	// the lock as a stranger would.
	pid_t pid = fork();
	if (pid == 0)
	{
		// A descriptor open for writing is needed for lockf; a failed open counts as not lockable.
		int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
		// F_TLOCK returns at once instead of waiting, and length 0 covers the file to its end. The
		// lock vanishes with the child, so probing leaves nothing behind. _exit skips the exit
		// handlers and buffered output copied from the parent.
		_exit(file >= 0 && lockf(file, F_TLOCK, 0) == 0 ? 0 : 1);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(CFileBase, TimeoutText)
{
	// Milliseconds become seconds with three decimals, so the remainder needs zero padding: 50
	// must give 0.050, not 0.50.
	EXPECT_TRUE(CFileBase::timeoutText(2500).equals("2.500"));
	EXPECT_TRUE(CFileBase::timeoutText(50).equals("0.050"));
	EXPECT_TRUE(CFileBase::timeoutText(1).equals("0.001"));
}

ZEM_THREAD_TEST(CFileBase, LockHeldByAnotherProcess)
{
	TempFolder temp;
	temp.write("list.txt", "0123456789");
	LockHolder holder(temp.file("list.txt"));
	ASSERT_TRUE(holder.locked());

	CFileReader reader;
	ASSERT_EQ(reader.open(temp.string("list.txt"), true), nullptr);
	// A position other than 0 shows whether a lock attempt moves it without putting it back.
	ASSERT_EQ(reader.setPosition(4), nullptr);
	// Starts true, so the false checked below must have been written by lock().
	bool locked = true;
	// With a limit of 0 a lock held elsewhere is an ordinary answer: no error, just false.
	ASSERT_EQ(reader.lock(&locked, 0, 10), nullptr);
	EXPECT_FALSE(locked);
	EXPECT_FALSE(reader.isLocked());

	// The full 2.5 s of the real caller would only slow the run; the wait is the same.
	auto start = std::chrono::steady_clock::now();
	// With a positive limit, running out of time is an error, unlike the refusal above.
	EXPECT_EQ(takeMessage(reader.lock(&locked, 200, 10)), "Lock wait timeout after 0.200 seconds.");
	double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// The lower bound proves that the whole limit was waited out; the upper one is loose so that a
	// busy machine still passes.
	EXPECT_GE(waited, 0.2);
	EXPECT_LT(waited, 2.0);
	EXPECT_FALSE(locked);
	std::int64_t position = 0;
	ASSERT_EQ(reader.getPosition(&position), nullptr);
	EXPECT_EQ(position, 4); // every attempt puts the position back

	// Without a limit the wait ends when the other process lets go.
	std::thread releaser(
		[&holder]
		{
			// The delay lets lock() meet the held lock and start waiting before it is released.
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			holder.release();
		});
	// EXPECT and not ASSERT: returning here would destroy a thread not yet joined, which ends the
	// program.
	EXPECT_EQ(reader.lock(&locked, -1, 5), nullptr);
	releaser.join();
	EXPECT_TRUE(locked);
	EXPECT_TRUE(reader.isLocked());
	ASSERT_EQ(reader.getPosition(&position), nullptr);
	EXPECT_EQ(position, 4);
	EXPECT_FALSE(lockableElsewhere(temp.file("list.txt")));

	ASSERT_EQ(reader.close(), nullptr); // unlocks
	EXPECT_FALSE(reader.isLocked());
	EXPECT_TRUE(lockableElsewhere(temp.file("list.txt")));
}

// Two plug-in instances in one host share the process: the lock must still exclude them.
TEST(CFileBase, LockExcludesOtherObjectsOfTheSameProcess)
{
	TempFolder temp;
	temp.write("shared.txt", "0123456789");
	CFileReader owner;
	CFileReader second;
	ASSERT_EQ(owner.open(temp.string("shared.txt"), true), nullptr);
	ASSERT_EQ(second.open(temp.string("shared.txt"), true), nullptr);
	bool locked = false;
	ASSERT_EQ(owner.lock(&locked, 0, 0), nullptr);
	ASSERT_TRUE(locked);
	// The bool still holds true from the owner's call, so the false below is the second reader's
	// own answer.
	ASSERT_EQ(second.lock(&locked, 0, 0), nullptr);
	EXPECT_FALSE(locked);
	EXPECT_FALSE(second.isLocked());

	// Closing some other descriptor of the file leaves the owner's lock in place.
	{
		// This reader closes its descriptor when the scope ends. Ordinary POSIX record locks would
		// be dropped by that, since closing any descriptor of a file releases the process's locks
		// on it.
		CFileReader third;
		ASSERT_EQ(third.open(temp.string("shared.txt")), nullptr);
	}
	EXPECT_FALSE(lockableElsewhere(temp.file("shared.txt")));
	ASSERT_EQ(second.close(), nullptr);
	EXPECT_FALSE(lockableElsewhere(temp.file("shared.txt")));
	EXPECT_TRUE(owner.isLocked());

	ASSERT_EQ(owner.close(), nullptr);
	// The refused reader can be opened again and gets the lock, which shows that the owner's close
	// released it.
	ASSERT_EQ(second.open(temp.string("shared.txt"), true), nullptr);
	ASSERT_EQ(second.lock(&locked, 0, 0), nullptr);
	EXPECT_TRUE(locked);
}

TEST(CFileBase, LockErrorOnAReadOnlyDescriptor)
{
	TempFolder temp;
	temp.write("ro.txt", "x");
	CFileReader reader;
	ASSERT_EQ(reader.open(temp.string("ro.txt")), nullptr);
	// Starts true to show that the error path writes false as well.
	bool locked = true;
	// An exclusive lock needs write access: EBADF, not a lock held elsewhere.
	EXPECT_EQ(takeMessage(reader.lock(&locked, 1000, 10)),
		"Unable to lock file '" + temp.file("ro.txt") + "' (error 9).");
	EXPECT_FALSE(locked);
}

// The cut is made at the current position: at 2, "abcdef" becomes "ab". Without write access the
// call is refused and the content stays whole.
TEST(CFileBase, TruncateNeedsWriteAccess)
{
	TempFolder temp;
	temp.write("t.txt", "abcdef");
	CFileReader reader;
	ASSERT_EQ(reader.open(temp.string("t.txt")), nullptr);
	ASSERT_EQ(reader.setPosition(2), nullptr);
	EXPECT_EQ(takeMessage(reader.truncate()),
		"Unable to truncate file '" + temp.file("t.txt") + "' - file is not writable.");
	EXPECT_EQ(temp.read("t.txt"), "abcdef");

	// Opening again without a close replaces the read-only descriptor, so the position has to be
	// set anew.
	ASSERT_EQ(reader.open(temp.string("t.txt"), true), nullptr);
	ASSERT_EQ(reader.setPosition(2), nullptr);
	ASSERT_EQ(reader.truncate(), nullptr);
	EXPECT_EQ(temp.read("t.txt"), "ab");
}

// inherit() moves the open file with its path and lock from one object to another. A refused call
// leaves the source open.
TEST(CFileBase, InheritRewritesALockedFileInPlace)
{
	TempFolder temp;
	temp.write("p.txt", "first version, long");
	CFileWriter writer;
	CFileReader closed;
	EXPECT_EQ(takeMessage(writer.inherit(closed)), "Unable to inherit file - file not open.");

	CFileReader readOnly;
	ASSERT_EQ(readOnly.open(temp.string("p.txt")), nullptr);
	EXPECT_EQ(takeMessage(writer.inherit(readOnly)),
		"Unable to inherit file '" + temp.file("p.txt") + "' - file is not writable.");
	EXPECT_TRUE(readOnly.isOpen());

	CFileReader reader;
	ASSERT_EQ(reader.open(temp.string("p.txt"), true), nullptr);
	bool locked = false;
	ASSERT_EQ(reader.lock(&locked, 0, 0), nullptr);
	ASSERT_TRUE(locked);
	char bytes[5] = {};
	// Moves the position to 5, so the 0 expected after inherit() proves a rewind.
	ASSERT_EQ(reader.read(bytes, 5), nullptr);

	ASSERT_EQ(writer.inherit(reader), nullptr);
	EXPECT_FALSE(reader.isOpen());
	EXPECT_TRUE(reader.path().isEmpty());
	EXPECT_FALSE(reader.isLocked());
	EXPECT_TRUE(writer.isLocked());
	EXPECT_EQ(zem_test::utf8Of(writer.path()), temp.file("p.txt"));
	std::int64_t position = -1;
	ASSERT_EQ(writer.getPosition(&position), nullptr);
	EXPECT_EQ(position, 0);

	// Six bytes overwrite the start of the 19 old ones; truncate() at position 6 then removes the
	// other 13.
	ASSERT_EQ(writer.write("second", 6), nullptr);
	ASSERT_EQ(writer.truncate(), nullptr);
	// The lock has been held through handover and rewriting, so no other process could lock the
	// file between the two versions.
	EXPECT_FALSE(lockableElsewhere(temp.file("p.txt")));
	ASSERT_EQ(writer.close(), nullptr);
	EXPECT_TRUE(lockableElsewhere(temp.file("p.txt")));
	EXPECT_EQ(temp.read("p.txt"), "second");
	// Closing an object whose file was taken over is not an error.
	EXPECT_EQ(reader.close(), nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
