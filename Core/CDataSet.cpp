#include "Core/CDataSet.h"

#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CDataSet");

CErrorChain* CDataSet::load(const CString& name)
{
	CResourceReader reader;
	if (CErrorChain* error = reader.open(name))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = read(reader))
		return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CDataSet::loadFromMemory(const CBuffer<std::uint8_t>& buffer)
{
	CMemoryReader reader(buffer.data(), buffer.size());
	if (CErrorChain* error = read(reader))
		return ZEM_PASS_UP(error);
	return nullptr;
}

// The old file stays until the new one is complete: a failing write must not cost the user
// what was saved before.
CErrorChain* CDataSet::save(const CString& path)
{
	CReplacingFileWriter file;
	if (CErrorChain* error = file.open(path))
		return ZEM_PASS_UP(error);
	COutputBufStream buffered;
	if (CErrorChain* error = buffered.open(&file))
		return ZEM_PASS_UP(error);
	CErrorChain* error = write(buffered);
	if (error == nullptr)
		error = buffered.flush();
	if (error != nullptr)
	{
		// Empties the buffer into the temporary file, which is then dropped as a whole.
		CErrorChain::release(buffered.flush());
		file.discard();
		return ZEM_PASS_UP(error);
	}
	if (CErrorChain* commitError = file.commit())
		return ZEM_PASS_UP(commitError);
	return nullptr;
}

CErrorChain* CDataSet::saveToMemory(CBuffer<std::uint8_t>& target)
{
	CWriteSeqBuffer buffer;
	if (CErrorChain* error = write(buffer))
		return ZEM_PASS_UP(error);
	buffer.takeData(target);
	return nullptr;
}

} // namespace zem
