/*
 * Collects text in a buffer that empties into a file, flushing before the file is changed or
 * closed so that pending text reaches the file it was written for.
 */
#include "Core/CTextWriter.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CTextWriter");

CTextWriter::~CTextWriter()
{
	// A destructor cannot return the error, so it is logged and released here.
	CErrorChain::logAndRelease(ZEM_PASS_UP(m_buffer.flush()));
}

CErrorChain* CTextWriter::open(const CString& path)
{
	if (CErrorChain* error = m_buffer.flush())
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_file.open(path, false))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(m_buffer.open(&m_file));
}

CErrorChain* CTextWriter::inherit(CFileBase& file)
{
	// Pending text belongs to the old file, which must still be open to receive it.
	if (CErrorChain* error = m_buffer.flush())
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_file.close())
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = m_file.inherit(file))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(m_buffer.open(&m_file));
}

CErrorChain* CTextWriter::writeText(const CString& text)
{
	if (text.isWide())
		return ZEM_PASS_UP(m_buffer.writeTextWide(text.wideChars(), false));
	return ZEM_PASS_UP(m_buffer.writeText(text.c_str(), false));
}

CErrorChain* CTextWriter::writeLine(const CString& text, bool lineEnd)
{
	if (CErrorChain* error = writeText(text))
		return ZEM_PASS_UP(error);
	return lineEnd ? ZEM_PASS_UP(writeText(m_lineEnd)) : nullptr;
}

CErrorChain* CTextWriter::close(bool truncate)
{
	// The order matters: truncation has to follow the last buffered bytes and needs the file open.
	// A failed step returns early, before the close.
	if (CErrorChain* error = m_buffer.flush())
		return ZEM_PASS_UP(error);
	if (truncate)
	{
		if (CErrorChain* error = m_file.truncate())
			return ZEM_PASS_UP(error);
	}
	return ZEM_PASS_UP(m_file.close());
}

} // namespace zem
