/*
 * Changes one number inside a serialized plug-in state by unpacking it layer by layer and packing
 * it again. The state holds a compressed record, the record begins with a preset, and the preset
 * maps a key to a blob made of a name and a parameter storage. All edits happen on local copies,
 * so the caller's bytes change only after every step has succeeded. A non-null CErrorChain means
 * that a step failed.
 */
#include "tools/kesp-render/CStateValueEdit.h"

#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>

namespace zem::render {

namespace {

// Callers hand their chain over here and do not release it themselves. Only line breaks at the end
// are cut.
std::string firstLine(CErrorChain* chain)
{
	CString text;
	CErrorChain::takeText(chain, text, false);
	const CString narrow = text.toNarrow();
	std::string line(narrow.c_str(), static_cast<std::size_t>(narrow.length()));
	while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
		line.pop_back();
	return line;
}

// The value blob of a parameter: its name, then its storage (format header, groups).
CErrorChain* loadBlob(const CBuffer<std::uint8_t>& blob, CString& name, CAudioParamStorage& storage)
{
	CMemoryReader header(blob.data(), blob.size());
	if (CErrorChain* error = header.readString(name))
		return error;
	std::int32_t format[3] = {};
	if (CErrorChain* error = header.read(format, sizeof(format)))
		return error;
	// The storage needs two of the format numbers before it can load, so they are read ahead; a
	// second reader then starts over and skips only the name, leaving the header for load.
	storage.reset(format[1], format[2], false, false);
	CMemoryReader reader(blob.data(), blob.size());
	CString again;
	if (CErrorChain* error = reader.readString(again))
		return error;
	return storage.load(reader);
}

} // namespace

CStateValueEdit::CResult CStateValueEdit::setInEveryGroup(
	std::vector<std::uint8_t>& state, const char* key, double value, std::string& error)
{
	CMemoryReader stateReader(state.data(), static_cast<std::int32_t>(state.size()));
	CBuffer<std::uint8_t> record;
	if (CErrorChain* chain = stateReader.readCompressedData(record, CAudioPreset::kChunkId))
	{
		CErrorChain::release(chain);
		return CResult::kNotFound;
	}
	CMemoryReader recordReader(record.data(), record.size());
	CAudioPreset preset;
	if (CErrorChain* chain = preset.load(recordReader))
	{
		error = "The plug-in's state does not read: " + firstLine(chain);
		return CResult::kFailed;
	}
	// Points into preset.values, so refilling it below is what puts the edit into the preset that
	// gets saved.
	CBuffer<std::uint8_t>* blob = preset.values.findValue(CString(key));
	if (blob == nullptr)
		return CResult::kNotFound;
	CString name;
	CAudioParamStorage storage;
	if (CErrorChain* chain = loadBlob(*blob, name, storage))
	{
		error = std::string("The plug-in's stored ") + key + " does not read: " + firstLine(chain);
		return CResult::kFailed;
	}
	if (storage.dataType != kParamDataReal || storage.elementSize != 1)
	{
		error = std::string("The plug-in's stored ") + key + " is no single number";
		return CResult::kFailed;
	}
	// A storage with 2 groups still gets all 8 written, one with 10 gets 10.
	for (std::int32_t g = 0; g < std::max(storage.groupCount, kGroupCount); ++g)
	{
		CAudioParamValueBlock block;
		storage.setBlockFormat(block);
		block.group = g;
		block.elementCount = 1;
		block.values = &value;
		storage.setValues(block);
	}
	CWriteSeqBuffer blobWriter;
	// From here each step that can fail runs only while chain is null, so the first error is the
	// one reported.
	CErrorChain* chain = blobWriter.writeString(name);
	if (chain == nullptr)
		chain = storage.save(blobWriter, -1);
	blobWriter.takeData(*blob);

	// The preset anew, then whatever the record holds after it (the program and the programs) as it was.
	std::int64_t position = 0;
	CWriteSeqBuffer recordWriter;
	if (chain == nullptr)
		chain = recordReader.getPosition(&position);
	if (chain == nullptr)
		chain = preset.save(recordWriter);
	// The tail comes from the original record: with 1000 bytes and a preset ending at 600, the
	// last 400 are appended, whatever length the new preset has.
	if (chain == nullptr && position < record.size())
		chain = recordWriter.write(record.data() + position, static_cast<std::int32_t>(record.size() - position));
	CBuffer<std::uint8_t> edited;
	recordWriter.takeData(edited);
	CWriteSeqBuffer stateWriter;
	if (chain == nullptr)
		chain = stateWriter.writeCompressedData(edited, CAudioPreset::kChunkId);
	if (chain != nullptr)
	{
		error = "The plug-in's state cannot be written: " + firstLine(chain);
		return CResult::kFailed;
	}
	CBuffer<std::uint8_t> bytes;
	stateWriter.takeData(bytes);
	state.assign(bytes.data(), bytes.data() + bytes.size());
	return CResult::kChanged;
}

} // namespace zem::render
