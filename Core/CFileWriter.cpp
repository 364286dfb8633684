/*
 * Sends bytes straight to the descriptor held by the base class, so nothing waits in the object
 * between calls. open() picks a file or a standard stream, write() repeats the system call until
 * the whole count is taken, and flush() has the kernel bring its own copy to the device.
 */
#include "Core/CFileWriter.h"

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zem {

ZEM_ERROR_SOURCE("Core/CFileWriter");

CErrorChain* CFileWriter::open(const CString& path, bool appending)
{
	if (CErrorChain* error = close())
		return ZEM_PASS_UP(error);
	prepareOpen(path, true);
	if (this->path().equals("*"))
	{
		useStandardStream(STDOUT_FILENO, "stdout");
		return nullptr;
	}
	if (this->path().equals("*e"))
	{
		useStandardStream(STDERR_FILENO, "stderr");
		return nullptr;
	}
	CBuffer<std::uint8_t> utf8;
	this->path().toUTF8(utf8);
	// O_TRUNC empties the file during this call, before lock() can be used. To lock first, open a
	// CFileReader as writable, lock it and pass it to inherit().
	const int flags = O_WRONLY | O_CREAT | (appending ? O_APPEND : O_TRUNC) | O_CLOEXEC;
	int descriptor = ::open(reinterpret_cast<const char*>(utf8.data()), flags, 0644);
	if (descriptor < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).",
			this->path(), CString(appending ? "appending" : "rewriting"), CString::fromInt(errno));
	setDescriptor(descriptor);
	return nullptr;
}

CErrorChain* CFileWriter::write(const void* source, std::int32_t count)
{
	if (count <= 0)
		return nullptr;
	const auto* bytes = static_cast<const std::uint8_t*>(source);
	std::int32_t done = 0;
	while (done < count)
	{
		ssize_t written = ::write(descriptor(), bytes + done, static_cast<std::size_t>(count - done));
		if (written < 0 && errno == EINTR)
			continue;
		// Once some bytes are out, the message gives counts instead of errno: 10 required and 6
		// taken before a failure reads as written 6. Those 6 bytes stay written.
		if (written < 0 && done == 0)
			return ZEM_ERROR(nullptr, "@zemstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
				path(), CString::fromInt(errno));
		if (written <= 0)
			return ZEM_ERROR(nullptr,
				"@zemstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
				path(), CString::fromInt(count), CString::fromInt(done));
		done += static_cast<std::int32_t>(written);
	}
	return nullptr;
}

CErrorChain* CFileWriter::flush()
{
	// Pipes and terminals have nothing to force to a device (EINVAL).
	if (fsync(descriptor()) != 0 && errno != EINVAL)
		return ZEM_ERROR(nullptr, "@zemstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
			path(), CString::fromInt(errno));
	return nullptr;
}

} // namespace zem
