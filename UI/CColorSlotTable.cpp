#include "UI/CColorSlotTable.h"

#include "Core/CLogWriter.h"
#include "UI/CDynamicPalette.h"

#include <cmath>
#include <cstdio>

namespace zem {

CColorSlotTable::CColorSlotTable(const CString& owner)
	: ownerName(owner), colorName("Panel"), disabledName("Disabled"), disabledTextName("DisabledText")
{
	states.add(CString());
	colorList.add(CString());
	slotList.add(CString());
}

std::int32_t CColorSlotTable::findState(const CString& state) const
{
	for (int i = 0; i < states.count(); ++i)
		if (states[i]->equals(state))
			return i;
	return -1;
}

std::int32_t CColorSlotTable::selectState(const CString& state)
{
	std::int32_t index = findState(state);
	if (index < 0)
	{
		states.add(state);
		index = states.count() - 1;
		isMarked = true;
	}
	currentState = index;
	return index;
}

void CColorSlotTable::setColorName(const CString& name)
{
	if (colorName.equals(name))
		return;
	colorName = name;
	isMarked = true;
}

void CColorSlotTable::setDisabledNames(const CString& name)
{
	disabledName = name;
	disabledTextName = name;
	isMarked = true;
}

void CColorSlotTable::setSlotName(int slot, const CString& name)
{
	if (slot < 0)
		return;
	if (slot >= slotList.count())
		slotList.resize(slot + 1);
	if (slotList[slot]->equals(name))
		return;
	*slotList[slot] = name;
	isMarked = true;
}

void CColorSlotTable::setPalette(CDynamicPalette* newPalette)
{
	if (palette == newPalette)
		return;
	palette = newPalette;
	isMarked = true;
}

void CColorSlotTable::setGradientPhase(double phase)
{
	if (std::fabs(phase - gradientPhase) <= (std::fabs(phase) + std::fabs(gradientPhase)) * 2.2204461e-16)
		return;
	gradientPhase = phase;
	isMarked = true;
}

CDynamicPalette* CColorSlotTable::effectivePalette() const
{
	for (const CColorSlotTable* t = this; t != nullptr; t = t->parent)
		if (t->palette != nullptr)
			return t->palette;
	return nullptr;
}

const CColor* CColorSlotTable::fallbackColor() const
{
	const CDynamicPalette* source = effectivePalette();
	return source != nullptr ? &source->defaultColor : nullptr;
}

CString CColorSlotTable::entryName(const CString& entry, const CString& state) const
{
	CString name;
	if (entry.length() > 0 && entry.charAt(0) == '/')
		name = entry.substring(1);
	else
	{
		name = colorName;
		name += entry;
	}
	if (!state.isEmpty())
	{
		name += "_";
		name += state;
	}
	return name;
}

void CColorSlotTable::resolveList(const CStringList& list, CArray<const CColor*>& resolved, CDynamicPalette* source)
{
	resolved.setCount(list.count() * states.count());
	const CColor* fallback = fallbackColor();
	for (int s = 0; s < states.count(); ++s)
		for (int i = 0; i < list.count(); ++i)
		{
			const CColor* colour = source != nullptr ? source->findColor(entryName(*list[i], *states[s]), gradientPhase) : nullptr;
			resolved[i + list.count() * s] = colour != nullptr ? colour : fallback;
		}
}

void CColorSlotTable::update()
{
	if (!isMarked)
		return;
	CDynamicPalette* source = effectivePalette();
	resolveList(colorList, colors, source);
	resolveList(slotList, slotColors, source);
	disabledColor = source != nullptr ? source->findColor(disabledName, gradientPhase) : nullptr;
	disabledTextColor = source != nullptr ? source->findColor(disabledTextName, gradientPhase) : nullptr;
	isMarked = false;
}

const CColor* CColorSlotTable::getColor(int index, int state) const
{
	const std::int64_t position = index + static_cast<std::int64_t>(colorList.count()) * state;
	if (index < 0 || index >= colorList.count() || position >= colors.count())
	{
		char line[64];
		std::snprintf(line, sizeof line, "WRONG COLOR INDEX %i", index);
		writeLog(line);
		return fallbackColor();
	}
	return colors[static_cast<int>(position)];
}

const CColor* CColorSlotTable::getSlotColor(int slot, int state) const
{
	const std::int64_t position = slot + static_cast<std::int64_t>(slotList.count()) * state;
	if (slot < 0 || slot >= slotList.count() || position >= slotColors.count())
	{
		char line[96];
		std::snprintf(line, sizeof line, "WRONG SLOT INDEX %i (state %i) // %p", slot, state, static_cast<const void*>(this));
		writeLog(line);
		return fallbackColor();
	}
	return slotColors[static_cast<int>(position)];
}

} // namespace zem
