/*
 * Exercises reading from regular files and from standard input. One kind of read fails unless
 * every requested byte arrives, another reports how many it got, and both move the position that
 * seeking and skipping work with. A reader can be opened again after a failed open or while still
 * open, and a failed open keeps the path. The standard input test puts a pipe in place of the
 * process's descriptor 0 and has to restore the old one at the end.
 */
#include "Core/CFileReader.h"

#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFileReader;
using zem::CString;
using zem_test::takeMessage;
using zem_test::TempFolder;

TEST(CFileReader, ReadsExactlyAndFailsPastTheEnd)
{
	TempFolder temp;
	temp.write("data.bin", "0123456789");
	CFileReader reader;
	ASSERT_EQ(reader.open(temp.string("data.bin")), nullptr);
	EXPECT_TRUE(reader.isOpen());
	EXPECT_FALSE(reader.isWritable());
	// Close-on-exec keeps the descriptor from leaking into programs the process starts.
	EXPECT_NE(fcntl(reader.descriptor(), F_GETFD) & FD_CLOEXEC, 0);

	char bytes[16] = {};
	ASSERT_EQ(reader.read(bytes, 10), nullptr);
	EXPECT_EQ(std::string(bytes, 10), "0123456789");
	// The position is at the end here, where reading even one byte would fail; counts of zero or
	// less still succeed.
	EXPECT_EQ(reader.read(bytes, 0), nullptr);
	EXPECT_EQ(reader.read(bytes, -3), nullptr);

	ASSERT_EQ(reader.setPosition(0), nullptr);
	const std::string path = temp.file("data.bin");
	// The failed read has consumed the ten bytes it found, which leaves the position at the end
	// for the next check.
	EXPECT_EQ(takeMessage(reader.read(bytes, 11)),
		"Unable to read from file '" + path + "' (required 11 bytes, read 10 bytes).");

	// The count goes in as the number of bytes wanted and comes out as the number received.
	std::int32_t count = 4;
	ASSERT_EQ(reader.readAvailable(bytes, &count), nullptr);
	EXPECT_EQ(count, 0); // at the end

	ASSERT_EQ(reader.setPosition(6), nullptr);
	count = 8;
	// Eight bytes are wanted at position 6 of 10, so four arrive and there is no error.
	ASSERT_EQ(reader.readAvailable(bytes, &count), nullptr);
	EXPECT_EQ(count, 4);
	EXPECT_EQ(std::string(bytes, 4), "6789");

	ASSERT_EQ(reader.setPosition(2), nullptr);
	// 2 + 3 = 5, so the next two bytes are "56" and the position becomes 7.
	ASSERT_EQ(reader.skip(3), nullptr);
	ASSERT_EQ(reader.read(bytes, 2), nullptr);
	EXPECT_EQ(std::string(bytes, 2), "56");
	ASSERT_EQ(reader.skip(100), nullptr); // past the end is allowed
	std::int64_t position = 0;
	// 7 + 100 = 107: skipping does not stop at the file's size, and only the next read fails.
	ASSERT_EQ(reader.getPosition(&position), nullptr);
	EXPECT_EQ(position, 107);
	EXPECT_EQ(takeMessage(reader.read(bytes, 1)),
		"Unable to read from file '" + path + "' (required 1 bytes, read 0 bytes).");

	// Neither the start nor the end, so a getSize() that seeks without returning would be noticed.
	ASSERT_EQ(reader.setPosition(3), nullptr);
	std::int64_t size = 0;
	ASSERT_EQ(reader.getSize(&size), nullptr);
	EXPECT_EQ(size, 10);
	ASSERT_EQ(reader.getPosition(&position), nullptr);
	EXPECT_EQ(position, 3); // getSize leaves the position

	ASSERT_EQ(reader.close(), nullptr);
	EXPECT_FALSE(reader.isOpen());
	EXPECT_TRUE(reader.path().isEmpty());
	EXPECT_EQ(reader.close(), nullptr);
}

TEST(CFileReader, OpenFailures)
{
	TempFolder temp;
	CFileReader reader;
	zem::CErrorChain* error = reader.open(temp.string("missing.bin"));
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(zem_test::utf8Of(error->line(1)).rfind("Core/CFileReader( ", 0), 0u);
	EXPECT_EQ(takeMessage(error), "Unable to open file '" + temp.file("missing.bin") + "' for reading (error 2).");
	EXPECT_FALSE(reader.isOpen());
	EXPECT_EQ(zem_test::utf8Of(reader.path()), temp.file("missing.bin")); // still named

	// Backslashes travel as forward slashes, to the system and into messages.
	temp.write("back.txt", "b");
	// Every separator of a valid path is turned round, so the open succeeds only if the reader
	// turns them back.
	std::string backslashed = temp.file("back.txt");
	for (char& c : backslashed)
		if (c == '/')
			c = '\\';
	ASSERT_EQ(reader.open(CString(backslashed.c_str())), nullptr);
	EXPECT_EQ(zem_test::utf8Of(reader.path()), temp.file("back.txt"));
	std::int64_t size = 0;
	ASSERT_EQ(reader.getSize(&size), nullptr);
	EXPECT_EQ(size, 1);

	// A writable reader creates the file.
	ASSERT_EQ(reader.open(temp.string("created.bin"), true), nullptr);
	EXPECT_TRUE(reader.isWritable());
	EXPECT_EQ(temp.read("created.bin"), "");
}

ZEM_THREAD_TEST(CFileReader, StandardInputIsBorrowedAndReadCompletely)
{
	// Keeps the real standard input so that it can be put back for the tests that follow.
	int saved = dup(STDIN_FILENO);
	ASSERT_GE(saved, 0);
	int channel[2];
	ASSERT_EQ(pipe(channel), 0);
	ASSERT_EQ(dup2(channel[0], STDIN_FILENO), STDIN_FILENO);
	// Descriptor 0 is now the pipe's only read end.
	close(channel[0]);
	// The second half is written only once the reader has taken the first from the pipe: its
	// first read comes back short, and it must read again for the rest.
	bool firstReadWasShort = false;
	std::thread writer(
		[out = channel[1], &firstReadWasShort]
		{
			EXPECT_EQ(write(out, "abc", 3), 3);
			// The deadline keeps a reader that never takes the first half from hanging the test.
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			// Starts at the number of bytes written, so the loop runs at least until the pipe has
			// been asked once.
			int waiting = 3;
			while (waiting > 0 && std::chrono::steady_clock::now() < deadline)
			{
				std::this_thread::yield();
				// FIONREAD gives the number of bytes still unread in the pipe; 0 means that the
				// reader has taken "abc".
				if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0)
					break;
			}
			firstReadWasShort = waiting == 0;
			EXPECT_EQ(write(out, "def", 3), 3);
			// Closing the write end lets a reader that wants more see the end of the data instead
			// of blocking forever.
			close(out);
		});

	// The results are kept and compared after the join. Up to there only EXPECT is used, since an
	// early return would leave the thread unjoined and descriptor 0 replaced.
	std::string text;
	std::string sizeMessage;
	{
		CFileReader reader;
		EXPECT_EQ(reader.open(CString("*")), nullptr);
		EXPECT_EQ(reader.descriptor(), STDIN_FILENO);
		EXPECT_TRUE(reader.path().equals("stdin"));
		char bytes[6] = {};
		EXPECT_EQ(reader.read(bytes, 6), nullptr);
		text.assign(bytes, 6);
		std::int64_t size = 0;
		// A pipe cannot seek, so asking for its size fails with error 29, ESPIPE.
		sizeMessage = takeMessage(reader.getSize(&size));
		EXPECT_EQ(reader.close(), nullptr);
	}
	// The join also makes the flag written by the thread valid to read here.
	writer.join();
	EXPECT_TRUE(firstReadWasShort);
	EXPECT_EQ(text, "abcdef");
	EXPECT_EQ(sizeMessage, "Unable to get file's 'stdin' size (error 29).");
	EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1); // closing the reader left the descriptor open
	dup2(saved, STDIN_FILENO);
	close(saved);
}

} // namespace
} // namespace ZEM_UNITY_ID
