/*
 * Exercises system services: message formatting, error and notice output, path handling, wildcard
 * and file filters, folder scans and finding the bundle. File tests work in temporary folders, and
 * output tests capture standard error, with the log redirected to a temporary file for the error
 * message test. The bundle path is checked both from the test program and from inside a loaded
 * module, because the answer depends on where the code runs.
 */
#include "Core/CSystem.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using zem::CArray;
using zem::CString;
using zem::CSystem;

TEST(CSystem, FormatMessagePlaceholders)
{
	CString a("A"), b("B"), c("C"), d("D"), e("E");
	CArray<const CString*> five;
	for (const CString* argument : {&a, &b, &c, &d, &e})
		five.add(argument);
	struct Case
	{
		const char* text;
		const char* expected;
	};
	// A doubled percent sign gives one. A placeholder without an argument, such as %7 with five
	// arguments, gives nothing, and so does a percent sign before another character or at the end.
	const Case cases[] = {
		{"100%% done", "100% done"},
		{"%7", ""},
		{"up 50%", "up 50"},
		{"%x", ""},
		{"%1-%5 %1", "A-E A"},
		{"%0%9%", ""},
		{"no placeholders", "no placeholders"},
		{"", ""},
	};
	for (const Case& t : cases)
	{
		CString result = CSystem::formatMessage(CString(t.text), five);
		EXPECT_TRUE(result.equals(t.expected)) << t.text << " gave " << result.c_str();
		EXPECT_FALSE(result.isWide());
	}
}

TEST(CSystem, FormatMessageWidensOnlyForWideCharacters)
{
	CString euro(U"\u20AC");
	CString latin(U"\u00E9");
	CArray<const CString*> arguments;
	arguments.add(&euro);
	arguments.add(&latin);

	// Only %1 is used, and its euro sign does not fit in 8 bits, so the result is wide although
	// the template is narrow.
	CString wideArgument = CSystem::formatMessage(CString("cost %1"), arguments);
	EXPECT_TRUE(wideArgument.isWide());
	EXPECT_TRUE(wideArgument.equals(CString(U"cost \u20AC")));

	// A 32-bit text with only 8-bit characters keeps the result 8-bit.
	CString narrow = CSystem::formatMessage(CString(U"caf\u00E9 %%"), CArray<const CString*>());
	EXPECT_FALSE(narrow.isWide());
	EXPECT_TRUE(narrow.equals("caf\xE9 %"));

	// Here the euro sign in the template itself widens the result; the argument is 32-bit but
	// holds only 0xE9.
	CString wideText = CSystem::formatMessage(CString(U"%2 \u20AC"), arguments);
	EXPECT_TRUE(wideText.isWide());
	EXPECT_TRUE(wideText.equals(CString(U"\u00E9 \u20AC")));
}

TEST(CSystem, ShowErrorMessageGoesToLogAndStandardError)
{
	// The process id keeps test programs running at the same time from sharing one log file.
	std::string path = ::testing::TempDir() + "zem_show_" + std::to_string(getpid()) + ".txt";
	zem::setLogFilePath(path.c_str());

	zem::CErrorChain* chain = zem::CErrorChain::add(nullptr, "P", 9, zem::emptyString, "@zemstr_X_y_Z Broken %1", "x");
	::testing::internal::CaptureStderr();
	CSystem::showErrorMessage(&chain);
	zem::CErrorChain* none = nullptr;
	CSystem::showErrorMessage(&none);
	std::string shown = ::testing::internal::GetCapturedStderr();
	// The log path is reset before the file is read and removed, so that later tests do not write
	// to it.
	zem::setLogFilePath("");

	std::ifstream in(path, std::ios::binary);
	std::string logged((std::istreambuf_iterator<char>(in)), {});
	std::remove(path.c_str());

	std::string box = std::string(CSystem::kErrorMessageTitle) + "\n\n" + CSystem::kErrorMessageText + "\n\n";
	EXPECT_EQ(shown, box + "Broken x\nP( 9 )\n" + box + "<no details>\n");
	// The log has the chain's text one more time than standard error, ahead of the first box. A
	// null chain has no such extra text, just the box with a placeholder line.
	EXPECT_EQ(logged, "Broken x\nP( 9 )\n" + box + "Broken x\nP( 9 )\n" + box + "<no details>\n");
}

using zem_test::TempFolder;

namespace {

std::string narrow(const CString& text) { return zem_test::utf8Of(text); }

} // namespace

TEST(CSystem, AbsolutePaths)
{
	CString current = CSystem::getCurrentFolder();
	ASSERT_FALSE(current.isEmpty());
	// The trailing slash lets the relative cases below be appended directly.
	EXPECT_EQ(current.charAt(current.length() - 1), U'/');
	struct Case
	{
		const char* path;
		std::string expected;
	};
	// Backslashes become slashes, and "." and ".." are resolved. A drive letter does not make a
	// path absolute here, so "C:\\d" is placed under the current folder. An empty path stays
	// empty.
	const Case cases[] = {
		{"/a/./b/../c", "/a/c"},
		{"/a/b/../../c", "/c"},
		{"/a/././b", "/a/b"},
		{"\\a\\b\\..\\c", "/a/c"},
		{"/../x", "/x"}, // nothing above the root; used to loop forever
		{"/../../x/../y", "/y"},
		{"b", narrow(current) + "b"},
		{"C:\\d", narrow(current) + "C:/d"},
		{"", ""},
	};
	for (const Case& t : cases)
		EXPECT_EQ(narrow(CSystem::getAbsolutePath(CString(t.path))), t.expected) << t.path;
}

TEST(CSystem, CleanPath)
{
	struct Case
	{
		const char* path;
		bool trailing;
		const char* expected;
	};
	// The result starts with a slash or a drive, and runs of separators become one. The flag only
	// adds a trailing slash: "//a///b//" keeps its own although the flag is false. Leading blanks
	// are dropped.
	const Case cases[] = {
		{"a\\\\b", true, "/a/b/"},
		{"C:x", false, "C:/x"},
		{"C:", false, "C:/"},
		{"", false, "/"},
		{"", true, "/"},
		{"//a///b//", false, "/a/b/"},
		{"My Folder/x y", false, "/My Folder/x y"}, // blanks inside names stay
		{"  lead/x", false, "/lead/x"},
	};
	for (const Case& t : cases)
	{
		CString path(t.path);
		CSystem::cleanPath(path, t.trailing);
		EXPECT_TRUE(path.equals(t.expected)) << t.path << " gave " << path.c_str();
	}
	CString wide(U"\u20AC\\x");
	CSystem::cleanPath(wide, false);
	EXPECT_TRUE(wide.equals(CString(U"/\u20AC/x")));
}

TEST(CSystem, FileExtension)
{
	// Only a dot in the last part of the path counts, with either kind of slash as separator, and
	// the extension is returned in lower case.
	const std::pair<const char*, const char*> cases[] = {
		{"Preset.CPF", "cpf"},
		{"README", ""},
		{"a.d/readme", ""},
		{"a.d\\readme", ""},
		{"/x/y.tar.GZ", "gz"},
		{"name.", ""},
	};
	for (const auto& [path, expected] : cases)
		EXPECT_TRUE(CSystem::getFileExtension(CString(path)).equals(expected)) << path;
}

TEST(CSystem, Wildcards)
{
	struct Case
	{
		const char* text;
		const char* pattern;
		bool matches;
	};
	// The pattern must cover the whole text, and case matters. A star may match nothing, a
	// question mark needs exactly one character. The long row of stars has no 'b' to end on, so a
	// matcher that retried every split would take exponential time.
	const Case cases[] = {
		{"abc", "a*c", true},
		{"ac", "a*c", true},
		{"ab", "a*c", false},
		{"abc", "a?c", true},
		{"ac", "a?c", false},
		{"a.b", "*.*", true},
		{"", "*", true},
		{"", "", true},
		{"a", "", false},
		{"a", "a*?", false},
		{"ab", "a*?", true},
		{"abcabd", "*abd", true},
		{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
		{"ABC", "abc", false},
	};
	for (const Case& t : cases)
	{
		CString text(t.text);
		EXPECT_EQ(zem::matchWildcardNN(text, t.pattern, 0), t.matches) << t.text << " ~ " << t.pattern;
		EXPECT_EQ(zem::matchWildcard(text, CString(t.pattern)), t.matches) << t.text << " ~ " << t.pattern;
	}
	// The variants combine 8-bit or 32-bit text with 8-bit or 32-bit patterns, and a question mark
	// counts one character whatever its width.
	CString wide(U"\u20ACx.csv");
	EXPECT_TRUE(zem::matchWildcardWN(wide, "*.csv", 0));
	EXPECT_TRUE(zem::matchWildcardWW(wide, U"\u20AC?.*", 0));
	EXPECT_FALSE(zem::matchWildcardNW(CString("ex"), U"\u20AC*", 0));
	// The last argument is where matching starts in the text: index 2 of "x.csv" leaves "csv". A
	// start past the end fails even for a star.
	EXPECT_TRUE(zem::matchWildcardNN(CString("x.csv"), "csv", 2));
	EXPECT_FALSE(zem::matchWildcardNN(CString("x"), "*", 5));
}

TEST(CSystem, ParseUUID)
{
	std::uint8_t uuid[16];
	ASSERT_TRUE(CSystem::parseUUID(CString("0123abcd-4567-89AB-cdef-0123456789ab"), uuid));
	const std::uint8_t expected[16] = {0x01, 0x23, 0xAB, 0xCD, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45,
		0x67, 0x89, 0xAB};
	EXPECT_EQ(std::memcmp(uuid, expected, 16), 0);

	EXPECT_FALSE(CSystem::parseUUID(CString("012g3456-89ab-cdef-0123-456789abcdef"), uuid));
	EXPECT_EQ(uuid[0], 0x01); // digits read before the bad one stay
	EXPECT_EQ(uuid[1], 0x20);
	// The first parse left 0xAB in this byte, so a zero shows that the output is cleared before
	// the digits are read. The '2' before the bad character had already gone into the high half of
	// byte 1.
	EXPECT_EQ(uuid[2], 0x00);
	// The dashes are required, even with all 32 digits present.
	EXPECT_FALSE(CSystem::parseUUID(CString("0123456789abcdef0123456789ABCDEF"), uuid));
	EXPECT_FALSE(CSystem::parseUUID(CString(), uuid));
}

TEST(CSystem, FoldersAndFiles)
{
	TempFolder temp;
	ASSERT_FALSE(temp.path().empty());
	// An empty path counts as existing for both checks, yet creating it fails below.
	EXPECT_TRUE(CSystem::folderExists(CString()));
	EXPECT_TRUE(CSystem::fileExists(CString()));

	ASSERT_TRUE(CSystem::createFolders(temp.string("A/B/")));
	EXPECT_TRUE(CSystem::folderExists(temp.string("A/B")));
	EXPECT_TRUE(CSystem::createFolders(temp.string("A\\B\\C"))); // existing part and backslashes
	EXPECT_TRUE(CSystem::folderExists(temp.string("A/B/C")));
	EXPECT_FALSE(CSystem::createFolders(CString()));

	temp.write("file", "x");
	EXPECT_TRUE(CSystem::fileExists(temp.string("file")));
	EXPECT_FALSE(CSystem::folderExists(temp.string("file")));
	// A plain file in the middle of the path stops the creation, and nothing is made below it.
	EXPECT_FALSE(CSystem::createFolders(temp.string("file/sub/")));
	EXPECT_FALSE(CSystem::folderExists(temp.string("file/sub")));

	temp.write("old", "x");
	std::int64_t time = 0;
	ASSERT_TRUE(CSystem::getFileTime(temp.string("old"), time));
	EXPECT_GT(time, 1600000000);
	// Setting the time to 1000 seconds after the epoch makes this file older without a wait
	// between two writes.
	timespec times[2] = {{1000, 0}, {1000, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, (temp.path() + "old").c_str(), times, 0), 0);
	EXPECT_TRUE(CSystem::isFileOlder(temp.string("old"), temp.string("file")));
	EXPECT_FALSE(CSystem::isFileOlder(temp.string("file"), temp.string("old")));
	// A missing file counts as older than one that exists.
	EXPECT_TRUE(CSystem::isFileOlder(temp.string("missing"), temp.string("old")));
	EXPECT_FALSE(CSystem::getFileTime(temp.string("missing"), time));

	EXPECT_TRUE(CSystem::renameFile(temp.string("old"), temp.string("new")));
	EXPECT_FALSE(CSystem::fileExists(temp.string("old")));
	EXPECT_TRUE(CSystem::deleteFile(temp.string("new")));
	EXPECT_FALSE(CSystem::deleteFile(temp.string("new")));
	EXPECT_FALSE(CSystem::deleteFolder(temp.string("A/B"))); // not empty
	EXPECT_TRUE(CSystem::deleteFolder(temp.string("A/B/C")));
	EXPECT_FALSE(CSystem::folderExists(temp.string("A/B/C")));
}

TEST(CSystem, CollectFiles)
{
	TempFolder temp;
	ASSERT_TRUE(CSystem::createFolders(temp.string("folder/sub/deeper/")));
	ASSERT_TRUE(CSystem::createFolders(temp.string("folder/.hiddenFolder/")));
	for (const char* name : {"folder/a.csv", "folder/B.CSV", "folder/.hidden", "folder/sub/c.csv",
			 "folder/sub/deeper/d.csv", "folder/x.txt", "folder/.hiddenFolder/e.csv"})
		temp.write(name, "x");
	CString folder = temp.string("folder");
	std::string base = temp.path() + "folder/";

	auto keysOf = [](const CSystem::CFileMap& map)
	{
		std::string keys;
		for (const auto& node : map)
			keys += narrow(node.key) + (node.value.isFolder ? "[dir:" : "[") + narrow(node.value.name) + "] ";
		return keys;
	};
	zem::CStringList csv, none, excludeB;
	csv.add("*.csv");
	excludeB.add("b*");

	CSystem::CFileMap map;
	ASSERT_EQ(CSystem::collectFiles(folder, true, false, map, csv, none), nullptr);
	// Keys are full paths sorted by character value, so "B.CSV" comes before "a.csv". It matches
	// the lower-case pattern because the name is lowered first. The file e.csv would match too,
	// but folders starting with a dot are not entered.
	EXPECT_EQ(keysOf(map), base + "B.CSV[B.CSV] " + base + "a.csv[a.csv] " + base + "sub/c.csv[c.csv] " + base
		+ "sub/deeper/d.csv[d.csv] ");

	CSystem::CFileMap excluded;
	ASSERT_EQ(CSystem::collectFiles(folder, false, false, excluded, csv, excludeB), nullptr);
	// Without recursion only the two files at the top can match, and "b*" removes B.CSV.
	EXPECT_EQ(keysOf(excluded), base + "a.csv[a.csv] ");

	CSystem::CFileMap withFolders;
	// An empty include list accepts every name, and the slash already at the end of the folder is
	// not doubled in the keys.
	ASSERT_EQ(CSystem::collectFiles(temp.string("folder/sub/"), true, true, withFolders, none, none), nullptr);
	EXPECT_EQ(keysOf(withFolders), base + "sub/c.csv[c.csv] " + base + "sub/deeper[dir:deeper] " + base
		+ "sub/deeper/d.csv[d.csv] ");

	CSystem::CFileMap missing;
	zem::CErrorChain* error = CSystem::collectFiles(temp.string("nothing"), true, false, missing, none, none);
	ASSERT_NE(error, nullptr);
	// The location text is taken from the error itself, so the expectation does not depend on a
	// source line number in CSystem.
	EXPECT_EQ(narrow(zem::CErrorChain::getText(error)),
		"Folder '" + temp.path() + "nothing/' cannot be opened\n" + "Core/CSystem( "
			+ narrow(error->line(1)).substr(std::string("Core/CSystem( ").size()) + "\n");
	zem::CErrorChain::release(error);
}

TEST(CSystem, CollectFilesFailureInSubfolderKeepsEveryLevel)
{
	// Folders nested past the longest path the system opens: a failure even for root.
	TempFolder temp;
	const std::string name(250, 'n');
	int folder = open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(folder, 0);
	const int depth = 18;
	for (int level = 0; level < depth; ++level)
	{
		// Each level is made relative to the open parent folder, because the full path of the
		// deepest levels would be too long for the system to accept. 18 levels of 250 characters
		// and a slash come to 4518.
		ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
		int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		// The parent is closed before the assertion, which may leave the test early.
		close(folder);
		ASSERT_GE(inner, 0);
		folder = inner;
	}
	close(folder);

	CSystem::CFileMap map;
	zem::CErrorChain* error =
		CSystem::collectFiles(temp.string(), true, true, map, zem::CStringList(), zem::CStringList());
	ASSERT_NE(error, nullptr);
	std::string first = narrow(error->line(0));
	EXPECT_EQ(first.rfind("Folder '" + temp.path() + name + "/", 0), 0u) << first;
	EXPECT_TRUE(first.ends_with("/' cannot be opened")) << first;
	// The message, the failing level's location and one location per level above it.
	int failingDepth = 0;
	// Finds the first level whose path, with its trailing slash, reaches 4096 characters. With a
	// temporary path of 30 characters, 16 levels give 4046 and 17 give 4297, so level 17 fails and
	// the error has 2 + 17 = 19 lines.
	while (temp.path().size() + failingDepth * (name.size() + 1) < 4096)
		++failingDepth;
	ASSERT_LE(failingDepth, depth);
	EXPECT_EQ(error->lineCount(), 2 + failingDepth);
	for (int i = 1; i < error->lineCount(); ++i)
		EXPECT_EQ(narrow(error->line(i)).rfind("Core/CSystem( ", 0), 0u);
	zem::CErrorChain::release(error);
}

TEST(CSystem, MatchFileFiltersLowersTheName)
{
	zem::CStringList include, exclude;
	// Two empty filter lists accept any name.
	EXPECT_TRUE(CSystem::matchFileFilters(CString("Any"), include, exclude));
	include.add("*.cpf");
	EXPECT_TRUE(CSystem::matchFileFilters(CString("Preset.CPF"), include, exclude));
	EXPECT_FALSE(CSystem::matchFileFilters(CString("Preset.txt"), include, exclude));
	exclude.add("pre*");
	// An exclude match wins over an include match.
	EXPECT_FALSE(CSystem::matchFileFilters(CString("Preset.CPF"), include, exclude));
}

TEST(CSystem, BundlePathOfTheTestProgram)
{
	char exe[4096] = {};
	// readlink writes no terminator, so the zeroed array and the byte held back provide it.
	ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
	std::string program(exe);
	std::string folder = program.substr(0, program.rfind('/'));

	CSystem::initBundlePath();
	EXPECT_EQ(narrow(CSystem::bundlePath), folder);
	// The bundle path has no trailing slash, while the bundle folder is its parent and does have
	// one.
	EXPECT_EQ(narrow(CSystem::bundleFolder), folder.substr(0, folder.rfind('/') + 1));
}

TEST(CSystem, BundlePathFromInsideAPlugInModule)
{
	void* module = dlopen(ZEM_BUNDLE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(module, nullptr) << dlerror();
	using Probe = void (*)(char*, char*, int);
	auto probe = reinterpret_cast<Probe>(dlsym(module, "zemBundleProbe"));
	ASSERT_NE(probe, nullptr);
	char path[4096] = {};
	char folder[4096] = {};
	// The probe runs inside the module, so the bundle found must be the module's own and not the
	// folder of the test program.
	probe(path, folder, sizeof(path));

	std::string modulePath(ZEM_BUNDLE_PROBE_PATH);
	std::string bundle = modulePath.substr(0, modulePath.find("/Contents/"));
	EXPECT_EQ(bundle.substr(bundle.size() - 11), "/Probe.vst3");
	EXPECT_EQ(std::string(path), bundle);
	// Dropping the 10 characters of "Probe.vst3" leaves the parent folder with its slash.
	EXPECT_EQ(std::string(folder), bundle.substr(0, bundle.size() - 10));
	dlclose(module);
}

TEST(CSystem, NoticeAndAlertGoToLogAndStandardError)
{
	::testing::internal::CaptureStderr();
	CSystem::showNotice(CString("Saved"), CString("All done"), 0);
	bool chosen = CSystem::showAlert(CString("Replace?"), CString("File exists"), CString("Replace"), CString("Keep"));
	std::string shown = ::testing::internal::GetCapturedStderr();
	// Nobody can answer here, so the alert prints its two choices and returns false.
	EXPECT_FALSE(chosen);
	EXPECT_EQ(shown, "Note: Saved\n\nAll done\nReplace?\n\nFile exists\n[Replace] [Keep]\n");
}

} // namespace
} // namespace ZEM_UNITY_ID
