#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>

namespace zem {

// Preset and bank records travel as one compressed chunk: in files, in host state and as
// embedded resources. Record has save(COutputStream&) and load(CInputStream&).
template <typename Record>
[[nodiscard]] CErrorChain* saveRecordChunk(const Record& record, COutputStream& stream, std::uint32_t id)
{
	CWriteSeqBuffer written;
	if (CErrorChain* error = record.save(written))
		return error;
	CBuffer<std::uint8_t> bytes;
	written.takeData(bytes);
	return stream.writeCompressedData(bytes, id);
}

// From the embedded resource of that name, else from the file at that path; bytes after the
// record are ignored.
template <typename Record>
[[nodiscard]] CErrorChain* loadRecordChunk(Record& record, const CString& resourceName, std::uint32_t id)
{
	CBuffer<std::uint8_t> bytes;
	{
		CResourceReader reader;
		if (CErrorChain* error = reader.open(resourceName))
			return error;
		if (CErrorChain* error = reader.readCompressedData(bytes, id))
			return error;
	}
	CMemoryReader recordReader(bytes.data(), bytes.size());
	return record.load(recordReader);
}

} // namespace zem
