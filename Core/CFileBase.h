#pragma once

#include "Core/CPosStream.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// What a file reader and a file writer share: the POSIX descriptor, the path it was opened
// with, positions, the whole-file lock and closing. No buffering: one system call per step.
class CFileBase : public virtual CPosStream
{
public:
	CFileBase() = default;
	CFileBase(const CFileBase&) = delete;
	CFileBase& operator=(const CFileBase&) = delete;
	// Closes; a failure to close goes to the log.
	~CFileBase() override;

	[[nodiscard]] CErrorChain* getPosition(std::int64_t* position) override;
	// Positions past the end are allowed.
	[[nodiscard]] CErrorChain* setPosition(std::int64_t position) override;
	// Leaves the position where it was.
	[[nodiscard]] CErrorChain* getSize(std::int64_t* size) override;

	// Exclusive advisory lock of the whole file, held by this object's open file: another object
	// of the same file is refused also in this process. timeoutMs 0 tries once (locked tells),
	// below 0 waits without limit, above 0 fails with a timeout message when it passes.
	// Between attempts sleeps sleepMs, or yields when it is 0 or less.
	[[nodiscard]] CErrorChain* lock(bool* locked, std::int32_t timeoutMs, std::int32_t sleepMs);
	// Cuts the file at the current position; needs write access.
	[[nodiscard]] CErrorChain* truncate();
	// Takes over the other's open descriptor, its lock and its path, then seeks to 0. Our own
	// descriptor must be closed first: it is not closed here.
	[[nodiscard]] CErrorChain* inherit(CFileBase& other);
	// Unlocks, closes and empties the path; a closed file succeeds at once.
	[[nodiscard]] CErrorChain* close();

	bool isOpen() const { return m_descriptor >= 0; }
	bool isLocked() const { return m_locked; }
	bool isWritable() const { return m_writable; }
	std::int32_t descriptor() const { return m_descriptor; }
	const CString& path() const { return m_path; }

	// The seconds of the timeout message: 2500 gives "2.500".
	static CString timeoutText(std::int32_t timeoutMs);

protected:
	// After closing: stores the path with forward slashes and sets the flags.
	void prepareOpen(const CString& path, bool writable);
	// The standard streams are borrowed: closing the object never closes them.
	void useStandardStream(std::int32_t descriptor, const char* name);
	void setDescriptor(std::int32_t descriptor) { m_descriptor = descriptor; }

private:
	[[nodiscard]] CErrorChain* tryLock(bool* locked);

	std::int32_t m_descriptor = -1;
	CString m_path;
	bool m_writable = false;
	bool m_locked = false;
	bool m_standardStream = false;
};

} // namespace zem
