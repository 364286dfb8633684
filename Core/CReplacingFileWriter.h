#pragma once

#include "Core/CFileWriter.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CErrorChain;

// Replaces a file as a whole. The bytes go to a temporary file in the same folder, which takes
// the file's name only once it is complete and on the storage device: a crash, a failed write
// or another process writing the same file at once leaves the old content or the new one,
// never a cut or mixed file. A path that is a symbolic link keeps the link: the file it points
// to is replaced, in that file's folder, and the replaced file's mode is kept.
class CReplacingFileWriter : public COutputStream
{
public:
	using CRenameFunction = bool (*)(const CString& from, const CString& to);

	CReplacingFileWriter() = default;
	// Drops an uncommitted temporary file.
	~CReplacingFileWriter() override;
	CReplacingFileWriter(const CReplacingFileWriter&) = delete;
	CReplacingFileWriter& operator=(const CReplacingFileWriter&) = delete;

	// Starts a new temporary file for path; drops one begun earlier.
	[[nodiscard]] CErrorChain* open(const CString& path);
	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override;
	// Syncs and closes the temporary file and renames it over the path. The temporary file is
	// gone afterwards whatever the outcome; on failure the path keeps its old content.
	[[nodiscard]] CErrorChain* commit();
	// Forgets what was written; the path keeps its old content.
	void discard();

	bool isOpen() const { return m_file.isOpen(); }
	const CString& path() const { return m_path; }
	const CString& temporaryPath() const { return m_temporaryPath; }

	// For tests: the rename that commit runs (null restores the real one), to play a writer
	// that dies before its file is in place.
	static void setRenameFunction(CRenameFunction function);

private:
	CString makeTemporaryPath() const;

	CFileWriter m_file;
	CString m_path;
	CString m_targetPath;
	CString m_temporaryPath;
};

} // namespace zem
