/*
 * Exercises writing to files, to a device that is always full and to the standard streams. The
 * first test carries one file through rewriting, appending and cutting, so each stage depends on
 * the bytes left by the one before. A writer can be opened again for another target, and the
 * standard streams stay open for the process when it lets go of them.
 */
#include "Core/CFileWriter.h"

#include "Core/CFileReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFileReader;
using zem::CFileWriter;
using zem::CString;
using zem_test::takeMessage;
using zem_test::TempFolder;

TEST(CFileWriter, RewriteAppendSeekAndTruncateRoundTrip)
{
	TempFolder temp;
	temp.write("out.txt", "old content that must go");
	CFileWriter writer;
	ASSERT_EQ(writer.open(temp.string("out.txt")), nullptr);
	EXPECT_NE(fcntl(writer.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
	EXPECT_EQ(temp.read("out.txt"), ""); // rewriting empties the file
	ASSERT_EQ(writer.write("hello world", 11), nullptr);
	// Lengths of zero or less write nothing and are not errors.
	EXPECT_EQ(writer.write("ignored", 0), nullptr);
	EXPECT_EQ(writer.write("ignored", -1), nullptr);
	// Position 6 is the "w"; five bytes replace the word in place and leave the position at the
	// end, 11.
	ASSERT_EQ(writer.setPosition(6), nullptr);
	ASSERT_EQ(writer.write("WORLD", 5), nullptr);
	// The Latin-1 byte E9 becomes the two bytes C3 A9, and the true adds a closing zero byte: 11 +
	// 2 + 1 + 1 = 15 bytes.
	ASSERT_EQ(writer.writeText("\xE9!", true), nullptr); // UTF-8 through the stream's default
	ASSERT_EQ(writer.flush(), nullptr);
	ASSERT_EQ(writer.close(), nullptr);
	// The length is given because the text holds a zero byte, at which a plain C string would end.
	EXPECT_EQ(temp.read("out.txt"), std::string("hello WORLD\xC3\xA9!\0", 15));

	ASSERT_EQ(writer.open(temp.string("out.txt"), true), nullptr);
	ASSERT_EQ(writer.setPosition(0), nullptr);
	ASSERT_EQ(writer.write("+", 1), nullptr); // appending ignores the position
	ASSERT_EQ(writer.close(), nullptr);
	EXPECT_EQ(temp.read("out.txt"), std::string("hello WORLD\xC3\xA9!\0+", 16));

	CFileReader reader;
	ASSERT_EQ(reader.open(temp.string("out.txt"), true), nullptr);
	ASSERT_EQ(reader.setPosition(5), nullptr);
	// A reader opened as writable may cut the file too: position 5 keeps "hello".
	ASSERT_EQ(reader.truncate(), nullptr);
	std::int64_t size = 0;
	ASSERT_EQ(reader.getSize(&size), nullptr);
	EXPECT_EQ(size, 5);
	char bytes[5] = {};
	// The position was left at the cut, the new end, so reading needs a return to the start.
	ASSERT_EQ(reader.setPosition(0), nullptr);
	ASSERT_EQ(reader.read(bytes, 5), nullptr);
	EXPECT_EQ(std::string(bytes, 5), "hello");
}

TEST(CFileWriter, Failures)
{
	TempFolder temp;
	CFileWriter writer;
	// The parent folder does not exist, so neither mode can create the file (error 2, ENOENT); the
	// message names the mode.
	EXPECT_EQ(takeMessage(writer.open(temp.string("no/such/file.txt"))),
		"Unable to open file '" + temp.file("no/such/file.txt") + "' for rewriting (error 2).");
	EXPECT_EQ(takeMessage(writer.open(temp.string("no/such/file.txt"), true)),
		"Unable to open file '" + temp.file("no/such/file.txt") + "' for appending (error 2).");
	EXPECT_FALSE(writer.isOpen());

	// This device opens normally but refuses every write with ENOSPC, error 28, which tests a full
	// disk without filling one.
	ASSERT_EQ(writer.open(CString("/dev/full")), nullptr);
	// The error comes from write() itself and does not wait for flush() or close().
	EXPECT_EQ(takeMessage(writer.write("x", 1)), "Unable to write to file '/dev/full' (error 28).");
	EXPECT_EQ(writer.flush(), nullptr); // a device with nothing to force is not an error
}

TEST(CFileWriter, StandardStreamsAreBorrowed)
{
	CFileWriter writer;
	ASSERT_EQ(writer.open(CString("*")), nullptr);
	EXPECT_EQ(writer.descriptor(), STDOUT_FILENO);
	EXPECT_TRUE(writer.path().equals("stdout"));

	::testing::internal::CaptureStderr();
	ASSERT_EQ(writer.open(CString("*e")), nullptr); // closes stdout's object first
	EXPECT_EQ(writer.descriptor(), STDERR_FILENO);
	EXPECT_TRUE(writer.path().equals("stderr"));
	EXPECT_EQ(writer.write("to stderr\n", 10), nullptr);
	EXPECT_EQ(writer.close(), nullptr);
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
	// F_GETFD fails with -1 on a closed descriptor, so this shows that the writer left both
	// streams open.
	EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
	EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
}

} // namespace
} // namespace ZEM_UNITY_ID
