#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringList.h"

#include <cstdint>

namespace zem {

class CColor;
class CDynamicPalette;

// A view's colours resolved from the palette for every colour state it uses. Names are relative
// to the base colour ("Glyph" on "ScrollerButton" is "ScrollerButtonGlyph"; "/name" is a whole
// name), each followed by "_" and the state when the state is not empty. The palette is the one
// of the root view's table. Changed and resolved on the main thread; the render threads only
// read the resolved colours, by the state index the frame chose, so a view drawn in several
// sectors at once never changes the table.
class CColorSlotTable
{
public:
	// The name of a colour index whose colour object a control sets directly.
	static constexpr const char* kRawName = "RAW";

	explicit CColorSlotTable(const CString& ownerName);

	// A view that borrows another's table ("shared-color") holds a share of it: the table goes
	// with the last of its views, whichever of them goes first. Main thread.
	CColorSlotTable* share()
	{
		++m_shares;
		return this;
	}
	static void release(CColorSlotTable*& table);

	// Index of the state's name in the state list, appended (and the table marked) when missing.
	std::int32_t selectState(const CString& state);
	// Index of the state, or -1; never changes the table.
	std::int32_t findState(const CString& state) const;
	void setBaseColor(const CString& name);
	void setDisabledNames(const CString& name);
	// Slot i's name; the list grows as needed (new slots empty); a changed name marks the table.
	void setSlotName(int slot, const CString& name);
	// Colour index i's name; the list grows as needed.
	void setColorName(int index, const CString& name);
	// A colour a control sets itself: index i reads it when its name is "RAW".
	void setRawColor(int index, const CColor* colour);
	void setPalette(CDynamicPalette* newPalette);
	void setGradientPhase(double phase);

	// Resolves every name of every state when the names or the root table's palette changed.
	// Main thread.
	void update();

	// Entry of the colour list in the current state, or in the given state. Out of range:
	// logged, the palette's default colour (null without a palette).
	const CColor* getColor(int index) const { return getColor(index, currentState); }
	const CColor* getColor(int index, int state) const;
	const CColor* getSlotColor(int slot) const { return getSlotColor(slot, currentState); }
	const CColor* getSlotColor(int slot, int state) const;
	const CColor* fallbackColor() const;
	// The palette of the root view's table.
	CDynamicPalette* effectivePalette() const;

	CString ownerName;
	CString baseColor;
	CStringList colorNames;
	CArray<const CColor*> rawColors;
	CStringList slotNames;
	CStringList stateNames;
	std::int32_t currentState = 0;
	// Colour list × states and slot list × states, state-major.
	CArray<const CColor*> resolvedColors;
	CArray<const CColor*> resolvedSlotColors;
	CString disabledColorName;
	CString disabledTextColorName;
	const CColor* disabledColor = nullptr;
	const CColor* disabledTextColor = nullptr;
	// The palette the entries were resolved in (the root table's own: the window's palette).
	CDynamicPalette* palette = nullptr;
	// The root view's table; the root's table points to itself.
	CColorSlotTable* rootTable = nullptr;
	double gradientPhase = 0.0;
	bool isDirty = true;

private:
	std::int32_t m_shares = 1;

	CString fullName(const CString& entry, const CString& state) const;
	void resolveList(const CStringList& list, CArray<const CColor*>& resolved, bool allowRaw);
};

} // namespace zem
