#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosOutputStream.h"

namespace zem {

// Writes a file through its descriptor, one system call per operation (short writes and
// interruptions are continued). "*" writes the standard output ("stdout"), "*e" the
// standard error ("stderr").
class CFileWriter : public CCheckedObject, public CPosOutputStream, public CFileBase
{
public:
	CFileWriter() = default;

	// Closes first. Rewriting empties an existing file; appending puts every write at the end.
	[[nodiscard]] CErrorChain* open(const CString& path, bool appending = false);

	// Exactly count bytes or an error; zero or negative counts succeed at once.
	[[nodiscard]] CErrorChain* write(const void* source, std::int32_t count) override;
	// Forces the written data to the storage device.
	[[nodiscard]] CErrorChain* flush();
};

} // namespace zem
