/*
 * Drives the command line parser through a small sample tool that declares one required argument
 * and six options. Definitions are added first, then the argument strings are set, and check()
 * parses and validates them; results are read back through the definition pointers. Tables of
 * cases cover accepted spellings, exact error messages and positions, while separate tests cover
 * the help request and the layout of the help text.
 */
#include "Core/CArguments.h"

#include "Core/CErrorChain.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::takeMessage;
using zem_test::utf8Of;

namespace {

// Bundles a parser with the definitions it returned, so a test can read position and typed value
// after check(). Construction does no checking; each test calls check() itself and judges the
// error.
struct Tool
{
	CArguments arguments;
	CArguments::CDefinition* input;
	CArguments::CDefinition* gain;
	CArguments::CDefinition* verbose;
	CArguments::CDefinition* output;
	CArguments::CDefinition* folder;
	CArguments::CDefinition* symbol;
	CArguments::CDefinition* ratio;

	explicit Tool(const std::vector<const char*>& args)
	{
		input = arguments.addRequired("input", CArguments::kFileName, "input: the file to read.");
		gain = arguments.addOptional("gain", 'g', CArguments::kInt, "--gain: gain in dB.", "0");
		verbose = arguments.addOptional("verbose", 'v', CArguments::kBool, "-v: talk.", "false");
		output = arguments.addOptional("out", 'o', CArguments::kFileNameOrEmpty, "-o: output file.", "");
		folder = arguments.addOptional("folder", 'f', CArguments::kFolderName, "-f: folder.", "");
		symbol = arguments.addOptional("symbol", 's', CArguments::kCIdentifier, "-s: symbol.", "name");
		ratio = arguments.addOptional("ratio", 'r', CArguments::kDouble, "-r: ratio.", "1");
		// The program name takes slot 0, so the first argument a test passes is at position 1.
		std::vector<const char*> argv{"tool"};
		argv.insert(argv.end(), args.begin(), args.end());
		arguments.setArguments(static_cast<int>(argv.size()), argv.data());
	}
};

} // namespace

TEST(CArguments, AcceptsArgumentsAtTheirPositions)
{
	Tool tool({"in.txt", "--gain=3", "-v"});
	ASSERT_EQ(takeMessage(tool.arguments.check()), "");
	EXPECT_EQ(tool.input->position, 1);
	// Name and value joined by "=" form one argument string, so --gain=3 takes position 2 and -v
	// follows at 3.
	EXPECT_EQ(tool.gain->position, 2);
	EXPECT_EQ(tool.gain->intValue, 3);
	EXPECT_EQ(tool.verbose->position, 3);
	EXPECT_TRUE(tool.verbose->boolValue);
	EXPECT_EQ(utf8Of(tool.input->value), "in.txt");
	// An option that was not given has position -1, yet its default text is still converted: "1"
	// for ratio reads as 1.0.
	EXPECT_EQ(tool.output->position, -1);
	EXPECT_DOUBLE_EQ(tool.ratio->doubleValue, 1.0);

	struct Case
	{
		std::vector<const char*> args;
		std::string out;
		std::string folder;
		bool verbose;
		double ratio;
	};
	// Short options take their value attached or as the next string, long ones after "=".
	// Surrounding blanks are trimmed and backslashes become slashes, so " a\b.txt " gives
	// "a/b.txt". A folder gains a closing slash unless it has one, and a decimal comma is
	// accepted: "2,5" reads as 2.5.
	const Case cases[] = {
		{{"-o", "out.txt", "in"}, "out.txt", "", false, 1.0},
		{{"-oout.txt", "in"}, "out.txt", "", false, 1.0},
		{{"in", "--out= a\\b.txt "}, "a/b.txt", "", false, 1.0},
		{{"--verbose", "in"}, "", "", true, 1.0},
		{{"in", "--verbose=0"}, "", "", false, 1.0},
		{{"in", "-f", "C:\\tmp"}, "", "C:/tmp/", false, 1.0},
		{{"in", "-f", "dir/"}, "", "dir/", false, 1.0},
		{{" in ", "-r2,5"}, "", "", false, 2.5},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.args.front());
		Tool other(c.args);
		ASSERT_EQ(takeMessage(other.arguments.check()), "");
		EXPECT_EQ(utf8Of(other.output->value), c.out);
		EXPECT_EQ(utf8Of(other.folder->value), c.folder);
		EXPECT_EQ(other.verbose->boolValue, c.verbose);
		EXPECT_DOUBLE_EQ(other.ratio->doubleValue, c.ratio);
		EXPECT_EQ(utf8Of(other.input->value), "in");
		// Options and their detached values are not counted here: "-o out.txt in" is three strings
		// but leaves one.
		EXPECT_EQ(other.arguments.arguments().count(), 1);
	}
}

TEST(CArguments, ReportsFaultsWithPositions)
{
	struct Case
	{
		std::vector<const char*> args;
		std::string message;
	};
	// Messages quote the name as it was typed, so -g is reported as "g" and --verbose as
	// "verbose", although both spellings share one definition. A bad value is reported at the
	// position of its option: in "in -g x1" that is 2, not 3. For a repeated option it is the
	// position of the second use. The control character literal is split in two because "\x1Fb"
	// would be read as a single, longer hex escape.
	const Case cases[] = {
		{{"in", "--verbose=a=b"}, "No argument value specified in \"--verbose=a=b\" at command line position 2."},
		{{"in", "--gain"}, "No argument value specified in \"--gain\" at command line position 2."},
		{{"in", "-o"}, "No argument value specified in \"-o\" at command line position 2."},
		{{"in", "-v", "--verbose"}, "Redefining argument \"verbose\"'s value at command line position 3 is not allowed."},
		{{"in", "-g1", "-g", "2"}, "Redefining argument \"g\"'s value at command line position 3 is not allowed."},
		{{"in", "extra"}, "Too many arguments specified in the command line at position 2."},
		{{"in", "-"}, "Invalid argument \"-\" specified at command line position 2."},
		{{"in", "--nope"}, "Invalid argument name in \"--nope\" specified at command line position 2."},
		{{"in", "--v"}, "Invalid argument name in \"--v\" specified at command line position 2."},
		{{"in", "-x"}, "Invalid argument name in \"-x\" specified at command line position 2."},
		{{"in", "-vx"}, "Unexpected argument value specified in \"-vx\" at command line position 2."},
		{{"-v"}, "Not enough required arguments specified in the command line."},
		{{"dir/"}, "File name argument \"input\" specified at the command line position 1 cannot end with a slash."},
		{{""}, "File name argument \"input\" specified at the command line position 1 cannot be empty."},
		{{"a\x1F" "b"}, "Argument \"input\" specified at the command line position 1 contains unallowed characters."},
		{{"in", "-s", "9abc"}, "C identifier \"9abc\" specified in the \"s\" argument at the command line position 2 cannot "
							   "begin with a non-alpha character."},
		{{"in", "-s", "ab-c"}, "C identifier \"ab-c\" specified in the \"s\" argument at the command line position 2 "
							   "contains unallowed character(s)."},
		{{"in", "--symbol="}, "Argument \"symbol\" specified at the command line position 2 contains an empty C identifier."},
		{{"in", "--verbose=maybe"}, "Invalid argument \"verbose\"'s boolean value \"maybe\" specified at the command line position 2."},
		{{"in", "-g", "x1"}, "Invalid argument \"g\"'s integer value \"x1\" specified at the command line position 2."},
		{{"in", "-r", "1.5x"}, "Invalid argument \"r\"'s floating point value \"1.5x\" specified at the command line position 2."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.message);
		Tool tool(c.args);
		EXPECT_EQ(takeMessage(tool.arguments.check()), c.message);
	}
	// A space (32) is a valid file-name character; only control characters are refused.
	Tool spaced({"my file.txt"});
	EXPECT_EQ(takeMessage(spaced.arguments.check()), "");
}

TEST(CArguments, HelpStopsWithoutMessage)
{
	// An empty command line is treated like a request for help, and --help works even after a
	// valid required argument.
	for (auto args : {std::vector<const char*>{}, std::vector<const char*>{"-h"}, std::vector<const char*>{"in", "--help"}})
	{
		Tool tool(args);
		testing::internal::CaptureStdout();
		CErrorChain* error = tool.arguments.check();
		// Ends the capture before the assertions, so a failing one cannot leave stdout redirected.
		const std::string printed = testing::internal::GetCapturedStdout();
		ASSERT_NE(error, nullptr);
		// Help returns a non-null chain so the caller stops, but its first line is empty: there is
		// no message to show. The second line begins with the source location.
		ASSERT_GE(error->lineCount(), 2);
		EXPECT_EQ(utf8Of(error->line(0)), "");
		EXPECT_EQ(utf8Of(error->line(1)).find("Core/CArguments"), 0u);
		CErrorChain::release(error);
		EXPECT_NE(printed.find("Usage: "), std::string::npos);
	}
}

TEST(CArguments, WrapsHelpTextAtEightyColumns)
{
	CArguments arguments;
	arguments.setProgramName("/opt/tools/kesptool");
	arguments.setDateText("Mar 14 2024");
	arguments.setRightsHolder("Tembrix");
	arguments.addRequired("input", CArguments::kFileName, "input: the file.");
	arguments.addOptional("gain", 'g', CArguments::kInt, "--gain: gain.", "0");
	std::string description;
	// Builds word0 to word11, with a full stop after word3. The help text widens the gap after
	// that stop to two blanks.
	for (int i = 0; i < 12; ++i)
		description += "word" + std::to_string(i) + (i == 3 ? ". " : " ");
	// The words before it take 75 characters, so a 78-character word cannot share their line and
	// must stand whole on its own.
	description += std::string(78, 'x');
	arguments.setDescription(CString(description.c_str()));
	const std::string text = utf8Of(arguments.helpText(true));
	EXPECT_EQ(text.substr(0, text.find('\n')), "kesptool (Mar 14 2024) Copyright 2024 Tembrix");
	EXPECT_NE(text.find("Usage: kesptool <input> [options]\n\n"), std::string::npos);
	EXPECT_NE(text.find("word3.  word4"), std::string::npos);
	EXPECT_NE(text.find("\n" + std::string(78, 'x') + "\n\n"), std::string::npos);
	EXPECT_NE(text.find("* Required argument:\n  input: the file.\n\n"), std::string::npos);
	EXPECT_NE(text.find("* Optional arguments (can be defined anywhere in the command line):\n  -h, --help"), std::string::npos);
	std::size_t start = 0;
	// Walks the text line by line. The length excludes the newline, so a line may hold at most 79
	// characters.
	while (start < text.size())
	{
		const std::size_t end = text.find('\n', start);
		EXPECT_LT(end - start, 80u);
		start = end + 1;
	}
	// Passing false leaves out the section on required arguments.
	EXPECT_EQ(utf8Of(arguments.helpText(false)).find("* Required"), std::string::npos);
}

} // namespace
} // namespace ZEM_UNITY_ID
