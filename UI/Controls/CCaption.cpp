/*
 * Keeps one line of text, its font, alignment and box in the shared captionText, which does the
 * measuring and the drawing. The attribute handlers drop changes that alter nothing, store the
 * rest there and ask for a repaint; a new font or title is also measured again for the compact
 * size. Area updates copy the box and the scale into it, and a draw pass then uses what is stored.
 * init must come first, because it gives captionText its owner, and initChilds assigns the colour
 * slots.
 */
#include "UI/Controls/CCaption.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDrawRegion.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CFontObject.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CCaption");

namespace {

// Both axes share this mapping and differ only in the word for the far side: with far "bottom",
// "bottom" gives 1, "center" 0, and "right" falls through to -1.
std::int32_t captionAlignment(CAttrValue& value, const char* far)
{
	const CString& text = value.getString();
	if (text == far)
		return 1;
	return text == "center" ? 0 : -1;
}

} // namespace

CErrorChain* CCaption::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	captionText.owner = this;
	// No colour slot is chosen until initChilds has read "text-color"; it then switches to slot 0.
	captionText.textColorIndex = -1;
	captionText.rightMargin = getAttrDouble("right-side-gap");
	// A title longer than its place ends with "..." inside it, never over the neighbours.
	captionText.isOverflowElided = true;
	return nullptr;
}

CErrorChain* CCaption::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A size given in the markup is the compact size for good; "compact" follows the text.
	for (const char* axis : {"width", "height"})
	{
		// A width of "120" is copied to "compact-width" here. updateCompactSize writes just the
		// axes that say "compact", so it does not overwrite this copy later.
		const CString value = getAttrString(axis);
		if (value.equals("compact"))
			continue;
		if (CErrorChain* error = setAttr(CString("compact-") + axis, value, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (colorSlots != nullptr)
		colorSlots->setSlotName(0, getAttrString("text-color"));
	// Slot 0 holds the text colour and slot 1 the outline. The outline index is set only when a
	// shadow colour is named and the view has slots, so a caption without one keeps the outline
	// index it had.
	captionText.textColorIndex = 0;
	const CString& shadow = getAttrString("shadow-color");
	if (shadow.isEmpty() || colorSlots == nullptr)
		return nullptr;
	colorSlots->setSlotName(1, shadow);
	captionText.outlineColorIndex = 1;
	return nullptr;
}

CErrorChain* CCaption::attrFontName(CAttrValue& value)
{
	const CString path = value.getString();
	if (path.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
	auto* font = dynamic_cast<CFontObject*>(findObject(path));
	if (font == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CCaption_attrFontName_NoFont Font '%1' not found.", path);
	// Compared after the lookup, so two paths leading to the same font object count as no change
	// and cost no measuring.
	if (font == captionText.fontObject)
		return nullptr;
	captionText.fontObject = font;
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

CErrorChain* CCaption::attrTextAlignment(CAttrValue& value)
{
	const std::int32_t alignment = captionAlignment(value, "right");
	if (alignment != captionText.alignH)
	{
		captionText.alignH = alignment;
		invalidate();
	}
	return nullptr;
}

CErrorChain* CCaption::attrTextAlignmentV(CAttrValue& value)
{
	const std::int32_t alignment = captionAlignment(value, "bottom");
	if (alignment != captionText.alignV)
	{
		captionText.alignV = alignment;
		invalidate();
	}
	return nullptr;
}

CErrorChain* CCaption::attrTextColor(CAttrValue& value)
{
	// Renaming the slot is enough: captionText refers to the colour by index, and the text's size
	// does not depend on it, so nothing is measured.
	if (colorSlots != nullptr)
		colorSlots->setSlotName(0, value.getString());
	invalidate();
	return nullptr;
}

CErrorChain* CCaption::attrTitle(CAttrValue& value)
{
	const CString& title = value.getString();
	// Setting the same title again ends here, so it raises no "title-changed" and causes no
	// repaint.
	if (title.equals(captionText.text))
		return nullptr;
	captionText.text = title;
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	// Raised last, so that a listener already finds the new text and the new compact size.
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("title-changed"), false), getFullName());
}

// Measures in window pixels and stores layout units. At scale 1.5 a text 90 pixels wide gives a
// compact width of 60; a height of 20.4 pixels is first rounded up to 21 and gives 14.
CErrorChain* CCaption::updateCompactSize()
{
	const double scale = visualScale();
	captionText.scale = scale;
	captionText.measure(captionText.textWidth, captionText.textHeight, false);
	if (getAttrString("width").equals("compact"))
		if (CErrorChain* error = setAttrDouble(CString("compact-width"), captionText.textWidth / scale, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (getAttrString("height").equals("compact"))
		if (CErrorChain* error = setAttrDouble(CString("compact-height"), std::ceil(captionText.textHeight) / scale, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CCaption::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CViewArea* area = viewArea();
	if (area == nullptr)
		return nullptr;
	captionText.boxX = total.x;
	captionText.boxY = total.y;
	captionText.boxWidth = total.width;
	captionText.boxHeight = total.height;
	// Kept apart from the box, which is the total rectangle and so still includes this border.
	captionText.rightInset = area->value(CViewArea::InnerBorderRight);
	// The new scale is stored at once, so further area updates at the same scale do not request
	// another compact pass.
	const double scale = visualScale();
	if (scale != captionText.scale)
	{
		captionText.scale = scale;
		// Glyph advances round at the new scale: measure again in the next compact pass.
		area->requestCompactSize();
	}
	return nullptr;
}

bool CCaption::prepareDraw()
{
	return captionText.prepareGlyphs();
}

void CCaption::draw(CSector& sector)
{
	const CDrawRegion* region = getDrawRegion(1);
	CIntRect clip;
	// Without a region, or where it does not meet this sector, nothing is drawn.
	if (region != nullptr && clipDrawRegion(*region, sector, clip))
		captionText.drawGlyphs(sector, clip);
}

} // namespace zem
