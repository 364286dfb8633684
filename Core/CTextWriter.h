#pragma once

#include "Core/COutputBufStream.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"

namespace zem {

class CErrorChain;
class CFileBase;

// Small line-oriented text writer: UTF-8 lines through a 32 KB buffer into a file.
class CTextWriter
{
public:
	explicit CTextWriter(const CString& lineEnd = CString("\n")) : m_lineEnd(lineEnd) {}
	// Flushes; a failure goes to the log.
	~CTextWriter();
	CTextWriter(const CTextWriter&) = delete;
	CTextWriter& operator=(const CTextWriter&) = delete;

	// Creates or empties the file.
	[[nodiscard]] CErrorChain* open(const CString& path);
	// Takes over an open, writable file with its lock and writes from its start.
	[[nodiscard]] CErrorChain* inherit(CFileBase& file);
	[[nodiscard]] CErrorChain* writeLine(const CString& text, bool lineEnd = true);
	// With truncate the file ends where the writing stopped. Closing also unlocks.
	[[nodiscard]] CErrorChain* close(bool truncate);

private:
	[[nodiscard]] CErrorChain* writeText(const CString& text);

	CString m_lineEnd;
	CFileWriter m_file;
	COutputBufStream m_buffer;
};

} // namespace zem
