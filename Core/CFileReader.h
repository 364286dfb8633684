#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosInputStream.h"

namespace zem {

// Reads a file through its descriptor, one system call per operation (short reads and
// interruptions are continued). "*" reads the standard input, named "stdin".
class CFileReader : public CCheckedObject, public CPosInputStream, public CFileBase
{
public:
	CFileReader() = default;

	// Closes first. With writable the file is opened for reading and writing and created
	// when missing (for lock, truncate and inherit by a writer).
	[[nodiscard]] CErrorChain* open(const CString& path, bool writable = false);

	// Moves on by count bytes; past the end is allowed. Zero or negative counts do nothing.
	[[nodiscard]] CErrorChain* skip(std::int32_t count) override;
	// Exactly count bytes or an error naming how many there were.
	[[nodiscard]] CErrorChain* read(void* target, std::int32_t count) override;
	// Up to *count bytes; *count becomes the number read, 0 at the end of the file.
	[[nodiscard]] CErrorChain* readAvailable(void* target, std::int32_t* count) override;
};

} // namespace zem
