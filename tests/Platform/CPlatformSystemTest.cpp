/*
 * Checks how folders are derived from a module path and from environment variables. The folder
 * tests change the real process environment through a scoped override, which puts the former value
 * back when its block ends. Expected folders for settings end in a single slash, while bundle
 * paths carry none except for the root itself.
 */
#include "Platform/CPlatformSystem.h"

#include "Core/CBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CPlatformSystem;
using zem::CString;

namespace {

std::string narrow(const CString& text)
{
	zem::CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	// Builds the string up to the first NUL, so it relies on the converted buffer being
	// terminated.
	return std::string(reinterpret_cast<const char*>(utf8.data()));
}

// Sets or clears a variable for the test's lifetime.
class CEnvironmentOverride
{
public:
	CEnvironmentOverride(const char* name, const char* value) : mName(name)
	{
		// Copied before the change, because setenv may invalidate the pointer getenv returned. An
		// unset variable leaves mOld empty, which differs from one set to "".
		if (const char* old = std::getenv(name))
			mOld = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~CEnvironmentOverride()
	{
		if (mOld)
			setenv(mName.c_str(), mOld->c_str(), 1);
		else
			unsetenv(mName.c_str());
	}

private:
	std::string mName;
	std::optional<std::string> mOld;
};

} // namespace

TEST(CPlatformSystem, BundlePathForModule)
{
	// The bundle is named only when the module sits in a .vst3 folder under Contents and a folder
	// such as x86_64-linux; otherwise the result is the module's own folder.
	const std::pair<const char*, const char*> cases[] = {
		{"/usr/lib/vst3/Kesp.vst3/Contents/x86_64-linux/Kesp.so", "/usr/lib/vst3/Kesp.vst3"},
		{"/h/.vst3/Kesp.vst3/Contents/aarch64-linux/Kesp.so", "/h/.vst3/Kesp.vst3"},
		{"/opt/lib/libkesp.so", "/opt/lib"},
		{"/x/Kesp.vst3/Contents/Resources/Kesp.so", "/x/Kesp.vst3/Contents/Resources"},
		{"/x/Other/Contents/x86_64-linux/Kesp.so", "/x/Other/Contents/x86_64-linux"},
		{"/Kesp.so", "/"},
		{"Kesp.so", ""},
		{"", ""},
	};
	for (const auto& [module, expected] : cases)
		EXPECT_EQ(narrow(CPlatformSystem::bundlePathForModule(CString(module))), expected) << module;
}

TEST(CPlatformSystem, UserConfigFolder)
{
	CEnvironmentOverride home("HOME", "/home/tester");
	{
		CEnvironmentOverride config("XDG_CONFIG_HOME", "/cfg/here");
		EXPECT_EQ(narrow(CPlatformSystem::configFolder(true)), "/cfg/here/");
	}
	{
		// A relative value is ignored as if the variable were unset.
		CEnvironmentOverride relative("XDG_CONFIG_HOME", "relative/cfg");
		EXPECT_EQ(narrow(CPlatformSystem::configFolder(true)), "/home/tester/.config/");
	}
	CEnvironmentOverride unset("XDG_CONFIG_HOME", nullptr);
	EXPECT_EQ(narrow(CPlatformSystem::configFolder(true)), "/home/tester/.config/");
	// Overrides HOME a second time; destruction in reverse order restores /home/tester first, then
	// the value from before the test.
	CEnvironmentOverride noHome("HOME", nullptr);
	std::string fromPasswd = narrow(CPlatformSystem::configFolder(true));
	EXPECT_TRUE(fromPasswd.empty() || (fromPasswd.front() == '/' && fromPasswd.ends_with("/.config/"))) << fromPasswd;
}

TEST(CPlatformSystem, MachineConfigFolder)
{
	{
		// The first absolute entry wins: "rel" is skipped, and /etc/first/ does not gain a second
		// slash.
		CEnvironmentOverride dirs("XDG_CONFIG_DIRS", "rel:/etc/first/:/etc/second");
		EXPECT_EQ(narrow(CPlatformSystem::configFolder(false)), "/etc/first/");
	}
	{
		CEnvironmentOverride dirs("XDG_CONFIG_DIRS", "");
		EXPECT_EQ(narrow(CPlatformSystem::configFolder(false)), "/etc/xdg/");
	}
	CEnvironmentOverride unset("XDG_CONFIG_DIRS", nullptr);
	EXPECT_EQ(narrow(CPlatformSystem::configFolder(false)), "/etc/xdg/");
}

} // namespace
} // namespace ZEM_UNITY_ID
