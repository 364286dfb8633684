/*
 * Builds error chains by hand and through the ZEM_ macros and compares their lines. A chain starts
 * with a message line, followed by one location line for each function it passes through, with the
 * object's name after "//" if one was given. add() takes the chain so far and returns the one to
 * go on with; null stands for success and stays null when passed up. The later tests cover the
 * functions that turn a chain into text or write it to the log.
 */
#include "Core/CErrorChain.h"

#include "Core/CLogWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CString;
using zem::emptyString;

namespace {

// Location lines made by the macros begin with this text, so the expectations name it and not the
// path of this test.
ZEM_ERROR_SOURCE("Core/CFolderScan");

// The word from '@' to the first blank is an identifier that does not appear in the message: the
// line reads "Folder 'docs/' cannot be opened".
const char* const kFolderError = "@zemstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened";

std::vector<std::string> linesOf(const CErrorChain* chain)
{
	std::vector<std::string> lines;
	for (int i = 0; i < chain->lineCount(); ++i)
	{
		CString narrow = chain->line(i).toNarrow();
		lines.emplace_back(narrow.c_str(), static_cast<std::size_t>(narrow.length()));
	}
	return lines;
}

// Line numbers noted by the two functions below, so that the expected locations survive edits to
// this file.
int gRaisedAt = 0;
int gPassedAt = 0;

[[nodiscard]] CErrorChain* openFolder(const char* path, bool fails)
{
	// The assignment and the macro have to share one source line, or the noted number would differ
	// from the one in the chain.
	if (fails)
		return gRaisedAt = __LINE__, ZEM_ERROR(nullptr, kFolderError, CString(path));
	return nullptr;
}

[[nodiscard]] CErrorChain* loadSettings(bool fails)
{
	return gPassedAt = __LINE__, ZEM_PASS_UP_OBJ(openFolder("docs/", fails), CString("ui.main"));
}

// Builds the expected location line: at("Q", 875, "ui.main") gives "Q( 875 ) // ui.main", and
// without an object the text ends after the bracket.
std::string at(const char* path, int line, const char* object = "")
{
	return std::string(path) + "( " + std::to_string(line) + " )" + (*object != 0 ? std::string(" // ") + object : "");
}

} // namespace

TEST(CErrorChain, LinesAsTheyAreAddedAndPassedUp)
{
	struct Case
	{
		const char* name;
		CErrorChain* chain;
		std::vector<std::string> lines;
	};
	CErrorChain* passedUp = CErrorChain::add(nullptr, "P", 817, emptyString, kFolderError, "docs/");
	// The chain returned by add() replaces the old pointer; with an empty message it gains just a
	// location line.
	passedUp = CErrorChain::add(passedUp, "Q", 875, "ui.main", emptyString);
	const Case cases[] = {
		{"message then location", CErrorChain::add(nullptr, "P", 817, emptyString, kFolderError, "docs/"),
			{"Folder 'docs/' cannot be opened", "P( 817 )"}},
		{"passed up with an object", passedUp, {"Folder 'docs/' cannot be opened", "P( 817 )", "Q( 875 ) // ui.main"}},
		{"location only starts with an empty line", CErrorChain::add(nullptr, "P", 19, emptyString, emptyString),
			{"", "P( 19 )"}},
		{"no '@': formatted whole", CErrorChain::add(nullptr, "P", 1, emptyString, "plain %1", "x"), {"plain x", "P( 1 )"}},
		{"'@' without blank: formatted whole", CErrorChain::add(nullptr, "P", -4, emptyString, "@id%1", "x"),
			{"@idx", "P( -4 )"}},
		{"five arguments", CErrorChain::add(nullptr, "P", 2, emptyString, "%5%4%3%2%1", "a", "b", "c", "d", "e"),
			{"edcba", "P( 2 )"}},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(linesOf(c.chain), c.lines) << c.name;
		CErrorChain::release(c.chain);
	}

	CErrorChain* raised = loadSettings(true);
	// Has to follow loadSettings(), which sets both line numbers as it runs.
	std::vector<std::string> expected = {
		"Folder 'docs/' cannot be opened", at("Core/CFolderScan", gRaisedAt), at("Core/CFolderScan", gPassedAt, "ui.main")};
	EXPECT_EQ(linesOf(raised), expected);
	CErrorChain::release(raised);
}

TEST(CErrorChain, SuccessPassesUpAsNull)
{
	EXPECT_EQ(loadSettings(false), nullptr);
	EXPECT_EQ(CErrorChain::passUp(nullptr, "P", 1), nullptr);
}

TEST(CErrorChain, ConsumingOperations)
{
	CString text("left over");
	EXPECT_FALSE(CErrorChain::takeText(nullptr, text, true));
	EXPECT_TRUE(text.isEmpty());

	CErrorChain* chain = CErrorChain::add(nullptr, "P", 817, emptyString, kFolderError, "docs/");
	chain = CErrorChain::add(chain, "Q", 875, "ui.main", emptyString);
	EXPECT_TRUE(CErrorChain::getText(chain).equals("Folder 'docs/' cannot be opened\nP( 817 )\nQ( 875 ) // ui.main\n"));
	// getText() left the chain usable, whereas takeText() consumes it, so no release follows. With
	// false the text holds the message without its locations.
	EXPECT_TRUE(CErrorChain::takeText(chain, text, false));
	EXPECT_TRUE(text.equals("Folder 'docs/' cannot be opened\n"));

	chain = CErrorChain::add(nullptr, "P", 19, emptyString, emptyString);
	EXPECT_TRUE(CErrorChain::takeText(chain, text, true));
	EXPECT_TRUE(text.equals("\nP( 19 )\n"));

	CErrorChain* none = nullptr;
	zem::takeErrorText(text, &none);
	EXPECT_TRUE(text.isEmpty());
	chain = CErrorChain::add(nullptr, "P", 5, emptyString, "broken");
	zem::takeErrorText(text, &chain);
	EXPECT_TRUE(text.equals("broken\nP( 5 )\n"));
}

TEST(CErrorChain, LogWritesLowBytesCutTo1023)
{
	std::string path = ::testing::TempDir() + "zem_chain_log_" + std::to_string(getpid()) + ".txt";
	zem::setLogFilePath(path.c_str());
	const char32_t euro[] = U"price %1";
	CString longArgument(std::string(2000, 'y').c_str());
	// 2000 characters, far over the 1023 that the log keeps of one line.
	CErrorChain* chain = CErrorChain::add(nullptr, "P", 3, emptyString, CString(euro), CString(U"\u20AC5"));
	chain = CErrorChain::add(chain, "P", 4, emptyString, "%1", longArgument);
	EXPECT_TRUE(chain->line(0).isWide());
	CErrorChain::logAndRelease(chain);
	zem::setLogFilePath("");

	std::ifstream in(path, std::ios::binary);
	std::string logged((std::istreambuf_iterator<char>(in)), {});
	std::remove(path.c_str());
	// The euro sign U+20AC is logged as its low byte 0xAC. The literal is split because a 5
	// directly after \xAC would be read as another hex digit.
	EXPECT_EQ(logged, "price \xAC" "5\nP( 3 )\n" + std::string(1023, 'y') + "\nP( 4 )\n");
}

} // namespace
} // namespace ZEM_UNITY_ID
