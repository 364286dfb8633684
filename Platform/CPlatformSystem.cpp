/*
 * Answers questions about the running process and its surroundings by asking the dynamic loader,
 * /proc, the environment, the password database and the kernel clock. Paths that the system gives
 * as bytes go through fromUTF8, and a path that cannot be found comes back empty rather than as an
 * error. The bundle lookup is pure text work on a module path and does not touch the disk. No
 * state is kept between calls, so the environment is read afresh each time.
 */
#include "Platform/CPlatformSystem.h"

#include "Core/CBuffer.h"
#include "Core/CStringList.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace zem {

namespace {

CString fromUTF8(const char* text)
{
	CString result;
	result.assignUTF8(text);
	return result;
}

// The loader names the main program by argv[0], which may be relative.
CString executablePath()
{
	char buffer[4097];
	// readlink writes no terminating zero, so one byte of the buffer is held back for the one
	// added below.
	ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return CString();
	buffer[length] = 0;
	return fromUTF8(buffer);
}

CString currentFolder()
{
	char buffer[4097];
	if (getcwd(buffer, sizeof(buffer)) == nullptr)
		return CString();
	CString result = fromUTF8(buffer);
	if (result.isEmpty() || result.charAt(result.length() - 1) != '/')
		result.appendChar('/');
	return result;
}

int lastSeparatorBefore(const CString& path, int end)
{
	for (int i = end - 1; i >= 0; --i)
		if (path.charAt(i) == '/')
			return i;
	return -1;
}

bool componentEquals(const CString& path, int start, int end, const char* name)
{
	return path.substring(start, end - start).equals(name);
}

bool componentEndsWith(const CString& path, int start, int end, const char* suffix)
{
	CString component = path.substring(start, end - start);
	CString tail(suffix);
	// The strict comparison asks for at least one character before the suffix, so a folder named
	// just ".vst3" does not count. Only the component is lowered, so the suffix has to be given in
	// lower case.
	return component.length() > tail.length()
		&& component.substring(component.length() - tail.length()).toLower().equals(suffix);
}

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

CString homeFolder()
{
	const char* home = std::getenv("HOME");
	if (isAbsolute(home))
		return fromUTF8(home);
	// Reached when HOME is unset or relative. getpwuid_r keeps the entry's strings in this buffer,
	// so pw_dir has to be copied into the result before the buffer goes.
	std::vector<char> scratch(16384);
	passwd entry{};
	passwd* found = nullptr;
	if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr
		&& isAbsolute(found->pw_dir))
		return fromUTF8(found->pw_dir);
	return CString();
}

CString withTrailingSeparator(CString folder)
{
	if (!folder.isEmpty() && folder.charAt(folder.length() - 1) != '/')
		folder.appendChar('/');
	return folder;
}

CString firstAbsoluteEntry(const char* list)
{
	if (list == nullptr)
		return CString();
	CStringList entries;
	fromUTF8(list).split(entries, ':', true, true);
	// Relative entries are passed over: "etc:/opt/xdg" gives "/opt/xdg".
	for (const CString* entry : entries)
		if (entry != nullptr && entry->charAt(0) == '/')
			return *entry;
	return CString();
}

} // namespace

CString CPlatformSystem::modulePathOf(const void* address)
{
	Dl_info info{};
	link_map* module = nullptr;
	if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0)
		return CString();
	// An empty name in the link map marks the main program, whose full path comes from /proc.
	if (module != nullptr && (module->l_name == nullptr || module->l_name[0] == 0))
		return executablePath();
	if (info.dli_fname == nullptr || info.dli_fname[0] == 0)
		return CString();
	if (info.dli_fname[0] == '/')
		return fromUTF8(info.dli_fname);
	CString absolute = currentFolder();
	absolute.append(fromUTF8(info.dli_fname));
	return absolute;
}

CString CPlatformSystem::bundlePathForModule(const CString& modulePath)
{
	int fileStart = lastSeparatorBefore(modulePath, modulePath.length());
	if (fileStart < 0)
		return CString();
	// Walks back one separator at a time. For "/a/X.vst3/Contents/x86_64-linux/X.so" fileStart is
	// 31, archStart 18, contentsStart 9 and bundleStart 2, so the result is the first 9
	// characters, "/a/X.vst3". A path with too few levels leaves -1 and falls through to the plain
	// folder.
	int archStart = lastSeparatorBefore(modulePath, fileStart);
	int contentsStart = archStart > 0 ? lastSeparatorBefore(modulePath, archStart) : -1;
	int bundleStart = contentsStart > 0 ? lastSeparatorBefore(modulePath, contentsStart) : -1;
	if (bundleStart >= 0 && componentEndsWith(modulePath, archStart + 1, fileStart, "-linux")
		&& componentEquals(modulePath, contentsStart + 1, archStart, "Contents")
		&& componentEndsWith(modulePath, bundleStart + 1, contentsStart, ".vst3"))
		return modulePath.substring(0, contentsStart);
	// The root folder keeps its '/', anything else loses the trailing one.
	return modulePath.substring(0, fileStart > 0 ? fileStart : 1);
}

CString CPlatformSystem::configFolder(bool userDomain)
{
	if (userDomain)
	{
		const char* configHome = std::getenv("XDG_CONFIG_HOME");
		if (isAbsolute(configHome))
			return withTrailingSeparator(fromUTF8(configHome));
		CString home = homeFolder();
		if (home.isEmpty())
			return CString();
		return withTrailingSeparator(home) + ".config/";
	}
	CString folder = firstAbsoluteEntry(std::getenv("XDG_CONFIG_DIRS"));
	if (folder.isEmpty())
		folder = "/etc/xdg";
	return withTrailingSeparator(folder);
}

std::int64_t CPlatformSystem::rawMonotonicNs()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC_RAW, &now);
	return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace zem
