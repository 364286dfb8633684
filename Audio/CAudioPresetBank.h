#pragma once

#include "Audio/CAudioPreset.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"

#include <cstdint>
#include <limits>

namespace zem {

// A named, ordered list of presets, addressed by index; owns its presets.
class CAudioPresetBank
{
public:
	// The chunk identifier of a bank record ("abnk").
	static const std::uint32_t kChunkId;

	[[nodiscard]] CErrorChain* save(COutputStream& stream) const;
	// All or nothing. On success preset objects below the new count are reused (their contents
	// replaced), surplus ones deleted and missing ones appended. A bank of more than maxPresets
	// presets is refused before any of them is read.
	[[nodiscard]] CErrorChain* load(CInputStream& stream, std::int32_t maxPresets = std::numeric_limits<std::int32_t>::max());
	// Takes the name and presets of loaded the way a successful load does (preset objects
	// reused); loaded is left with the old contents of the reused ones.
	void take(CAudioPresetBank& loaded);
	[[nodiscard]] CErrorChain* loadFromResource(const CString& resourceName);
	[[nodiscard]] CErrorChain* saveChunk(COutputStream& stream) const;
	// destination (another bank) becomes a copy of this bank with its presets sorted by name,
	// ignoring case; presets whose names differ only in case keep their order.
	void copySorted(CAudioPresetBank& destination) const;
	static int comparePresetNames(const CAudioPreset* const* a, const CAudioPreset* const* b);

	CString name;
	CPtrList<CAudioPreset> presets;
};

} // namespace zem
