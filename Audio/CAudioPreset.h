#pragma once

#include "Core/CBuffer.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;

// A named snapshot of parameter values: one opaque value blob per parameter name, kept in key
// order so that equal presets save to identical bytes. No lock: its owner serialises access.
class CAudioPreset
{
public:
	using CValueMap = CTreeMap<CString, CBuffer<std::uint8_t>>;

	// The chunk identifier of a preset record ("aprs").
	static const std::uint32_t kChunkId;

	[[nodiscard]] CErrorChain* save(COutputStream& stream) const;
	// All or nothing: a failed load leaves name and values as they were.
	[[nodiscard]] CErrorChain* load(CInputStream& stream);
	// An "aprs" chunk from the embedded resource of that name, else from the file at that path.
	[[nodiscard]] CErrorChain* loadFromResource(const CString& resourceName);
	// The record wrapped in an "aprs" chunk, as preset files and host state hold it.
	[[nodiscard]] CErrorChain* saveChunk(COutputStream& stream) const;
	void clearValues() { values.clear(); }
	void swap(CAudioPreset& other) noexcept;

	CString name;
	CValueMap values;
};

} // namespace zem
