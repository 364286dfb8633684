/*
 * Gives a frame either a palette colour, left to the base view, or a private colour ramp built
 * from a hex literal. attrColor makes the choice: bandRecord exists only while a literal is set,
 * and the other methods test it for null. A literal may arrive before initChilds has read the
 * settings, so readSettings builds the ramp again. prepareDraw lends the record's colour to the
 * frame by pointer.
 */
#include "UI/Controls/CFrameBand.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CFrameBand");

CFrameBand::~CFrameBand()
{
	freeBandRecord();
}

void CFrameBand::freeBandRecord()
{
	if (bandRecord == nullptr)
		return;
	zemDelete(bandRecord);
	bandRecord = nullptr;
}

CErrorChain* CFrameBand::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	readSettings();
	return nullptr;
}

void CFrameBand::readSettings()
{
	colorOpacity = getAttrDouble("color-opacity");
	// Without a modifier name the literal is drawn untinted (the palette would give its grey).
	const CString& modifier = getAttrString("colorized-bands-color-modifier");
	CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
	colorModifier = palette != nullptr && !modifier.isEmpty() ? palette->findColor(modifier, 0.0) : nullptr;
	// A literal colour authored with the view came before its opacity and modifier were known.
	if (bandRecord != nullptr)
		applyBandColor();
}

std::int32_t CFrameBand::parseHexColor(const CString& value)
{
	return concatString("$", value.substring(1, 6)).toInt(-1);
}

CErrorChain* CFrameBand::attrColor(CAttrValue& value)
{
	const CString& text = value.getString();
	if (text.isEmpty() || text.charAt(0) != U'#')
	{
		// Freed first, or prepareDraw would go on laying the old literal over the palette colour.
		freeBandRecord();
		if (CErrorChain* error = CView::attrColor(value))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		return nullptr;
	}
	bandValue = parseHexColor(text);
	if (bandRecord == nullptr)
		bandRecord = zemNew<CColorRampCache>();
	applyBandColor();
	return nullptr;
}

void CFrameBand::applyBandColor()
{
	// "#3366CC" gives the bytes 51, 102 and 204, so 0.2, 0.4 and 0.8.
	const CColor::CRgb rgb{((bandValue >> 16) & 0xFF) / 255.0, ((bandValue >> 8) & 0xFF) / 255.0, (bandValue & 0xFF) / 255.0};
	updateColorRamp(*bandRecord, rgb, colorModifier, true);
	bandRecord->color.opacity = colorOpacity;
	invalidate();
}

bool CFrameBand::prepareDraw()
{
	// Set before the base call, and to null without a record, so no pointer to a freed one
	// remains.
	bandColor = bandRecord != nullptr ? &bandRecord->color : nullptr;
	const bool result = CFrame::prepareDraw();
	if (bandRecord != nullptr)
		fillColor = &bandRecord->color;
	return result;
}

} // namespace zem
