/*
 * Feeds URI lists as raw bytes to the reader and compares the local paths it appends. Well-formed
 * lists give decoded paths in list order, malformed ones give an error and leave the caller's list
 * as it was, and mutated input goes through a shared checker.
 */
#include "Platform/CUriListReader.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/UriListFuzzCheck.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CStringList;
using zem::CUriListReader;

namespace {

CErrorChain* read(const std::string& text, CStringList& paths)
{
	// Passes the length explicitly, so the bytes need no terminator and may contain NUL.
	return CUriListReader::readFilePaths(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), paths);
}

std::vector<std::string> narrow(const CStringList& paths)
{
	std::vector<std::string> result;
	for (int i = 0; i < paths.count(); ++i)
		result.emplace_back(paths[i]->toNarrow().c_str());
	return result;
}

} // namespace

TEST(CUriListReader, ReadsLocalFilePaths)
{
	const struct
	{
		const char* list;
		std::vector<std::string> paths;
	} cases[] = {
		{"file:///home/a/Kick.wav\r\nfile:///tmp/b%20c.csv\r\n", {"/home/a/Kick.wav", "/tmp/b c.csv"}},
		// Comments, blank lines, bare LF, other schemes and other hosts name nothing to open.
		{"# dragged from a browser\n\nhttp://example.com/x.wav\nfile://elsewhere.example/x\nfile:/tmp/one", {"/tmp/one"}},
		{"FILE://localhost/tmp/Upper%2fcase?query#part", {"/tmp/Upper/case"}},
		{"", {}},
	};
	for (const auto& item : cases)
	{
		CStringList paths;
		ASSERT_EQ(nullptr, read(item.list, paths)) << item.list;
		EXPECT_EQ(item.paths, narrow(paths)) << item.list;
	}

	// Escaped UTF-8 reads as the characters it encodes.
	CStringList paths;
	ASSERT_EQ(nullptr, read("file:///tmp/%C3%A9t%C3%A9%E2%82%AC.wav\r\n", paths));
	ASSERT_EQ(1, paths.count());
	// "/tmp/" fills indexes 0 to 4, so the first accented letter is at 5 and the euro sign at 8:
	// each escaped sequence became one character.
	EXPECT_EQ(0xE9u, static_cast<unsigned>(paths[0]->charAt(5)));
	EXPECT_EQ(0x20ACu, static_cast<unsigned>(paths[0]->charAt(8)));
}

TEST(CUriListReader, MalformedListsAppendNothing)
{
	// The first two lists begin with a valid line, which must not be appended either. In the path
	// limit case the leading slash makes the path one byte too long, and the last case shows that
	// comment bytes count towards the list limit.
	const struct
	{
		std::string list;
		const char* error;
	} cases[] = {
		{"file:///ok\nfile:///bad%2", "malformed escape"},
		{"file:///ok\nfile:///bad%zz", "malformed escape"},
		{"file:///a%00b", "NUL"},
		{"file:relative/path", "no absolute path"},
		{"file:///" + std::string(CUriListReader::kMaxPathBytes, 'x'), "too long"},
		{std::string(CUriListReader::kMaxBytes + 1, '#'), "too long"},
	};
	for (const auto& item : cases)
	{
		CStringList paths;
		// An entry from before the call shows that a failed read neither adds to the list nor
		// clears it.
		paths.add("kept");
		const std::string message = zem_test::takeFirstLine(read(item.list, paths));
		EXPECT_NE(std::string::npos, message.find(item.error)) << item.list.substr(0, 40) << ": " << message;
		EXPECT_EQ(1, paths.count());
	}
}

TEST(CUriListReader, SeededFuzzKeepsItsPromises)
{
	const std::string seed = "# c\r\nfile:///tmp/a%20b.wav\r\nfile://localhost/x/y\r\nhttp://h/z\r\n";
	// The fixed seed gives the same sequence on each run, so the round number printed on failure
	// is enough to reproduce it.
	std::mt19937 random(47);
	for (int round = 0; round < 4000; ++round)
	{
		// A fresh copy each round keeps mutations from piling up.
		std::vector<std::uint8_t> bytes(seed.begin(), seed.end());
		// Makes one to four changes; the check for empty bytes keeps the modulo below from
		// dividing by zero.
		for (int change = 0, changes = 1 + static_cast<int>(random() % 4); change < changes && !bytes.empty(); ++change)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		ASSERT_TRUE(zem::test::checkUriListBytes(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
