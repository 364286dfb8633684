/*
 * Stores a preset as its name, a 4-byte entry count and then key and value pairs, and reads the
 * same layout back. Loading fills a temporary preset and swaps it in at the end; the chunk
 * functions wrap the same record under the preset's chunk id.
 */
#include "Audio/CAudioPreset.h"

#include "Audio/CAudioRecordChunk.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CTypeCode.h"

#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioPreset");

namespace {

// The smallest entry: an empty key and an empty value, each a 4-byte length.
constexpr std::int64_t kMinEntryBytes = 8;

} // namespace

const std::uint32_t CAudioPreset::kChunkId = typeCode("aprs");

CErrorChain* CAudioPreset::save(COutputStream& stream) const
{
	if (CErrorChain* error = stream.writeString(name))
		return ZEM_PASS_UP(error);
	const std::int32_t count = values.count();
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	for (const auto& entry : values)
	{
		if (CErrorChain* error = stream.writeString(entry.key))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = stream.writeBuffer(entry.value))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

CErrorChain* CAudioPreset::load(CInputStream& stream)
{
	CAudioPreset loaded;
	if (CErrorChain* error = stream.readString(loaded.name))
		return ZEM_PASS_UP(error);
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	std::int64_t left = 0;
	// Each entry takes at least 8 bytes, so a count of 100 is refused with fewer than 800 bytes
	// left. The product is 64-bit and cannot overflow, and the check is skipped when bytesLeft
	// returns false.
	if (count > 0 && stream.bytesLeft(&left) && count * kMinEntryBytes > left)
		return ZEM_ERROR(nullptr, "@zemstr_CAudioPreset_load_BadCount The preset claims %1 values but only %2 bytes are left.",
			CString::fromInt(count), CString::fromInt64(left));
	// Entries are inserted as they arrive: a damaged count allocates nothing by itself, and a
	// key read twice keeps its later value.
	for (std::int32_t i = 0; i < count; ++i)
	{
		CString key;
		if (CErrorChain* error = stream.readString(key))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = stream.readBuffer(loaded.values.findOrInsert(std::move(key))->value))
			return ZEM_PASS_UP(error);
	}
	// The first change to this object; the error returns above discard only the temporary.
	swap(loaded);
	return nullptr;
}

CErrorChain* CAudioPreset::loadFromResource(const CString& resourceName)
{
	return ZEM_PASS_UP(loadRecordChunk(*this, resourceName, kChunkId));
}

CErrorChain* CAudioPreset::saveChunk(COutputStream& stream) const
{
	return ZEM_PASS_UP(saveRecordChunk(*this, stream, kChunkId));
}

void CAudioPreset::swap(CAudioPreset& other) noexcept
{
	std::swap(name, other.name);
	// The maps trade places by three moves through a temporary.
	CValueMap held(std::move(values));
	values = std::move(other.values);
	other.values = std::move(held);
}

} // namespace zem
