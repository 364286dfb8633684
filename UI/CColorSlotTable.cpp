/*
 * Keeps colour names and the palette colours found for them. The setters only store a value and
 * set isDirty; update then looks up every name for every state, and the getters read those results
 * without searching. So update has to run after a change and before the colours are read. Each
 * table compares its palette with the root table's, which is how a palette change reaches all of
 * them.
 */
#include "UI/CColorSlotTable.h"

#include "Core/CLogWriter.h"
#include "UI/CDynamicPalette.h"

#include <cmath>
#include <cstdio>

namespace zem {

CColorSlotTable::CColorSlotTable(const CString& owner)
	: ownerName(owner), baseColor("Panel"), disabledColorName("Disabled"), disabledTextColorName("DisabledText")
{
	// State 0 is the empty state, whose names get no suffix, so currentState is valid from the
	// start.
	stateNames.add(CString());
	colorNames.add(CString());
	slotNames.add(CString());
}

// Clears the caller's pointer even when other views still hold the table. The count is a plain
// integer, hence main thread only.
void CColorSlotTable::release(CColorSlotTable*& table)
{
	if (table != nullptr && --table->m_shares == 0)
		zemDelete(table);
	table = nullptr;
}

std::int32_t CColorSlotTable::findState(const CString& state) const
{
	for (int i = 0; i < stateNames.count(); ++i)
		if (stateNames[i]->equals(state))
			return i;
	return -1;
}

std::int32_t CColorSlotTable::selectState(const CString& state)
{
	std::int32_t index = findState(state);
	if (index < 0)
	{
		stateNames.add(state);
		index = stateNames.count() - 1;
		// Only a new state needs resolving; switching between known ones just changes the index.
		isDirty = true;
	}
	currentState = index;
	return index;
}

void CColorSlotTable::setBaseColor(const CString& name)
{
	if (baseColor.equals(name))
		return;
	baseColor = name;
	isDirty = true;
}

void CColorSlotTable::setDisabledNames(const CString& name)
{
	disabledColorName = name;
	disabledTextColorName = name;
	isDirty = true;
}

namespace {

// Grows the list to hold the index (new entries empty) and stores the name; true when the
// table must be resolved again.
bool storeName(CStringList& list, int index, const CString& name)
{
	if (index < 0)
		return false;
	// Growing alone asks for a new resolve, even with an empty name, because the list's length is
	// part of every entry's position.
	bool grown = false;
	if (index >= list.count())
	{
		list.resize(index + 1);
		grown = true;
	}
	if (list[index]->equals(name))
		return grown;
	*list[index] = name;
	return true;
}

} // namespace

void CColorSlotTable::setSlotName(int slot, const CString& name)
{
	if (storeName(slotNames, slot, name))
		isDirty = true;
}

void CColorSlotTable::setColorName(int index, const CString& name)
{
	if (storeName(colorNames, index, name))
		isDirty = true;
}

void CColorSlotTable::setRawColor(int index, const CColor* colour)
{
	if (index < 0)
		return;
	while (rawColors.count() <= index)
		rawColors.add(nullptr);
	// Compares addresses: a colour object changed in place needs no new resolve, since the table
	// keeps pointing to it. The object is not owned and must outlive its use here.
	if (rawColors[index] == colour)
		return;
	rawColors[index] = colour;
	isDirty = true;
}

void CColorSlotTable::setPalette(CDynamicPalette* newPalette)
{
	if (palette == newPalette)
		return;
	palette = newPalette;
	isDirty = true;
}

void CColorSlotTable::setGradientPhase(double phase)
{
	// The tolerance is relative to both values; two zeros count as equal because the test is "<=".
	if (std::fabs(phase - gradientPhase) <= (std::fabs(phase) + std::fabs(gradientPhase)) * 2.2204461e-16)
		return;
	gradientPhase = phase;
	isDirty = true;
}

CDynamicPalette* CColorSlotTable::effectivePalette() const
{
	return rootTable != nullptr ? rootTable->palette : nullptr;
}

const CColor* CColorSlotTable::fallbackColor() const
{
	const CDynamicPalette* source = effectivePalette();
	// Points into the palette, so it is valid only as long as the palette is.
	return source != nullptr ? &source->defaultColor : nullptr;
}

// With base "Panel" and state "Over", "Glyph" gives "PanelGlyph_Over" and "/Accent" gives
// "Accent_Over". An empty entry names the base colour itself.
CString CColorSlotTable::fullName(const CString& entry, const CString& state) const
{
	CString name;
	if (entry.length() > 0 && entry.charAt(0) == '/')
		name = entry.substring(1);
	else
	{
		name = baseColor;
		name += entry;
	}
	if (!state.isEmpty())
	{
		name += "_";
		name += state;
	}
	return name;
}

// Needs a palette, which update has checked. With 3 names, entry 1 of state 2 lands at 1 + 3 * 2 =
// 7.
void CColorSlotTable::resolveList(const CStringList& list, CArray<const CColor*>& resolved, bool allowRaw)
{
	const int oldCount = resolved.count();
	resolved.setCount(list.count() * stateNames.count());
	for (int i = oldCount; i < resolved.count(); ++i)
		resolved[i] = nullptr;
	for (int s = 0; s < stateNames.count(); ++s)
		for (int i = 0; i < list.count(); ++i)
		{
			const CColor*& entry = resolved[i + list.count() * s];
			// A raw colour is the same in every state.
			if (allowRaw && list[i]->equals(kRawName))
				entry = i < rawColors.count() ? rawColors[i] : nullptr;
			else
				entry = palette->findColor(fullName(*list[i], *stateNames[s]), gradientPhase);
		}
}

void CColorSlotTable::update()
{
	if (rootTable == nullptr)
	{
		writeLog("RootColors IS NULL");
		return;
	}
	if (!isDirty && palette == rootTable->palette)
		return;
	// Cleared before the palette test, so a missing palette is logged once and not at each call.
	// When one arrives, the comparison above fails and the names are resolved.
	isDirty = false;
	palette = rootTable->palette;
	if (palette == nullptr)
	{
		writeLog("PALETTE IS NULL");
		return;
	}
	resolveList(colorNames, resolvedColors, true);
	// A control names a slot "RAW" for a colour it builds itself (the knob pointer).
	resolveList(slotNames, resolvedSlotColors, true);
	// Disabled colours are whole names, never tied to a state or the gradient.
	disabledColor = palette->findColor(disabledColorName, 0.0);
	disabledTextColor = palette->findColor(disabledTextColorName, 0.0);
}

const CColor* CColorSlotTable::getColor(int index, int state) const
{
	// Computed in 64 bits so that a large state cannot overflow.
	const std::int64_t position = index + static_cast<std::int64_t>(colorNames.count()) * state;
	// The index needs its own test: index 4 of 3 names would otherwise read state 1's entry 1. The
	// position test catches names or states added since the last update.
	if (index < 0 || index >= colorNames.count() || position >= resolvedColors.count() || state < 0)
	{
		char line[64];
		std::snprintf(line, sizeof line, "WRONG COLOR INDEX %i", index);
		writeLog(line);
		return fallbackColor();
	}
	const CColor* colour = resolvedColors[static_cast<int>(position)];
	return colour != nullptr ? colour : fallbackColor();
}

const CColor* CColorSlotTable::getSlotColor(int slot, int state) const
{
	const std::int64_t position = slot + static_cast<std::int64_t>(slotNames.count()) * state;
	if (slot < 0 || slot >= slotNames.count() || position >= resolvedSlotColors.count() || state < 0)
	{
		char line[96];
		std::snprintf(line, sizeof line, "WRONG SLOT INDEX %i (state %i) // %p", slot, state, static_cast<const void*>(this));
		writeLog(line);
		return fallbackColor();
	}
	// A name the palette did not find, or a raw colour not set, is null here and shows the default
	// colour.
	const CColor* colour = resolvedSlotColors[static_cast<int>(position)];
	return colour != nullptr ? colour : fallbackColor();
}

} // namespace zem
