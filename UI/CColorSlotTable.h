#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CColor;
class CDynamicPalette;

// A view's colours resolved from the palette for every colour state it uses. Entry k of the
// colour list stands for the colour name followed by the entry ("/name" is a whole name), each
// followed by "_" and the state when the state is not empty. Changed and resolved on the main
// thread; the render threads only read the resolved colours, by the state index the frame
// chose, so a view drawn in several sectors at once never changes the table.
class CColorSlotTable
{
public:
	explicit CColorSlotTable(const CString& ownerName);

	// Index of the state's name in the state list, appended (and the table marked) when missing.
	std::int32_t selectState(const CString& state);
	// Index of the state, or -1; never changes the table.
	std::int32_t findState(const CString& state) const;
	void setColorName(const CString& name);
	void setDisabledNames(const CString& name);
	// Slot i's name; the list grows as needed.
	void setSlotName(int slot, const CString& name);
	void setPalette(CDynamicPalette* newPalette);
	void setGradientPhase(double phase);

	// Resolves every name of every state when marked.
	void update();

	// Entry of the colour list in the current state, or in the given state. Out of range:
	// logged, the palette's fallback colour (null without a palette).
	const CColor* getColor(int index) const { return getColor(index, currentState); }
	const CColor* getColor(int index, int state) const;
	const CColor* getSlotColor(int slot) const { return getSlotColor(slot, currentState); }
	const CColor* getSlotColor(int slot, int state) const;
	const CColor* fallbackColor() const;
	// The palette of this table or of the nearest parent that has one.
	CDynamicPalette* effectivePalette() const;

	CString ownerName;
	CString colorName;
	CString disabledName;
	CString disabledTextName;
	CStringList states;
	std::int32_t currentState = 0;
	CStringList colorList;
	CStringList slotList;
	CColorSlotTable* parent = nullptr;
	CDynamicPalette* palette = nullptr;
	double gradientPhase = 0.0;
	bool isMarked = true;

	// Resolved: colour list × states and slot list × states, state-major.
	CArray<const CColor*> colors;
	CArray<const CColor*> slotColors;
	const CColor* disabledColor = nullptr;
	const CColor* disabledTextColor = nullptr;

private:
	CString entryName(const CString& entry, const CString& state) const;
	void resolveList(const CStringList& list, CArray<const CColor*>& resolved, CDynamicPalette* source);
};

} // namespace zem
