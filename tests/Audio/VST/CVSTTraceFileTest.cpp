#include "Audio/VST/CVSTTraceFile.h"
#include "support/TempFolder.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::TempFolder;

std::vector<std::string> linesOf(const std::string& path)
{
	std::ifstream in(path);
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

bool writeText(CVSTTraceFile& file, const std::string& text)
{
	return file.writeLine(text.data(), text.size());
}

// What the log refuses to open, at once: a FIFO no one reads (opening it for writing would wait
// for a reader for good), a FIFO someone reads, a device, a folder. Each is said why.
ZEM_THREAD_TEST(CVSTTraceFile, OnlyARegularFileIsOpenedAndNothingWaits)
{
	TempFolder folder;
	const std::string fifo = folder.file("trace.fifo");
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	{
		// On another thread: were the open to wait, the test opens a reader to set it free.
		auto opened = std::async(std::launch::async, [&] {
			CVSTTraceFile file;
			const char* reason = nullptr;
			const bool isOpen = file.open(fifo.c_str(), CVSTTraceFile::kDefaultCapBytes, reason);
			return std::make_pair(isOpen, reason != nullptr);
		});
		const bool isDone = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
		if (!isDone)
		{
			const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
			opened.wait();
			::close(reader);
		}
		EXPECT_TRUE(isDone) << "the open waited for a reader of the FIFO";
		const auto [isOpen, hasReason] = opened.get();
		EXPECT_FALSE(isOpen);
		EXPECT_TRUE(hasReason);
	}
	const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	for (const std::string& path : {fifo, std::string("/dev/null"), folder.path()})
	{
		CVSTTraceFile file;
		const char* reason = nullptr;
		EXPECT_FALSE(file.open(path.c_str(), CVSTTraceFile::kDefaultCapBytes, reason)) << path;
		EXPECT_NE(reason, nullptr) << path;
		EXPECT_FALSE(file.isOpen()) << path;
		EXPECT_FALSE(writeText(file, "a line")) << path;
	}
	::close(reader);
}

// A file at its cap takes no more lines: the last says that the log stopped, the file stays within
// the cap, also when it held lines of an earlier run and when another writer appends meanwhile.
TEST(CVSTTraceFile, TheLogStopsAtItsCapWithALastLineSayingSo)
{
	TempFolder folder;
	const std::string path = folder.file("trace.log");
	{
		std::ofstream earlier(path);
		earlier << "an earlier run\n";
	}
	constexpr std::uint64_t kCap = 4096;
	CVSTTraceFile file;
	CVSTTraceFile other;
	const char* reason = nullptr;
	ASSERT_TRUE(file.open(path.c_str(), kCap, reason));
	ASSERT_TRUE(other.open(path.c_str(), kCap, reason));
	int written = 0;
	const std::string line(60, 'x');
	while (written < 1000 && writeText(file, line + std::to_string(written)))
	{
		++written;
		if (written == 10)
		{
			EXPECT_TRUE(writeText(other, "from another writer"));
		}
	}
	EXPECT_GT(written, 10);
	EXPECT_LT(written, 1000) << "no cap";
	EXPECT_FALSE(file.isOpen());
	EXPECT_FALSE(writeText(file, "after the stop"));
	struct stat status
	{
	};
	ASSERT_EQ(::stat(path.c_str(), &status), 0);
	EXPECT_LE(std::uint64_t(status.st_size), kCap);
	const std::vector<std::string> lines = linesOf(path);
	ASSERT_EQ(lines.size(), std::size_t(written) + 3);
	EXPECT_EQ(lines.front(), "an earlier run");
	EXPECT_EQ(lines[11], "from another writer");
	EXPECT_NE(lines.back().find("stopped"), std::string::npos) << lines.back();
	EXPECT_NE(lines.back().find("4096"), std::string::npos) << lines.back();
}

// Two writers, each with an open of its own (as two processes tracing into one file have): every
// line comes out whole, none cut by the other's.
ZEM_THREAD_TEST(CVSTTraceFile, TwoWritersNeverCutEachOthersLines)
{
	TempFolder folder;
	const std::string path = folder.file("trace.log");
	constexpr int kLines = 3000;
	const auto lineOf = [](char mark, int i) { return std::string(1, mark) + std::to_string(i) + ' ' + std::string(40 + i % 97, mark); };
	const auto writeLines = [&](char mark) {
		CVSTTraceFile file;
		const char* reason = nullptr;
		EXPECT_TRUE(file.open(path.c_str(), CVSTTraceFile::kDefaultCapBytes, reason));
		for (int i = 0; i < kLines; ++i)
			EXPECT_TRUE(writeText(file, lineOf(mark, i)));
	};
	std::thread first(writeLines, 'a');
	std::thread second(writeLines, 'b');
	first.join();
	second.join();
	std::set<std::string> expected;
	for (const char mark : {'a', 'b'})
		for (int i = 0; i < kLines; ++i)
			expected.insert(lineOf(mark, i));
	const std::vector<std::string> lines = linesOf(path);
	EXPECT_EQ(lines.size(), std::size_t(2 * kLines));
	std::set<std::string> seen;
	int torn = 0;
	for (const std::string& line : lines)
	{
		if (expected.count(line) == 0)
			++torn;
		else
			seen.insert(line);
	}
	EXPECT_EQ(torn, 0);
	EXPECT_EQ(seen.size(), expected.size());
}

} // namespace
} // namespace ZEM_UNITY_ID
