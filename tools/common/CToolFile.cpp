/*
 * Reads and writes whole files through C stdio and turns each failure into one line naming the
 * path and the system's reason. Written data goes to a sibling with .tmp appended, which takes the
 * real name only after the write and the close have both succeeded.
 */
#include "tools/common/CToolFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zem::tools {

namespace {

std::string describeErrno(const std::string& what, const std::string& path)
{
	return what + " '" + path + "': " + std::strerror(errno);
}

} // namespace

bool CToolFile::readAll(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
	bytes.clear();
	std::FILE* file = std::fopen(path.c_str(), "rb");
	if (file == nullptr)
	{
		error = describeErrno("cannot open", path);
		return false;
	}
	std::uint8_t chunk[65536];
	std::size_t count = 0;
	while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
		bytes.insert(bytes.end(), chunk, chunk + count);
	const bool failed = std::ferror(file) != 0;
	if (failed)
		error = describeErrno("cannot read", path);
	std::fclose(file);
	return !failed;
}

bool CToolFile::writeAll(const std::string& path, const void* data, std::size_t size, std::string& error)
{
	const std::string temporary = path + ".tmp";
	std::FILE* file = std::fopen(temporary.c_str(), "wb");
	if (file == nullptr)
	{
		error = describeErrno("cannot create", temporary);
		return false;
	}
	bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
	// fclose stands first in the expression so that it runs even after a short write. It flushes
	// the buffered bytes, so a full disk may show only here.
	written = std::fclose(file) == 0 && written;
	if (!written)
	{
		error = describeErrno("cannot write", temporary);
		std::remove(temporary.c_str());
		return false;
	}
	if (std::rename(temporary.c_str(), path.c_str()) != 0)
	{
		error = describeErrno("cannot replace", path);
		std::remove(temporary.c_str());
		return false;
	}
	return true;
}

} // namespace zem::tools
