/*
 * Wraps one POSIX descriptor and positions, measures, locks, cuts, hands over and closes the file
 * behind it. A derived class opens by calling close(), then prepareOpen(), then setDescriptor() or
 * useStandardStream(). A descriptor of -1 means closed; the lock flag, the borrowed flag and the
 * path travel with the descriptor through inherit() and are reset by close().
 */
#include "Core/CFileBase.h"

#include "Core/CErrorChain.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace zem {

ZEM_ERROR_SOURCE("Core/CFileBase");

namespace {

CString errnoText(int error) { return CString::fromInt(error); }

// Useful only as a difference: this clock does not jump when the system time is set, so a lock
// wait keeps its length.
double monotonicSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC_RAW, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void waitBetweenAttempts(std::int32_t sleepMs)
{
	if (sleepMs > 0)
		usleep(static_cast<useconds_t>(sleepMs) * 1000);
	else
		sched_yield();
}

// A lock held by another descriptor shows as either of the two.
bool isHeldElsewhere(int error) { return error == EAGAIN || error == EACCES; }

// Locks of the open file description, not of the process: a second descriptor of the same
// file in this process (a second plug-in instance in the same host) is refused like another
// process, and closing some other descriptor of the file keeps the lock. The range is the
// whole file whatever the position.
bool setWholeFileLock(int descriptor, short type)
{
	// The braces also zero l_pid, which F_OFD_SETLK demands; a length of 0 reaches to the end of
	// the file however far it grows.
	struct flock range{};
	range.l_type = type;
	range.l_whence = SEEK_SET;
	range.l_start = 0;
	range.l_len = 0;
	return fcntl(descriptor, F_OFD_SETLK, &range) == 0;
}

} // namespace

CFileBase::~CFileBase()
{
	if (CErrorChain* error = close())
		CErrorChain::logAndRelease(error);
}

CErrorChain* CFileBase::getPosition(std::int64_t* position)
{
	off_t offset = lseek(m_descriptor, 0, SEEK_CUR);
	if (offset < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).",
			m_path, errnoText(errno));
	*position = offset;
	return nullptr;
}

CErrorChain* CFileBase::setPosition(std::int64_t position)
{
	if (lseek(m_descriptor, static_cast<off_t>(position), SEEK_SET) < 0)
		return ZEM_ERROR(nullptr,
			"@zemstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).", m_path,
			CString::fromInt64(position), errnoText(errno));
	return nullptr;
}

CErrorChain* CFileBase::getSize(std::int64_t* size)
{
	off_t position = lseek(m_descriptor, 0, SEEK_CUR);
	off_t end = position >= 0 ? lseek(m_descriptor, 0, SEEK_END) : -1;
	if (end < 0 || lseek(m_descriptor, position, SEEK_SET) < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
			m_path, errnoText(errno));
	*size = end;
	return nullptr;
}

CString CFileBase::timeoutText(std::int32_t timeoutMs) { return CString::fromFixed(timeoutMs, 3); }

CErrorChain* CFileBase::tryLock(bool* locked)
{
	*locked = false;
	if (setWholeFileLock(m_descriptor, F_WRLCK))
	{
		m_locked = true;
		*locked = true;
		return nullptr;
	}
	// Saved at once, since later calls may change errno. A lock held elsewhere is no error: the
	// caller sees *locked as false and decides whether to try again.
	const int lockError = errno;
	if (isHeldElsewhere(lockError))
		return nullptr;
	return ZEM_ERROR(nullptr, "@zemstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", m_path,
		errnoText(lockError));
}

CErrorChain* CFileBase::lock(bool* locked, std::int32_t timeoutMs, std::int32_t sleepMs)
{
	if (timeoutMs == 0)
		return ZEM_PASS_UP(tryLock(locked));
	const double start = monotonicSeconds();
	for (;;)
	{
		if (CErrorChain* error = tryLock(locked))
			return ZEM_PASS_UP(error);
		if (*locked)
			return nullptr;
		// Checked after an attempt, so even a short timeout gets one try, and a sleep can overrun
		// it: with timeoutMs 100 and sleepMs 30, tries fall near 0, 30, 60, 90 and 120 ms, and the
		// last one reports the timeout. A negative timeoutMs never ends the wait.
		if (timeoutMs > 0 && monotonicSeconds() - start >= timeoutMs * 0.001)
			return ZEM_ERROR(nullptr, "@zemstr_CFileBase_lock Lock wait timeout after %1 seconds.", timeoutText(timeoutMs));
		waitBetweenAttempts(sleepMs);
	}
}

CErrorChain* CFileBase::truncate()
{
	if (!m_writable)
		return ZEM_ERROR(nullptr,
			"@zemstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.", m_path);
	std::int64_t position = 0;
	if (CErrorChain* error = getPosition(&position))
		return ZEM_PASS_UP(error);
	// ftruncate leaves the position alone; a position past the end lengthens the file with zeros
	// instead.
	if (ftruncate(m_descriptor, static_cast<off_t>(position)) != 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).",
			m_path, errnoText(errno));
	return nullptr;
}

CErrorChain* CFileBase::inherit(CFileBase& other)
{
	if (other.m_descriptor < 0)
		return ZEM_ERROR(nullptr, "@zemstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
	if (!other.m_writable)
		return ZEM_ERROR(nullptr,
			"@zemstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
			other.m_path);
	// Clearing the other's descriptor keeps its close() from closing what is now ours. The
	// borrowed flag moves too, so a standard stream stays unclosed. If the final seek fails, the
	// takeover has still happened.
	m_descriptor = other.m_descriptor;
	other.m_descriptor = -1;
	m_writable = true;
	m_locked = other.m_locked;
	other.m_locked = false;
	m_standardStream = other.m_standardStream;
	other.m_standardStream = false;
	m_path = other.m_path;
	other.m_path = CString();
	return ZEM_PASS_UP(setPosition(0));
}

CErrorChain* CFileBase::close()
{
	if (m_descriptor < 0)
	{
		m_path = CString();
		return nullptr;
	}
	if (m_locked)
	{
		m_locked = false;
		if (!setWholeFileLock(m_descriptor, F_UNLCK))
			return ZEM_ERROR(nullptr, "@zemstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).", m_path,
				errnoText(errno));
	}
	const int descriptor = m_descriptor;
	// Marked closed before ::close, so a failure there cannot lead the destructor to close the
	// same number again. The path stays for the error text and is emptied on success or by the
	// next close().
	m_descriptor = -1;
	const bool borrowed = m_standardStream;
	m_standardStream = false;
	// Linux releases the descriptor even when close reports EINTR; closing again could hit
	// a descriptor another thread has just opened.
	if (!borrowed && ::close(descriptor) != 0 && errno != EINTR)
		return ZEM_ERROR(nullptr, "@zemstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", m_path,
			errnoText(errno));
	m_path = CString();
	return nullptr;
}

void CFileBase::prepareOpen(const CString& path, bool writable)
{
	// Stored before opening, so a failed open can name the file; the derived classes compare and
	// open this stored form.
	m_path = path.replaceChar('\\', '/');
	m_writable = writable;
	m_locked = false;
}

void CFileBase::useStandardStream(std::int32_t descriptor, const char* name)
{
	m_descriptor = descriptor;
	m_standardStream = true;
	m_path = name;
}

} // namespace zem
