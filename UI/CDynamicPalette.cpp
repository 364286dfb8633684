/*
 * Keeps the colours and ramp records of the editor's palette and ties them to a cache in the
 * settings and to a UI parameter. init() loads the cached records, then the child colours claim
 * theirs and register, and initChilds() applies the parameter's values or, without any, computes
 * from the attributes. Later edits arrive through onColorChanged(), which writes the parameter and
 * raises an event, while onUIParamUpdate() carries values the other way. isApplyingParam and
 * isWritingParam stop these two directions from triggering each other. The cache is written back
 * when the palette leaves the tree.
 */
#include "UI/CDynamicPalette.h"

#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CProcessValues.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/ListItemText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynamicPalette");

namespace {

// Given to both the reading and the writing of the cache; the two have to agree.
constexpr std::uint32_t kCacheBlock = typeCode("adat");

void deleteRecords(CTreeMap<CString, CDynamicColorData*>& map)
{
	// The map holds plain pointers, so clearing it alone would leak the records.
	for (auto& entry : map)
		zemDelete(entry.value);
	map.clear();
}

// "text // owner" when the owner has a name.
void writeOwnedLog(const char* text, const CString& owner)
{
	if (owner.isEmpty())
	{
		writeLog(text);
		return;
	}
	CString line(text);
	line += " // ";
	line += owner;
	writeLog(line.toNarrow().c_str());
}

} // namespace

CDynamicPalette::CDynamicPalette()
{
	defaultColor.opacity = 1.0;
}

CDynamicPalette::~CDynamicPalette()
{
	deleteRecords(records);
}

void CDynamicPalette::logTiming(const char* step, std::uint64_t startNs) const
{
	// The difference is in nanoseconds: 2,500,000 is printed as 0.0025 s.
	char text[128];
	std::snprintf(text, sizeof text, "Dynamic palette init time %s: %.4f s @ %.4f s", step,
		static_cast<double>(rawMonotonicNs() - startNs) * 1e-9, secondsSinceStart());
	writeOwnedLog(text, getFullName());
}

CErrorChain* CDynamicPalette::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const std::uint64_t startNs = rawMonotonicNs();
	isCacheDirty = false;
	isApplyingParam = false;
	isWritingParam = false;
	// Comes before initChilds(), because the colours ask for their records in their own init() and
	// only then can find the cached ones.
	if (CErrorChain* error = loadCache())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	logTiming("1", startNs);
	defaultColor.buildRamp(0x45, 0x45, 0x45, 0.5, 1.0, 0.0);
	paletteParamSlot = registerUIParam(CString(".ui-param-palette"), true);
	return nullptr;
}

CErrorChain* CDynamicPalette::initChilds()
{
	// The colours have to be initialised first: applying, computing and listing all work on what
	// they registered and on the names they set.
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const std::uint64_t startNs = rawMonotonicNs();
	bool applied = false;
	// A damaged record must not keep the editor from opening: it is logged and the colours
	// are computed from the description, as without a record (an editor without an instance, or
	// one whose parameter values have not arrived yet, has none).
	if (CErrorChain* error = applyParamData(&applied))
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
	if (!applied)
		if (CErrorChain* error = computeColors())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = buildColorList())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	logTiming("2", startNs);
	return nullptr;
}

void CDynamicPalette::detachFromParent()
{
	// Saved while the palette still has its place in the tree; the destructor only frees the
	// records and saves nothing.
	saveCache();
	CObject::detachFromParent();
}

CErrorChain* CDynamicPalette::computeColors()
{
	// While this is set, onColorChanged() only marks the cache as dirty. Without it, each colour
	// would write the parameter and raise its own event; this way one event follows after the last
	// colour. It must be cleared on the error path too, or later edits would no longer reach the
	// parameter.
	isApplyingParam = true;
	for (auto& entry : colors)
		entry.value->isReady = false;
	for (auto& entry : colors)
	{
		entry.value->isReady = true;
		// A colour whose cached record already holds these values costs only a comparison here.
		if (CErrorChain* error = entry.value->updateColor())
		{
			isApplyingParam = false;
			return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	isApplyingParam = false;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("dynamic-palette-updated"), false), getFullName());
}

CErrorChain* CDynamicPalette::loadCache()
{
	CBuffer<std::uint8_t> bytes;
	// Without a local settings scope, the embedded default stands in for the stored cache. If
	// neither gives any bytes, the records stay empty and the colours create their own.
	if (CAppData* scope = CAppData::getLocalScope())
		scope->readData(CString(kCacheKey), bytes, kCacheBlock, false);
	else
		CAppData::readEmbeddedDefault(CString(CAppData::kLocalKeyPrefix), CString(kCacheKey), bytes, kCacheBlock);
	if (bytes.size() == 0)
		return nullptr;
	CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	if (CErrorChain* error = readCache(reader))
	{
		// One damaged settings file must not keep the editor from opening: go on without the
		// cache and write a fresh one at close.
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
		isCacheDirty = true;
		return nullptr;
	}
	isCacheDirty = false;
	return nullptr;
}

CErrorChain* CDynamicPalette::readCache(CInputStream& stream)
{
	std::uint32_t version = 0;
	if (CErrorChain* error = stream.read(&version, 4))
		return ZEM_PASS_UP(error);
	// A cache of another version is no error: nothing is loaded, and the colours build their ramps
	// anew.
	if (version != kCacheVersion)
		return nullptr;
	std::uint32_t count = 0;
	if (CErrorChain* error = stream.read(&count, 4))
		return ZEM_PASS_UP(error);
	// Every entry holds at least an empty name and an empty record.
	constexpr std::int64_t kSmallestEntry = 4 + CDynamicColorData::kHeaderBytes + 1;
	std::int64_t left = 0;
	// The smallest entry takes 4 + 48 + 1 = 53 bytes, so a count of 100 needs at least 5300 bytes
	// to be left. The product is taken in 64 bits and cannot overflow.
	if (stream.bytesLeft(&left) && static_cast<std::int64_t>(count) * kSmallestEntry > left)
		return ZEM_ERROR(nullptr, "@zemstr_CDynamicPalette_readCache_BadCount Invalid palette cache entry count %1.",
			CString::fromInt64(count));
	// Records are read aside and take their places only when the whole cache read.
	CTreeMap<CString, CDynamicColorData*> loaded;
	for (std::uint32_t i = 0; i < count; ++i)
	{
		CString name;
		CErrorChain* error = stream.readString(name);
		CDynamicColorData* record = nullptr;
		if (error == nullptr)
		{
			// Made without colours, because read() replaces the whole content, gradient size and
			// hover colour included. Whether that shape suits the colour is checked later in
			// getOrCreateRecord().
			record = zemNew<CDynamicColorData>(0, false);
			error = record->read(stream);
		}
		if (error != nullptr)
		{
			// This record is not in the map yet, so deleteRecords() would miss it. It is null when
			// already the name could not be read.
			zemDelete(record);
			deleteRecords(loaded);
			return ZEM_PASS_UP(error);
		}
		CDynamicColorData*& slot = loaded.findOrInsert(name)->value;
		// If a name occurs twice, the later record wins and the earlier one is freed.
		zemDelete(slot);
		slot = record;
	}
	for (auto& entry : loaded)
	{
		CDynamicColorData*& slot = records.findOrInsert(entry.key)->value;
		zemDelete(slot);
		slot = entry.value;
		// Ownership has moved to the palette's own map; the pointer is cleared so that no record
		// has two owners.
		entry.value = nullptr;
	}
	return nullptr;
}

CErrorChain* CDynamicPalette::writeCache(CBuffer<std::uint8_t>& target) const
{
	CWriteSeqBuffer buffer;
	const std::uint32_t version = kCacheVersion;
	// readCache() relies on this count matching the entries that follow. Cached records that no
	// colour asked for in this run are still in the map and are written again.
	const std::uint32_t count = static_cast<std::uint32_t>(records.count());
	CErrorChain* error = buffer.write(&version, 4);
	if (error == nullptr)
		error = buffer.write(&count, 4);
	for (const auto& entry : records)
	{
		if (error == nullptr)
			error = buffer.writeString(entry.key);
		if (error == nullptr)
			error = entry.value->write(buffer);
	}
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	buffer.takeData(target);
	return nullptr;
}

void CDynamicPalette::saveCache()
{
	if (!isCacheDirty)
		return;
	// Cleared before the attempt, so a failed save is logged once and not tried again until
	// another change.
	isCacheDirty = false;
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = writeCache(bytes))
	{
		CErrorChain::logAndRelease(error);
		return;
	}
	if (CAppData* scope = CAppData::getLocalScope())
		scope->writeData(CString(kCacheKey), bytes, this, kCacheBlock);
}

CDynamicColorData* CDynamicPalette::getOrCreateRecord(const CString& name, int gradientSize, bool hasHover)
{
	// A reference into the map, so that assigning to it below stores the new record under the
	// name.
	CDynamicColorData*& record = records.findOrInsert(name)->value;
	// A cached record whose gradient size or hover colour no longer fits the description is
	// replaced by a new one, which the next update fills. The old record is deleted, so a pointer
	// to it ends its life here; otherwise the pointer stays the same from call to call.
	if (record == nullptr || record->gradientSize() != gradientSize || record->hasHover() != hasHover)
	{
		CDynamicColorData* fresh = zemNew<CDynamicColorData>(gradientSize, hasHover);
		zemDelete(record);
		record = fresh;
	}
	return record;
}

void CDynamicPalette::registerColor(CDynamicColor* colour, const CString& name, const CString& hoverName)
{
	// The maps only refer to the colours and do not own them; a second colour with the same name
	// takes the first one's place.
	colors.findOrInsert(name)->value = colour;
	if (!hoverName.isEmpty())
		hoverColors.findOrInsert(hoverName)->value = colour;
}

CColor* CDynamicPalette::entryOf(CDynamicColor* colour, double position, bool hover)
{
	// The registered parent may itself copy its parent, so the climb goes on until a colour with
	// its own data, or to null when there is none.
	while (colour != nullptr && colour->isCopyParentColor)
		colour = dynamic_cast<CDynamicColor*>(colour->getParent());
	CDynamicColorData* record = colour != nullptr ? colour->record : nullptr;
	if (record == nullptr || record->gradientSize() == 0)
		return nullptr;
	if (hover && record->hoverColor != nullptr)
		return record->hoverColor;
	const int n = record->gradientSize();
	const double scaled = (n - 1) * position;
	// With five entries, position 0.3 gives 4 * 0.3 = 1.2 and so entry 1, and position 1 gives
	// entry 4. The limit keeps lround() within its result range. Anything out of range, 1.5 as
	// well as a NaN, ends at entry 0, not at the nearest end.
	long index = std::isfinite(scaled) && std::fabs(scaled) < 1e9 ? std::lround(scaled) : 0;
	if (index < 0 || index >= n)
		index = 0;
	return record->gradient[static_cast<int>(index)];
}

// Never returns null. Plain names are tried before hover names, so a colour that bears another
// one's hover name hides it. The position matters for a hover name only when the record has no
// hover ramp.
CColor* CDynamicPalette::findColor(const CString& name, double position)
{
	CColor* found = nullptr;
	if (CDynamicColor* const* colour = colors.findValue(name))
		found = entryOf(*colour, position, false);
	else if (CDynamicColor* const* hovered = hoverColors.findValue(name))
		found = entryOf(*hovered, position, true);
	if (found == nullptr)
	{
		CString line("Color not found: '");
		line += name;
		line += "'";
		writeOwnedLog(line.toNarrow().c_str(), getFullName());
		return &defaultColor;
	}
	if (found->ramp == nullptr)
	{
		// Never computed and not cached: dark grey until its first computation.
		const double opacity = found->opacity;
		// Called to get a ramp to write into: its content is overwritten at once, and the opacity
		// is put back. The record's stored values are not touched, so the first real update still
		// sees a difference and rebuilds.
		found->buildLinearRamp(0, 0, 0);
		found->opacity = opacity;
		std::memset(found->ramp, 0x40, CColor::kRampBytes);
		for (int i = 0; i < CColor::kRampEntries; ++i)
			found->ramp[4 * i + 3] = 0xFF;
	}
	return found;
}

CErrorChain* CDynamicPalette::onColorChanged()
{
	// Set even when the rest is skipped, since the records differ from the stored cache in any
	// case.
	isCacheDirty = true;
	if (isApplyingParam || getInitState() < 4)
		return nullptr;
	if (CErrorChain* error = writeParamData())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("dynamic-palette-updated"), false), getFullName());
}

namespace {

CErrorChain* badRecord(CErrorChain* cause, std::size_t entry)
{
	return ZEM_ERROR(cause, "@zemstr_CDynamicPalette_applyParamData_BadRecord Invalid palette record (entry %1).",
		CString::fromInt64(static_cast<std::int64_t>(entry)));
}

// A name of at most kMaxParamNameBytes, checked before anything is read for it.
CErrorChain* readParamName(CInputStream& stream, CString& name)
{
	std::uint32_t length = 0;
	if (CErrorChain* error = stream.read(&length, 4))
		return ZEM_PASS_UP(error);
	if (length > CDynamicPalette::kMaxParamNameBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CDynamicPalette_readParamRecord_LongName Palette colour name of %1 bytes too long.",
			CString::fromInt64(length));
	// One byte more than the longest name, for the terminator. A length of 0 passes as an empty
	// name, which readParamRecord() takes as the end mark.
	char bytes[CDynamicPalette::kMaxParamNameBytes + 1];
	if (CErrorChain* error = stream.read(bytes, static_cast<std::int32_t>(length)))
		return ZEM_PASS_UP(error);
	bytes[length] = 0;
	name.assignUTF8(bytes);
	return nullptr;
}

CErrorChain* readParamValues(CInputStream& stream, CPaletteParamEntry& entry)
{
	double numbers[3];
	std::int32_t tones[3];
	if (CErrorChain* error = stream.read(numbers, sizeof numbers))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = stream.read(tones, sizeof tones))
		return ZEM_PASS_UP(error);
	// Checked before anything is stored in the entry, so a NaN or an infinity never gets from a
	// record into the colours' attributes.
	for (double number : numbers)
		if (!std::isfinite(number))
			return ZEM_ERROR(nullptr, "@zemstr_CDynamicPalette_readParamRecord_NotFinite Palette value not finite.");
	entry.brightness = numbers[0];
	entry.contrast = numbers[1];
	entry.opacity = numbers[2];
	entry.tone = tones[0];
	entry.tone2 = tones[1];
	entry.tone3 = tones[2];
	return nullptr;
}

} // namespace

CErrorChain* CDynamicPalette::readParamRecord(CInputStream& stream, std::uint32_t* version,
	std::vector<CPaletteParamEntry>& entries)
{
	entries.clear();
	*version = 0;
	if (CErrorChain* error = stream.read(version, 4))
		return badRecord(error, 0);
	// Another version counts as success with no entries; the caller sees the version it found.
	if (*version != kParamVersion)
		return nullptr;
	// There is no count: the list ends at an empty name, and data that stops earlier is an error.
	// An entry named "Knob" takes 4 + 4 bytes for the name, 24 for the three numbers and 12 for
	// the tones, 44 in all.
	for (std::size_t index = 0;; ++index)
	{
		CPaletteParamEntry entry;
		CErrorChain* error = readParamName(stream, entry.name);
		if (error == nullptr && entry.name.isEmpty())
			return nullptr;
		if (error == nullptr)
			error = readParamValues(stream, entry);
		if (error != nullptr)
		{
			// The entries read so far are dropped, so that the caller never gets half a record.
			entries.clear();
			return badRecord(error, index);
		}
		entries.push_back(entry);
	}
}

CErrorChain* CDynamicPalette::applyParamData(bool* applied)
{
	if (applied != nullptr)
		*applied = false;
	// An absent or inactive parameter holds no item.
	CUIParam* param = getSlotUIParam(paletteParamSlot);
	const CBuffer<std::uint8_t>* item = param != nullptr ? param->getDataItem(0, 0) : nullptr;
	if (item == nullptr || item->size() == 0)
		return nullptr;
	// The whole record is read before any colour changes, so a damaged one changes nothing.
	std::uint32_t version = 0;
	std::vector<CPaletteParamEntry> entries;
	CMemoryReader reader(item->data(), static_cast<std::int32_t>(item->size()));
	if (CErrorChain* error = readParamRecord(reader, &version, entries))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (applied != nullptr)
		*applied = true;
	// Keeps the updates below from writing the values straight back to the parameter and from
	// raising one event per colour.
	isApplyingParam = true;
	CErrorChain* error = applyParamEntries(version, entries);
	isApplyingParam = false;
	if (error == nullptr)
		error = raiseEvent(CString("dynamic-palette-updated"), false);
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

CErrorChain* CDynamicPalette::applyParamEntries(std::uint32_t version, const std::vector<CPaletteParamEntry>& entries)
{
	// With isReady off, the attribute changes below do not recompute; each colour is updated once
	// in the last loop.
	for (auto& entry : colors)
		entry.value->isReady = entry.value->isTouchedByParam = false;
	for (const CPaletteParamEntry& entry : entries)
	{
		// Names this palette does not have are skipped without an error.
		CDynamicColor* const* found = version == kParamVersion ? colors.findValue(entry.name) : nullptr;
		if (found == nullptr)
			continue;
		CDynamicColor& colour = **found;
		colour.isTouchedByParam = true;
		CErrorChain* error = nullptr;
		// Only the features marked as editable are taken from the record; the others keep the
		// values of the description. The second and third tone are stored in the record but not
		// applied here.
		if (colour.isBrightnessEditable)
			error = colour.setAttrDouble(CString("brightness"), entry.brightness, true);
		if (error == nullptr && colour.isContrastEditable)
			error = colour.setAttrDouble(CString("contrast"), entry.contrast, true);
		if (error == nullptr && colour.isOpacityEditable)
			error = colour.setAttrDouble(CString("opacity"), entry.opacity, true);
		if (error == nullptr && colour.isToneEditable)
			error = colour.setAttr(CString("tone"), CDynamicColor::formatTone(entry.tone), true);
		if (error != nullptr)
			return ZEM_PASS_UP(error);
	}
	// Runs after all entries are applied, because a colour the record does not name may copy its
	// values from one that it does. A colour registered under two names is visited twice; the
	// second update finds nothing changed.
	for (auto& entry : colors)
	{
		CDynamicColor* colour = entry.value;
		if (!colour->isTouchedByParam && colour->isEditable())
			if (CErrorChain* error = resetUntouched(colour))
				return ZEM_PASS_UP(error);
		colour->isReady = true;
		if (CErrorChain* error = colour->updateColor())
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

// Gives a colour that the record does not name its default back: the current attributes of the
// colour named by copyDefaultFrom or, if that is empty or unknown, the values kept at init().
// Features that are not editable are left alone.
CErrorChain* CDynamicPalette::resetUntouched(CDynamicColor* colour)
{
	CDynamicColor* source = nullptr;
	if (!colour->copyDefaultFrom.isEmpty())
		if (CDynamicColor* const* found = colors.findValue(colour->copyDefaultFrom))
			source = *found;
	CErrorChain* error = nullptr;
	if (colour->isBrightnessEditable)
		error = colour->setAttrDouble(CString("brightness"),
			source != nullptr ? source->getAttrDouble("brightness") : colour->initialBrightness, true);
	if (error == nullptr && colour->isContrastEditable)
		error = colour->setAttrDouble(CString("contrast"),
			source != nullptr ? source->getAttrDouble("contrast") : colour->initialContrast, true);
	if (error == nullptr && colour->isOpacityEditable)
		error = colour->setAttrDouble(CString("opacity"),
			source != nullptr ? source->getAttrDouble("opacity") : colour->initialOpacity, true);
	if (error == nullptr && colour->isToneEditable)
		error = colour->setAttr(CString("tone"),
			source != nullptr ? source->getAttrString("tone") : CDynamicColor::formatTone(colour->initialTone), true);
	return ZEM_PASS_UP_OBJ(error, colour->getFullName());
}

CErrorChain* CDynamicPalette::writeParamRecord(CBuffer<std::uint8_t>& target) const
{
	CWriteSeqBuffer buffer;
	const std::uint32_t version = kParamVersion;
	CErrorChain* error = buffer.write(&version, 4);
	for (const auto& entry : colors)
	{
		const CDynamicColor& colour = *entry.value;
		if (error != nullptr || !colour.isEditable())
			continue;
		// The values come from the attributes, not from the ramp record. Their order and sizes
		// have to match readParamValues().
		const double numbers[3] = {colour.getAttrDouble("brightness"), colour.getAttrDouble("contrast"),
			colour.getAttrDouble("opacity")};
		const std::int32_t tones[3] = {CDynamicColor::parseTone(colour.getAttrString("tone")),
			CDynamicColor::parseTone(colour.getAttrString("tone2")), CDynamicColor::parseTone(colour.getAttrString("tone3"))};
		error = buffer.writeString(entry.key);
		if (error == nullptr)
			error = buffer.write(numbers, sizeof numbers);
		if (error == nullptr)
			error = buffer.write(tones, sizeof tones);
	}
	// A name length of zero, which the reader takes as the end of the list.
	const std::uint32_t end = 0;
	if (error == nullptr)
		error = buffer.write(&end, 4);
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	buffer.takeData(target);
	return nullptr;
}

CErrorChain* CDynamicPalette::writeParamData()
{
	CUIParam* param = getSlotUIParam(paletteParamSlot);
	if (param == nullptr)
		return nullptr;
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = writeParamRecord(bytes))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// One edit reaches the palette once per colour that follows it: only a record that differs
	// from the parameter's is written, so the edit stays one undo step.
	const CBuffer<std::uint8_t>* current = param->getDataItem(0, 0);
	if (current != nullptr && current->size() == bytes.size() &&
		std::memcmp(current->data(), bytes.data(), static_cast<std::size_t>(bytes.size())) == 0)
		return nullptr;
	// The write comes straight back as a parameter update (the editor's copy, then the audio
	// side's answer): it holds these very colours, and applying it again would make the colour
	// editor reload its controls in the middle of its tick, dropping its other pending changes.
	isWritingParam = true;
	if (getInitState() < 4)
		param->setDataItem(0, 0, bytes);
	else
	{
		// The new item is set between beginEdit() and endEdit(), so that it belongs to one edit.
		param->beginEdit(false, -1, nullptr, false);
		param->setDataItem(0, 0, bytes);
		param->endEdit();
	}
	isWritingParam = false;
	return nullptr;
}

CErrorChain* CDynamicPalette::onUIParamUpdate(const CUIParamUpdateInfo& update)
{
	// Before this state initChilds() applies the parameter itself, and during a write the update
	// only brings back what the palette has just stored.
	if (getInitState() < 4 || isWritingParam)
		return nullptr;
	if (update.slotIndex == paletteParamSlot)
		if (CErrorChain* error = applyParamData())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("palette-updated-from-param"), false), getFullName());
}

CErrorChain* CDynamicPalette::buildColorList()
{
	CValueList* list = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("color-list"), list, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CStringList items;
	// Only direct children are listed, in their order in the tree; colours deeper down do not
	// appear.
	for (int i = 0; i < getChildCount(); ++i)
	{
		CObject* child = getChild(i);
		const CString& title = child->getAttrString("title");
		if (auto* colour = dynamic_cast<CDynamicColor*>(child))
		{
			if (!colour->isEditable())
				continue;
			// A colour "Knob" titled "Knob body" becomes "[IMG=is.button#Color:Knob] Knob
			// body;Knob": a swatch and the title, then the name after the semicolon.
			CString item("[IMG=is.button#Color:");
			item += colour->name;
			item += "] ";
			item += title;
			item += ";";
			item += colour->name;
			items.add(item);
		}
		else if (child->getTag().equals("core:object") && !title.isEmpty())
		{
			CString item("[IMG=is.button#Color:Invisible] [B]");
			item += title;
			item += "[/B][IMG=is.button#IconCMD:Invisible]";
			items.add(prefixItemText(item, false));
		}
	}
	return ZEM_PASS_UP_OBJ(list->setValues(items), getFullName());
}

} // namespace zem
