#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CColor.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>
#include <vector>

namespace zem {

class CDynamicColor;
class CDynamicColorData;
class CInputStream;

// One entry of the palette parameter record.
struct CPaletteParamEntry
{
	CString name;
	double brightness = 0.0;
	double contrast = 0.0;
	double opacity = 0.0;
	std::int32_t tone = -1;
	std::int32_t tone2 = -1;
	std::int32_t tone3 = -1;
};

// The editor's named colours (object "ui.palette", tag "ui:dynamic-palette"). Owns the
// computed record of every colour name, knows each colour and each hover name, hands drawing
// code the ramp of a name at a gradient position, and keeps all records in a cache in the
// local application data so that an editor opens with last run's colours before any colour
// is computed. Main thread.
class CDynamicPalette : public CObject, public CUIParamUpdateHandler
{
public:
	// Version of the palette parameter record, and the longest colour name it may hold.
	static constexpr std::uint32_t kParamVersion = 1;
	static constexpr std::uint32_t kMaxParamNameBytes = 256;

	// Application-data key and block type of the cache, and the cache's format version.
	static constexpr const char* kCacheKey = "ui-palette-cache";
	static constexpr std::uint32_t kCacheVersion = 2;

	CDynamicPalette();
	~CDynamicPalette() override;

	// Loads the cache before the colours exist.
	[[nodiscard]] CErrorChain* init() override;
	// Makes every colour ready and computes it.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Saves the cache when a record changed.
	void detachFromParent() override;

	// The colour of the name at the position (0 first gradient entry, 1 last); never null. An
	// unknown name is logged and gives the default grey.
	CColor* findColor(const CString& name, double position);
	// The record of the name, made anew unless the one there (from the cache) has this shape.
	CDynamicColorData* getOrCreateRecord(const CString& name, int gradientSize, bool hasHover);
	// Later registrations under a name replace earlier ones.
	void registerColor(CDynamicColor* colour, const CString& name, const CString& hoverName);
	// A colour's record changed: marks the cache and, once loaded, tells the views.
	[[nodiscard]] CErrorChain* onColorChanged();
	// Makes every colour ready and computes it once, then raises "dynamic-palette-updated".
	[[nodiscard]] CErrorChain* computeColors();

	// The palette parameter. Applies its record: touched colours take their editable values,
	// untouched editable ones are reset, each colour is computed once, then one
	// "dynamic-palette-updated". A damaged record changes nothing. *applied (when given) tells
	// whether a record was there.
	[[nodiscard]] CErrorChain* applyParamData(bool* applied = nullptr);
	// Writes every editable colour into the parameter, once loaded as one undo step.
	[[nodiscard]] CErrorChain* writeParamData();
	// Main thread: a bound parameter changed (not during the palette's own write, whose echo
	// holds its own colours).
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& update) override;
	// Reads a whole record: *version, and the entries when it is version 1. Every entry must
	// be whole, its name at most kMaxParamNameBytes, its numbers finite.
	[[nodiscard]] static CErrorChain* readParamRecord(CInputStream& stream, std::uint32_t* version,
		std::vector<CPaletteParamEntry>& entries);
	// The record of the colours' current values, editable colours in name order.
	[[nodiscard]] CErrorChain* writeParamRecord(CBuffer<std::uint8_t>& target) const;
	// Fills the "color-list" value list with the editable colours and the group titles.
	[[nodiscard]] CErrorChain* buildColorList();

	// The cache: a damaged one is logged and dropped (the editor opens without it and writes
	// a fresh one at close).
	[[nodiscard]] CErrorChain* loadCache();
	void saveCache();
	// Fills the records from the bytes of a cache; on failure no record changes.
	[[nodiscard]] CErrorChain* readCache(CInputStream& stream);
	// The bytes of the cache, records in name order.
	[[nodiscard]] CErrorChain* writeCache(CBuffer<std::uint8_t>& target) const;

	const CTreeMap<CString, CDynamicColorData*>& getRecords() const { return records; }
	const CTreeMap<CString, CDynamicColor*>& getColors() const { return colors; }
	const CTreeMap<CString, CDynamicColor*>& getHoverColors() const { return hoverColors; }

	CColor defaultColor;
	bool isCacheDirty = false;
	std::int32_t paletteParamSlot = -1;
	bool isApplyingParam = false;
	// Set while the palette writes its own record into the parameter.
	bool isWritingParam = false;

private:
	[[nodiscard]] CErrorChain* applyParamEntries(std::uint32_t version, const std::vector<CPaletteParamEntry>& entries);
	[[nodiscard]] CErrorChain* resetUntouched(CDynamicColor* colour);
	CColor* entryOf(CDynamicColor* colour, double position, bool hover);
	void logTiming(const char* step, std::uint64_t startNs) const;

	CTreeMap<CString, CDynamicColorData*> records;
	CTreeMap<CString, CDynamicColor*> colors;
	CTreeMap<CString, CDynamicColor*> hoverColors;
};

} // namespace zem
