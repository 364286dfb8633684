/*
 * Stores a bank as its name, a 4-byte preset count and the preset records in order, and loads it
 * by way of a temporary bank. Only when all presets have been read does the temporary's content
 * move over, into the preset objects already present where possible, so pointers to those objects
 * keep working. Sorting fills a second bank and leaves this one as it is.
 */
#include "Audio/CAudioPresetBank.h"

#include "Audio/CAudioRecordChunk.h"
#include "Core/CArray.h"
#include "Core/CErrorChain.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CTypeCode.h"

#include <algorithm>
#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioPresetBank");

namespace {

// The smallest preset record: an empty name and a count.
constexpr std::int64_t kMinPresetBytes = 8;

// A count the reader can hold: no more presets than the reader takes, and no more than the
// bytes left could carry.
CErrorChain* checkPresetCount(CInputStream& stream, std::int32_t count, std::int32_t maxPresets)
{
	if (count > maxPresets)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioPresetBank_load_TooManyPresets The bank holds %1 presets, more than the %2 it may hold.",
			CString::fromInt(count), CString::fromInt(maxPresets));
	std::int64_t left = 0;
	// A record is at least 8 bytes: 50 presets with fewer than 400 bytes left are refused before
	// one is created.
	if (count > 0 && stream.bytesLeft(&left) && count * kMinPresetBytes > left)
		return ZEM_ERROR(nullptr,
			"@zemstr_CAudioPresetBank_load_BadCount The bank claims %1 presets but only %2 bytes are left.",
			CString::fromInt(count), CString::fromInt64(left));
	return nullptr;
}

} // namespace

const std::uint32_t CAudioPresetBank::kChunkId = typeCode("abnk");

CErrorChain* CAudioPresetBank::save(COutputStream& stream) const
{
	if (CErrorChain* error = stream.writeString(name))
		return ZEM_PASS_UP(error);
	const std::int32_t count = presets.count();
	if (CErrorChain* error = stream.write(&count, 4))
		return ZEM_PASS_UP(error);
	for (const CAudioPreset* preset : presets)
	{
		if (CErrorChain* error = preset->save(stream))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

CErrorChain* CAudioPresetBank::load(CInputStream& stream, std::int32_t maxPresets)
{
	CAudioPresetBank loaded;
	if (CErrorChain* error = stream.readString(loaded.name))
		return ZEM_PASS_UP(error);
	std::int32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = checkPresetCount(stream, count, maxPresets))
		return ZEM_PASS_UP(error);
	for (std::int32_t i = 0; i < count; ++i)
	{
		if (CErrorChain* error = loaded.presets.addNew()->load(stream))
			return ZEM_PASS_UP(error);
	}
	take(loaded);
	return nullptr;
}

void CAudioPresetBank::take(CAudioPresetBank& loaded)
{
	std::swap(name, loaded.name);
	// With 5 presets here and 3 loaded, 3 are swapped and the last 2 here deleted; with 3 here and
	// 5 loaded, 3 are swapped and 2 pointers move over.
	const int kept = std::min(presets.count(), loaded.presets.count());
	for (int i = 0; i < kept; ++i)
		presets[i]->swap(*loaded.presets[i]);
	presets.resize(kept);
	for (int i = kept; i < loaded.presets.count(); ++i)
		presets.addOwned(loaded.presets[i]);
	// The moved pointers are still in loaded as well; taking them out without deleting them leaves
	// each with a single owner. Going from the end keeps the first entries in place.
	while (loaded.presets.count() > kept)
		(void)loaded.presets.takeAt(loaded.presets.count() - 1);
}

CErrorChain* CAudioPresetBank::loadFromResource(const CString& resourceName)
{
	return ZEM_PASS_UP(loadRecordChunk(*this, resourceName, kChunkId));
}

CErrorChain* CAudioPresetBank::saveChunk(COutputStream& stream) const
{
	return ZEM_PASS_UP(saveRecordChunk(*this, stream, kChunkId));
}

int CAudioPresetBank::comparePresetNames(const CAudioPreset* const* a, const CAudioPreset* const* b)
{
	return CString::compare((*a)->name.toLower(), (*b)->name.toLower());
}

void CAudioPresetBank::copySorted(CAudioPresetBank& destination) const
{
	// Clearing the destination would otherwise delete the presets that sorted points to.
	if (&destination == this)
		return;
	CArray<const CAudioPreset*> sorted;
	for (const CAudioPreset* preset : presets)
		sorted.add(preset);
	// Only pointers are sorted; comparePresetNames takes pointers to pointers, hence the addresses
	// of the lambda's arguments.
	std::stable_sort(sorted.begin(), sorted.end(),
		[](const CAudioPreset* a, const CAudioPreset* b) { return comparePresetNames(&a, &b) < 0; });
	destination.name = name;
	destination.presets.clear();
	for (const CAudioPreset* preset : sorted)
		destination.presets.add(*preset);
}

} // namespace zem

