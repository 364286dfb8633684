/*
 * Opens a file or the standard input and reads it straight from the descriptor held by the base
 * class. open() must succeed before the other calls. read() insists on the full count,
 * readAvailable() takes what one successful system call yields, and skip() seeks without reading;
 * what links them is the kernel's file position.
 */
#include "Core/CFileReader.h"

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zem {

ZEM_ERROR_SOURCE("Core/CFileReader");

namespace {

CErrorChain* readError(const CString& path, std::int32_t count, int error)
{
	return ZEM_ERROR(nullptr, "@zemstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
		path, CString::fromInt(count), CString::fromInt(error));
}

} // namespace

CErrorChain* CFileReader::open(const CString& path, bool writable)
{
	if (CErrorChain* error = close())
		return ZEM_PASS_UP(error);
	prepareOpen(path, writable);
	// Tests the path as prepareOpen stored it; the parameter hides the method of the same name,
	// hence this->.
	if (this->path().equals("*"))
	{
		useStandardStream(STDIN_FILENO, "stdin");
		return nullptr;
	}
	CBuffer<std::uint8_t> utf8;
	this->path().toUTF8(utf8);
	const int flags = (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC;
	int descriptor = ::open(reinterpret_cast<const char*>(utf8.data()), flags, 0644);
	if (descriptor < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
			this->path(), CString::fromInt(errno));
	setDescriptor(descriptor);
	return nullptr;
}

CErrorChain* CFileReader::skip(std::int32_t count)
{
	if (count <= 0)
		return nullptr;
	// Seeking past the end succeeds, so a shortage shows at the next read; a pipe cannot seek and
	// gives an error here.
	if (lseek(descriptor(), count, SEEK_CUR) < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).",
			path(), CString::fromInt(count), CString::fromInt(errno));
	return nullptr;
}

CErrorChain* CFileReader::read(void* target, std::int32_t count)
{
	if (count <= 0)
		return nullptr;
	auto* bytes = static_cast<std::uint8_t*>(target);
	std::int32_t done = 0;
	while (done < count)
	{
		ssize_t got = ::read(descriptor(), bytes + done, static_cast<std::size_t>(count - done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return readError(path(), count, errno);
		// Zero means the end of the file. If 10 bytes are asked for and 6 arrive before it, the
		// error says required 10, read 6; those 6 are in target and the position has moved past
		// them.
		if (got == 0)
			return ZEM_ERROR(nullptr,
				"@zemstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read %3 bytes).",
				path(), CString::fromInt(count), CString::fromInt(done));
		done += static_cast<std::int32_t>(got);
	}
	return nullptr;
}

CErrorChain* CFileReader::readAvailable(void* target, std::int32_t* count)
{
	if (*count <= 0)
		return nullptr;
	ssize_t got;
	do
		got = ::read(descriptor(), target, static_cast<std::size_t>(*count));
	while (got < 0 && errno == EINTR);
	if (got < 0)
		return readError(path(), *count, errno);
	*count = static_cast<std::int32_t>(got);
	return nullptr;
}

} // namespace zem
