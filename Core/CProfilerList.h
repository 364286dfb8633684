#pragma once

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CFileReader;

// Persistent numbering of profiler names: a UTF-8 text file of "id;name" lines, read and
// written back under a file lock.
class CProfilerList
{
public:
	explicit CProfilerList(const CString& path) : m_path(path) {}
	~CProfilerList();
	CProfilerList(const CProfilerList&) = delete;
	CProfilerList& operator=(const CProfilerList&) = delete;

	// Reads the list, creating the file when missing. With a timeout of 0 or more the file
	// stays open and locked for save; below 0 the lock is waited for without limit and the
	// file is closed after reading.
	[[nodiscard]] CErrorChain* open(std::int32_t lockTimeoutMs);
	// A new name gets the next free id; only save writes the file.
	std::int32_t getId(const CString& name);
	// Rewrites the whole list in ascending ids.
	[[nodiscard]] CErrorChain* save();

	std::int32_t highestId() const { return m_highestId; }
	int count() const { return m_ids.count(); }
	const CString& path() const { return m_path; }
	bool isFileKept() const { return m_file != nullptr; }

	static constexpr std::int32_t kLockPollMs = 10;

private:
	[[nodiscard]] CErrorChain* read();
	void enter(const CString& idText, const CString& name);
	void releaseFile();

	CString m_path;
	std::int32_t m_highestId = -1;
	CFileReader* m_file = nullptr;
	// Values point at keys of m_names, whose nodes never move.
	CTreeMap<std::int32_t, const CString*> m_ids;
	CTreeMap<CString, std::int32_t> m_names;
};

} // namespace zem
