#pragma once

#include "tools/zempreset/CPresetSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zem {
class CAudioPresetBank;
class CObject;
} // namespace zem

namespace zem::tools {

// Turns an authored preset bank into the records an instance reads, through the framework:
// each value text goes through its parameter's converter and is refused when it does not
// parse or lies outside the definition's range, and the value blobs are written as a
// parameter writes its values. Messages name the source file and line.
class CPresetBankMaker
{
public:
	// The definitions are found below shared at source.definitions + "." + key.
	static bool make(const CPresetSource& source, const CObject* shared, CAudioPresetBank& bank, std::string& error);
	// The file a bank source makes (an "abnk" chunk) or a list source makes (an "alst" item).
	static bool write(const CPresetSource& source, const CAudioPresetBank& bank, std::vector<std::uint8_t>& bytes,
		std::string& error);
	// A list source's item with its presets' names only: what the state names of a parameter
	// that enumerates the list need before the definitions themselves can load.
	static bool writeNames(const CPresetSource& source, std::vector<std::uint8_t>& bytes, std::string& error);
	// The name a user reads: the preset's name up to its first ';', trimmed.
	static std::string displayName(const std::string& presetName);
};

} // namespace zem::tools
