/*
 * Reads and writes files that hold one compressed record, a preset or a bank, and fits imported
 * presets to a registry. An import runs through importRecord, loadRecord and readRecord, which
 * check the names, open the file and unpack and parse the block. readRecord and importRecord each
 * fill a local record and hand it over as their last step, so an error leaves the caller's record
 * as it was.
 */
#include "UI/CPresetFile.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CReplacingFileWriter.h"

#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("UI/CPresetFile");

namespace {

// The two overloads let the readRecord template hand over either type: a preset through swap, a
// bank through take.
void takeRecord(CAudioPreset& record, CAudioPreset& loaded)
{
	record.swap(loaded);
}

void takeRecord(CAudioPresetBank& record, CAudioPresetBank& loaded)
{
	record.take(loaded);
}

// Both records check their counts against the bytes left in the block before anything is
// allocated for them. The block holds one record and nothing else: a count that says less than
// the block holds leaves bytes over, and such a file is damaged, not a shorter record.
template <typename Record>
CErrorChain* readRecord(CInputStream& stream, Record& record)
{
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = stream.readCompressedData(bytes, Record::kChunkId))
		return error;
	CMemoryReader reader(bytes.data(), bytes.size());
	Record loaded;
	if (CErrorChain* error = loaded.load(reader))
		return error;
	std::int64_t left = 0;
	// A reader that cannot tell how many bytes are left counts as a failure too.
	if (!reader.bytesLeft(&left) || left != 0)
		return ZEM_ERROR(nullptr, "@zemstr_CPresetFile_read_BytesOver The record ends %1 bytes before its block: the file is damaged.",
			CString::fromInt64(left));
	takeRecord(record, loaded);
	return nullptr;
}

template <typename Record>
CErrorChain* loadRecord(const CString& path, Record& record)
{
	// A relative name would depend on the working directory of the process, so only paths that
	// start with a slash are opened.
	if (path.isEmpty() || path.charAt(0) != U'/')
		return ZEM_ERROR(nullptr, "@zemstr_CPresetFile_load_NotAbsolute The file '%1' is not named by a full path.", path);
	CFileReader file;
	if (CErrorChain* error = file.open(path))
		return error;
	return readRecord(file, record);
}

// The name part under registryId for a preset of registryId or compatId; false for others.
bool adoptedName(const CString& name, const CString& registryId, const CString& compatId, CString& adopted)
{
	CString idPart;
	CString textPart;
	CAudioParamRegistry::splitPresetName(name, idPart, textPart);
	// Without this check a name with an empty id part would match an empty registryId and be
	// adopted.
	if (registryId.isEmpty())
		return false;
	// With registryId "b" and compatId "a", a name that splits into "a" and "Lead" becomes
	// "b:Lead". A name already under "b" is kept whole, and one under another id is refused.
	if (idPart.equals(registryId))
		adopted = name;
	else if (!compatId.isEmpty() && idPart.equals(compatId))
		adopted = registryId + ":" + textPart;
	else
		return false;
	return true;
}

template <typename Record>
CErrorChain* importRecord(const CString& path, const CString& registryId, const CString& compatId, Record& record)
{
	Record loaded;
	if (CErrorChain* error = loadRecord(path, loaded))
		return error;
	// Names are adopted in the local record, so a refused file changes nothing for the caller.
	if (!CPresetFile::adoptRegistryId(loaded, registryId, compatId))
		return ZEM_ERROR(nullptr, "@zemstr_CPresetFile_import_OtherRegistry The file '%1' holds presets of another kind.", path);
	std::swap(record, loaded);
	return nullptr;
}

} // namespace

CErrorChain* CPresetFile::readPreset(CInputStream& stream, CAudioPreset& preset)
{
	return ZEM_PASS_UP(readRecord(stream, preset));
}

CErrorChain* CPresetFile::readBank(CInputStream& stream, CAudioPresetBank& bank)
{
	return ZEM_PASS_UP(readRecord(stream, bank));
}

CErrorChain* CPresetFile::loadPreset(const CString& path, CAudioPreset& preset)
{
	return ZEM_PASS_UP(loadRecord(path, preset));
}

CErrorChain* CPresetFile::loadBank(const CString& path, CAudioPresetBank& bank)
{
	return ZEM_PASS_UP(loadRecord(path, bank));
}

CErrorChain* CPresetFile::importPreset(const CString& path, const CString& registryId, const CString& compatId, CAudioPreset& preset)
{
	return ZEM_PASS_UP(importRecord(path, registryId, compatId, preset));
}

CErrorChain* CPresetFile::importBank(const CString& path, const CString& registryId, const CString& compatId, CAudioPresetBank& bank)
{
	return ZEM_PASS_UP(importRecord(path, registryId, compatId, bank));
}

// The record arrives already serialised. id has to be the kChunkId of its type, since readRecord
// asks for the block by that id.
CErrorChain* CPresetFile::write(const CString& path, const CBuffer<std::uint8_t>& record, std::uint32_t id)
{
	CReplacingFileWriter file;
	if (CErrorChain* error = file.open(path))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = file.writeCompressedData(record, id))
		return ZEM_PASS_UP(error);
	// Reached only when the whole block was written; an earlier error returns without a commit.
	return ZEM_PASS_UP(file.commit());
}

bool CPresetFile::adoptRegistryId(CAudioPreset& preset, const CString& registryId, const CString& compatId)
{
	CString adopted;
	if (!adoptedName(preset.name, registryId, compatId, adopted))
		return false;
	preset.name = adopted;
	return true;
}

bool CPresetFile::adoptRegistryId(CAudioPresetBank& bank, const CString& registryId, const CString& compatId)
{
	CString adopted;
	// The first pass only checks, so a bank with one foreign preset is refused before a name has
	// changed. The second pass repeats the same test on the same names, which is why its result
	// can be dropped. An empty bank passes, even with an empty registryId.
	for (const CAudioPreset* preset : bank.presets)
		if (!adoptedName(preset->name, registryId, compatId, adopted))
			return false;
	for (CAudioPreset* preset : bank.presets)
		(void)adoptRegistryId(*preset, registryId, compatId);
	return true;
}

} // namespace zem
