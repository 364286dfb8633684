#pragma once

#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;
class CString;

// An object whose whole content is one byte stream: exactly what write produces and read
// consumes, with no header of its own. The operations below connect that stream to a
// resource or file, a memory buffer, or a file to be written.
class CDataSet : public CCheckedObject
{
public:
	~CDataSet() override = default;

	// The four-character code of the kind (see typeCode).
	virtual std::uint32_t getTypeTag() const = 0;
	// Replaces the content with what the stream holds; need not consume all of it.
	[[nodiscard]] virtual CErrorChain* read(CInputStream& stream) = 0;
	[[nodiscard]] virtual CErrorChain* write(COutputStream& stream) = 0;

	// From the registered resource of that name, else from the file of that absolute path.
	[[nodiscard]] CErrorChain* load(const CString& name);
	[[nodiscard]] CErrorChain* loadFromMemory(const CBuffer<std::uint8_t>& buffer);
	// Replaces the file as a whole once everything is written; on any failure the file keeps
	// its old content.
	[[nodiscard]] CErrorChain* save(const CString& path);
	// The target takes every byte written; left unchanged when write fails.
	[[nodiscard]] CErrorChain* saveToMemory(CBuffer<std::uint8_t>& target);
};

} // namespace zem
