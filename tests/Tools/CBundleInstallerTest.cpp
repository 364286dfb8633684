/*
 * Checks how CBundleInstaller::install puts a bundle folder into a destination, by copy or by
 * symbolic link. makeBundle builds a small bundle in a temporary folder, install is run on it, and
 * the tests look at the returned path, the installed module's content and the entries left in the
 * destination. A refused install must give an error and create no destination.
 */
#include "tools/kesp-render/CBundleInstaller.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;
namespace fs = std::filesystem;

namespace {

// A bundle folder holding a module file with the given content.
std::string makeBundle(const zem_test::TempFolder& folder, const std::string& content)
{
	const std::string bundle = folder.file("build/Demo.vst3");
	fs::create_directories(bundle + "/Contents/x86_64-linux");
	// Calling this again for the same folder only replaces the module's content, which is how a
	// newer build is imitated.
	folder.write("build/Demo.vst3/Contents/x86_64-linux/Demo.so", content);
	return bundle;
}

std::vector<std::string> entries(const std::string& folder)
{
	std::vector<std::string> names;
	for (const auto& entry : fs::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	// directory_iterator promises no order. It does list hidden names, so a temporary copy left
	// behind would show.
	std::sort(names.begin(), names.end());
	return names;
}

} // namespace

TEST(CBundleInstaller, CopiesAndReplacesAnOlderCopyWithoutLeftovers)
{
	zem_test::TempFolder folder;
	const std::string dest = folder.file("home/.vst3");
	std::string installed;
	std::string error;
	ASSERT_TRUE(CBundleInstaller::install(makeBundle(folder, "first"), dest, false, installed, error)) << error;
	EXPECT_EQ(installed, dest + "/Demo.vst3");
	EXPECT_EQ(folder.read("home/.vst3/Demo.vst3/Contents/x86_64-linux/Demo.so"), "first");
	// A second install (the path given with a trailing slash) replaces the first.
	ASSERT_TRUE(CBundleInstaller::install(makeBundle(folder, "second") + "/", dest, false, installed, error)) << error;
	EXPECT_EQ(folder.read("home/.vst3/Demo.vst3/Contents/x86_64-linux/Demo.so"), "second");
	EXPECT_FALSE(fs::is_symlink(installed));
	EXPECT_EQ(entries(dest), std::vector<std::string>{"Demo.vst3"});
}

TEST(CBundleInstaller, LinksInsteadOfCopyingWhenAsked)
{
	zem_test::TempFolder folder;
	const std::string bundle = makeBundle(folder, "linked");
	const std::string dest = folder.file("vst3");
	std::string installed;
	std::string error;
	ASSERT_TRUE(CBundleInstaller::install(bundle, dest, false, installed, error)) << error;
	// The install before this one left a real folder, so linking has to replace that and not just
	// an older link.
	ASSERT_TRUE(CBundleInstaller::install(bundle, dest, true, installed, error)) << error;
	EXPECT_TRUE(fs::is_symlink(installed));
	EXPECT_EQ(fs::read_symlink(installed), fs::path(bundle));
	EXPECT_EQ(folder.read("vst3/Demo.vst3/Contents/x86_64-linux/Demo.so"), "linked");
	EXPECT_EQ(entries(dest), std::vector<std::string>{"Demo.vst3"});
}

TEST(CBundleInstaller, RefusesWhatIsNotABundle)
{
	zem_test::TempFolder folder;
	folder.write("notes.txt", "text");
	fs::create_directories(folder.file("Empty.vst3"));
	for (const std::string& path : {folder.file("notes.txt"), folder.file("Empty.vst3"), folder.file("missing.vst3")})
	{
		std::string installed;
		std::string error;
		EXPECT_FALSE(CBundleInstaller::install(path, folder.file("dest"), false, installed, error)) << path;
		// rfind with position 0 tests for a prefix, so more text may follow the path.
		EXPECT_EQ(error.rfind("Not a VST3 bundle: '" + path + "'", 0), 0u) << error;
		EXPECT_FALSE(fs::exists(folder.file("dest")));
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
