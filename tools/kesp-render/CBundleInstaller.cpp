/*
 * Installs a plug-in bundle into a folder in three stages: check source and destination, build a
 * copy or link there under a hidden name, then swap it with whatever holds the final name. Where
 * the file system cannot exchange two names, the old entry is renamed aside first. A refusal fills
 * error and returns false; installed is set only on success.
 */
#include "tools/kesp-render/CBundleInstaller.h"

#include "CStrictHost.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace zem::render {

namespace fs = std::filesystem;

namespace {

// Swaps two paths in one step (both must exist); false where the file system cannot.
bool exchange(const fs::path& a, const fs::path& b)
{
	return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

} // namespace

std::string CBundleInstaller::defaultDestination()
{
	const char* home = std::getenv("HOME");
	return home != nullptr && home[0] != 0 ? std::string(home) + "/.vst3" : std::string();
}

bool CBundleInstaller::install(const std::string& bundle, const std::string& dest, bool symlink, std::string& installed,
	std::string& error)
{
	std::error_code failure;
	const fs::path source = fs::absolute(fs::path(bundle).lexically_normal(), failure);
	const std::string library = vst3host::CStrictHost::libraryPath(bundle);
	if (failure || !fs::is_directory(source, failure) || !fs::is_regular_file(library, failure))
	{
		error = "Not a VST3 bundle: '" + bundle + "' (missing Contents/x86_64-linux/" + fs::path(library).filename().string() + ")";
		return false;
	}
	if (dest.empty())
	{
		error = "No destination: HOME is not set; give --dest DIR";
		return false;
	}
	fs::create_directories(dest, failure);
	if (failure)
	{
		error = "The folder '" + dest + "' cannot be made: " + failure.message();
		return false;
	}
	// A path ending in a slash has no filename, so its parent's is taken: /a/X.vst3/ gives X.vst3.
	const fs::path name = source.has_filename() ? source.filename() : source.parent_path().filename();
	const fs::path target = fs::path(dest) / name;
	// Lies in dest so that the renames below normally stay within one file system; the process id
	// keeps parallel runs apart.
	const fs::path temporary = fs::path(dest) / ("." + name.string() + ".kesp-render-" + std::to_string(getpid()) + ".tmp");
	fs::remove_all(temporary, failure);
	if (symlink)
		fs::create_directory_symlink(source, temporary, failure);
	else
		fs::copy(source, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failure);
	if (failure)
	{
		error = "'" + bundle + "' cannot be copied to '" + dest + "': " + failure.message();
		fs::remove_all(temporary, failure);
		return false;
	}
	std::error_code absent;
	// symlink_status looks at the entry itself, so a link whose goal is gone still counts as
	// present and gets replaced.
	const bool hadTarget = fs::exists(fs::symlink_status(target, absent));
	// After the exchange the temporary name holds the old bundle, so this removal clears the old
	// one.
	if (hadTarget && exchange(temporary, target))
		fs::remove_all(temporary, failure);
	else
	{
		// A new target, or a file system without exchange: the old one steps aside first.
		const fs::path old = temporary.string() + ".old";
		if (hadTarget)
			fs::rename(target, old, failure);
		if (!failure)
			fs::rename(temporary, target, failure);
		if (failure)
		{
			error = "'" + target.string() + "' cannot be replaced: " + failure.message();
			fs::remove_all(temporary, failure);
			return false;
		}
		fs::remove_all(old, failure);
	}
	installed = target.string();
	return true;
}

} // namespace zem::render
