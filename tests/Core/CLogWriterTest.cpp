/*
 * Checks the shared log file: the first line after a path is set or the log is restarted replaces
 * the file, and later lines append. The fixture seeds the file with old text, so both a truncation
 * and an untouched file show in its contents. The path outlives a test, so teardown clears it
 * before deleting the file.
 */
#include "Core/CLogWriter.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::isLogFileEnabled;
using zem::kLogLineMax;
using zem::restartLog;
using zem::setLogFilePath;
using zem::writeLog;

class CLogWriter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The process id keeps test processes that run side by side off the same file.
		mPath = ::testing::TempDir() + "zem_log_" + std::to_string(getpid()) + ".txt";
		std::ofstream(mPath) << "left over from an earlier run\n";
	}
	void TearDown() override
	{
		setLogFilePath("");
		std::remove(mPath.c_str());
	}
	std::string contents() const
	{
		std::ifstream in(mPath, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	std::string mPath;
};

TEST_F(CLogWriter, FirstLineTruncatesLaterLinesAppend)
{
	setLogFilePath(mPath.c_str());
	ASSERT_TRUE(isLogFileEnabled());
	writeLog("first");
	// The false holds back the newline, so the next text continues this line.
	writeLog("second ", false);
	writeLog("continued");
	EXPECT_EQ(contents(), "first\nsecond continued\n");

	restartLog();
	writeLog("after restart");
	writeLog("more");
	EXPECT_EQ(contents(), "after restart\nmore\n");
}

TEST_F(CLogWriter, LongLinesAreCut)
{
	setLogFilePath(mPath.c_str());
	std::string longLine(3000, 'x');
	writeLog(longLine.c_str());
	EXPECT_EQ(contents(), std::string(kLogLineMax, 'x') + "\n");
}

TEST_F(CLogWriter, EmptyPathWritesNothing)
{
	setLogFilePath("");
	EXPECT_FALSE(isLogFileEnabled());
	writeLog("lost");
	EXPECT_EQ(contents(), "left over from an earlier run\n");
}

ZEM_THREAD_TEST_F(CLogWriter, ConcurrentLinesNeverInterleave)
{
	setLogFilePath(mPath.c_str());
	constexpr int kThreads = 4;
	constexpr int kLines = 200;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([t] {
			std::string line(40, static_cast<char>('a' + t));
			for (int i = 0; i < kLines; ++i)
				writeLog(line.c_str());
		});
	for (auto& thread : threads)
		thread.join();
	std::string text = contents();
	// Each line is 40 letters and a newline, so 4 threads with 200 lines give 32800 bytes; a lost
	// line makes the file shorter.
	ASSERT_EQ(text.size(), std::size_t(kThreads * kLines * 41));
	for (std::size_t at = 0; at < text.size(); at += 41)
	{
		ASSERT_EQ(text[at + 40], '\n');
		// A slot mixing two threads' letters would differ from its own first letter repeated.
		EXPECT_EQ(text.substr(at, 40), std::string(40, text[at]));
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
