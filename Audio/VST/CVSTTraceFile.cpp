#include "Audio/VST/CVSTTraceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zem {

CVSTTraceFile::~CVSTTraceFile()
{
	if (m_fd >= 0)
		::close(m_fd);
}

bool CVSTTraceFile::open(const char* path, std::uint64_t capBytes, const char*& reason)
{
	reason = nullptr;
	if (m_fd >= 0)
	{
		::close(m_fd);
		m_fd = -1;
	}
	// O_NONBLOCK: opening a FIFO for writing with no reader fails at once instead of waiting for one.
	const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
	if (fd < 0)
	{
		reason = errno == ENXIO ? "a FIFO without a reader" : "it cannot be opened for appending";
		return false;
	}
	struct stat status
	{
	};
	if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
	{
		::close(fd);
		reason = "it is no regular file";
		return false;
	}
	m_fd = fd;
	m_capBytes = capBytes;
	return true;
}

bool CVSTTraceFile::writeLine(const char* text, std::size_t length)
{
	if (m_fd < 0)
		return false;
	char line[kMaxLineBytes + 1];
	if (length > kMaxLineBytes)
		length = kMaxLineBytes;
	std::memcpy(line, text, length);
	line[length++] = '\n';
	// The size the other writers left too: room for this line and the last one.
	struct stat status
	{
	};
	if (::fstat(m_fd, &status) != 0)
	{
		stop(false);
		return false;
	}
	if (std::uint64_t(status.st_size) + length + kMaxLineBytes > m_capBytes)
	{
		stop(true);
		return false;
	}
	if (!writeWhole(line, length))
	{
		stop(false);
		return false;
	}
	return true;
}

// A regular file takes all of a write unless the disk is full; a signal may cut it short before
// anything was written.
bool CVSTTraceFile::writeWhole(const char* bytes, std::size_t length)
{
	while (length > 0)
	{
		const ssize_t written = ::write(m_fd, bytes, length);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		bytes += written;
		length -= std::size_t(written);
	}
	return true;
}

void CVSTTraceFile::stop(bool isCapReached)
{
	if (isCapReached)
	{
		char line[160];
		const int length = std::snprintf(line, sizeof(line),
			"(call log stopped: the file reached its cap of %" PRIu64 " bytes)\n", m_capBytes);
		if (length > 0)
			writeWhole(line, std::size_t(length) < sizeof(line) ? std::size_t(length) : sizeof(line) - 1);
	}
	::close(m_fd);
	m_fd = -1;
}

} // namespace zem
