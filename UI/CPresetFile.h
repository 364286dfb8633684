#pragma once

#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAudioPreset;
class CAudioPresetBank;
class CErrorChain;
class CInputStream;

// Preset files (".cpf") and bank files (".cbf") as users keep and move them: one compressed
// block with the id "aprs" or "abnk" holding one preset or bank record. A read either gives the
// whole record or fails and leaves the target as it was; a write replaces the file only once the
// new one is complete, so a failed export never costs the file it was to replace.
// Any thread; no state.
class CPresetFile
{
public:
	static constexpr const char* kPresetExtension = "cpf";
	static constexpr const char* kPresetDescription = "Compressed preset files";
	static constexpr const char* kBankExtension = "cbf";
	static constexpr const char* kBankDescription = "Compressed bank files";

	// The record of a file's bytes (the stream holds the whole file).
	[[nodiscard]] static CErrorChain* readPreset(CInputStream& stream, CAudioPreset& preset);
	[[nodiscard]] static CErrorChain* readBank(CInputStream& stream, CAudioPresetBank& bank);
	// The file at an absolute path, and only that: never an embedded resource of the same name,
	// the standard input or a path relative to the host's working folder.
	[[nodiscard]] static CErrorChain* loadPreset(const CString& path, CAudioPreset& preset);
	[[nodiscard]] static CErrorChain* loadBank(const CString& path, CAudioPresetBank& bank);
	// The file's record when its presets were made for registryId, or for compatId (when not
	// empty; they then take registryId); else an error and the record stays as it was.
	[[nodiscard]] static CErrorChain* importPreset(const CString& path, const CString& registryId, const CString& compatId, CAudioPreset& preset);
	[[nodiscard]] static CErrorChain* importBank(const CString& path, const CString& registryId, const CString& compatId, CAudioPresetBank& bank);
	// A serialised record written as the file's block with that id.
	[[nodiscard]] static CErrorChain* write(const CString& path, const CBuffer<std::uint8_t>& record, std::uint32_t id);

	// The presets of a file carry the id of the registry they were made for ("id:name"). True
	// when every one is for registryId, or for compatId (when not empty), whose names then take
	// registryId; false, with nothing renamed, when one is for another registry or registryId
	// is not known.
	static bool adoptRegistryId(CAudioPreset& preset, const CString& registryId, const CString& compatId);
	static bool adoptRegistryId(CAudioPresetBank& bank, const CString& registryId, const CString& compatId);
};

} // namespace zem
