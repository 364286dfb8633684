#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ZEM_UNITY_ID {
namespace {

// Every test process gets user folders of its own: the plug-in stores its settings, palette
// cache and banks under the user's configuration folder, and a test that stored something there
// changed what a later process (or another checkout's tests, or the developer's own plug-in)
// found at start. Set before any static object of the program asks for a folder.
std::string& privateRoot()
{
	static std::string root;
	return root;
}

void removePrivateRoot()
{
	std::error_code ignored;
	if (!privateRoot().empty())
		std::filesystem::remove_all(privateRoot(), ignored);
}

__attribute__((constructor(101))) void usePrivateUserFolders()
{
	const char* tmp = std::getenv("TMPDIR");
	std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zem_user_XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr)
		return;
	privateRoot() = pattern;
	for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
	{
		std::string folder = pattern + "/" + name;
		std::error_code ignored;
		std::filesystem::create_directories(folder, ignored);
		setenv(name, folder.c_str(), 1);
	}
	std::atexit(removePrivateRoot);
}

} // namespace
} // namespace ZEM_UNITY_ID
