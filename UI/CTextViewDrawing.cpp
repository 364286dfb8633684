// CTextView: the prepare step and the drawing of the text, the draw regions of backgrounds,
// selection and caret, the remove glyph, and the wrapper kept in step with the view's area.
#include "UI/CTextView.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/ColorArithmetic.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// Below this a selection or caret rectangle counts as empty.
constexpr double kMinOverlayExtent = 0.00001;
// "max-text-height" lets the view grow with its text up to this much past it; beyond, the view
// stays at "max-text-height" and the text scrolls.
constexpr double kMaxTextHeightSlack = 8.0;
// Added to the height the view takes from its text, so that rounding never clips the last line.
constexpr double kTextHeightPadding = 0.3;

// A position taken to 1/128 pixel, then to the pixel: the same snapping as draw regions.
std::int32_t textPixel(double v)
{
	return static_cast<std::int32_t>(roundHalfAway(roundHalfAway(v * 128.0) / 128.0));
}

// The pen's step after a glyph: its width, and on a justified line the extra after a space.
double penAdvance(const CTextGlyph& glyph, const CTextLine& line)
{
	return glyph.width + (glyph.isSpace != 0 ? line.justifyExtra : 0.0);
}

// Window-pixel size of an image layer at the scale, truncated as images are placed.
std::int32_t layerExtent(std::int32_t size, std::int32_t offset, const CImageLayer& layer, double scale)
{
	return static_cast<std::int32_t>(std::trunc((size + offset) * scale * layer.invScale));
}

} // namespace

CString CTextView::makeLayerColorSuffix(const CImageLayer& layer)
{
	if (layer.colorSlot == 0)
		return CString();
	return "[" + CString::fromInt(layer.colorSlot) + "]";
}

// ---- Prepare (main thread) ----

bool CTextView::prepareDraw()
{
	if (wrapper == nullptr || viewArea() == nullptr)
	{
		drawLines.clear();
		return true;
	}
	const CAreaRect& total = viewArea()->totalRect();
	if (pendingPointerX != 0.0 || pendingPointerY != 0.0)
	{
		wrapper->setPointerPosition(false, pendingPointerX - total.x, pendingPointerY - total.y);
		pendingPointerX = 0.0;
		pendingPointerY = 0.0;
	}
	resolveColors();
	m_drawAreaTop = total.y;
	m_drawScale = textWindowScale();
	m_isParagraphSelected = wrapper->selectedParagraph >= 0;
	prepareLines();
	layoutRemoveGlyph(true);
	return true;
}

const CColor* CTextView::slotColorOrNull(int slot) const
{
	if (colorSlots == nullptr || slot >= colorSlots->slotNames.count() || colorSlots->slotNames[slot]->isEmpty())
		return nullptr;
	return colorSlots->getSlotColor(slot);
}

void CTextView::resolveColors()
{
	if (colorSlots != nullptr)
		colorSlots->update();
	hoverColor = slotColorOrNull(0);
	selectColor = slotColorOrNull(1);
	selectTextColor = slotColorOrNull(2);
	// Slot 3 resolves as every slot does (an empty name is the view's own colour); [C1] and
	// [C2] text without a colour of its own keeps the text colour.
	m_textColors[0] = colorSlots == nullptr ? nullptr
		: colorSlots->slotNames.count() > 3 ? colorSlots->getSlotColor(3) : colorSlots->fallbackColor();
	for (int mode = 1; mode < 3; ++mode)
	{
		const CColor* colour = slotColorOrNull(3 + mode);
		m_textColors[mode] = colour != nullptr ? colour : m_textColors[0];
	}
}

void CTextView::prepareLines()
{
	const CAreaRect& total = viewArea()->totalRect();
	const CAreaRect& clip = viewArea()->clipRect();
	const double bandTop = clip.y - total.y;
	const double bandBottom = bandTop + clip.height;
	// A line that starts above the band may reach into it: the band starts at the line whose
	// top is the last one not below the band's top.
	const CTextLine* first = wrapper->findLineAtOrAbove(bandTop);
	int count = 0;
	for (const CTextLine* line = first; line != nullptr && line->startY < bandBottom; line = line->next)
		++count;
	drawLines.resize(count);
	const double originY = roundHalfAway(total.y);
	const CTextLine* line = first;
	for (int i = 0; i < count; ++i, line = line->next)
		prepareLine(*line, *drawLines[i], originY);
}

void CTextView::prepareLine(const CTextLine& line, CTextDrawLine& entry, double originY)
{
	const CAreaRect& total = viewArea()->totalRect();
	const CAreaRect& clip = viewArea()->clipRect();
	const int paragraphIndex = static_cast<int>(line.paragraphIndex);
	const CTextParagraph& paragraph = wrapper->getParagraph(paragraphIndex);
	const bool selected = paragraphIndex == wrapper->selectedParagraph;
	const double opacity = paragraph.unavailable ? disabledParagraphOpacity : 1.0;
	entry.top = line.startY;
	entry.hasRule = false;
	entry.hasArrow = false;
	entry.arrow = nullptr;

	// The first glyph that reaches into the clip (a rule always counts), then every glyph
	// that starts before its right edge.
	const int glyphCount = line.glyphs.count();
	double pen = total.x + line.offsetX;
	int first = 0;
	for (; first < glyphCount; ++first)
	{
		const CTextGlyph& glyph = line.glyphs[first];
		entry.hasRule = entry.hasRule || glyph.isRule != 0;
		if (glyph.isRule != 0 || pen + glyph.width >= clip.x)
			break;
		pen += penAdvance(glyph, line);
	}
	int last = first;
	for (double end = pen; last < glyphCount && end < clip.x + clip.width; ++last)
	{
		entry.hasRule = entry.hasRule || line.glyphs[last].isRule != 0;
		end += penAdvance(line.glyphs[last], line);
	}
	// The open edit box shows the paragraph's text in its place: the old text stays hidden.
	if (!editBoxPath.isEmpty() && paragraphIndex == editedParagraph)
		last = first;
	entry.items.setCount(last - first);

	const CColor* remembered = nullptr;
	for (int g = first; g < last; ++g)
	{
		const CTextGlyph& glyph = line.glyphs[g];
		CTextDrawItem& item = entry.items[g - first];
		item.left = pen;
		item.right = pen + glyph.width;
		item.pixelX = textPixel(pen);
		item.pixelY = textPixel(originY + line.startY + glyph.offsetY + line.baselineShift);
		item.layerCount = glyph.image != nullptr ? std::min(glyph.image->layers.count(), CTextDrawItem::kMaxLayers) : 0;
		for (int k = 0; k < item.layerCount; ++k)
		{
			item.layers[k] = nullptr;
			CImageLayer* layer = glyph.image->layers[k];
			if (layer == nullptr)
				continue;
			const CColor* colour = glyphLayerColor(glyph, paragraph, *layer, selected, remembered);
			requestPreparedImage(item.layers[k], *layer, colour, glyph.isCharacter != 0, false, opacity);
		}
		pen += penAdvance(glyph, line);
	}
	if (dynListArrow != nullptr && opensChildList(paragraphIndex))
		prepareArrow(line, entry, originY, remembered);
}

const CColor* CTextView::glyphLayerColor(const CTextGlyph& glyph, const CTextParagraph& paragraph,
	const CImageLayer& layer, bool selected, const CColor*& remembered) const
{
	if (selected && selectTextColor != nullptr && (glyph.tinted != 0 || glyph.isCharacter != 0))
	{
		remembered = selectTextColor;
		return selectTextColor;
	}
	if (glyph.colorIndex >= 0)
	{
		CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
		if (palette == nullptr)
			return nullptr;
		const CStringList& names = paragraph.imageColorNames;
		const CString name = glyph.colorIndex < names.count() ? *names[glyph.colorIndex] : CString();
		return palette->findColor(name + makeLayerColorSuffix(layer), 0.0);
	}
	const CColor* colour = m_textColors[std::min<std::uint32_t>(glyph.colorMode, 2)];
	if (glyph.colorMode == 0)
		remembered = colour;
	return colour;
}

void CTextView::prepareArrow(const CTextLine& line, CTextDrawLine& entry, double originY, const CColor* remembered)
{
	const CColor* colour = remembered != nullptr ? remembered : hoverColor;
	if (colour == nullptr)
		return;
	const CAreaRect& total = viewArea()->totalRect();
	const double scale = textWindowScale();
	const CImageLayer& arrow = *dynListArrow;
	const std::int32_t width = layerExtent(arrow.width, arrow.offsetX, arrow, scale);
	const std::int32_t height = layerExtent(arrow.height, arrow.offsetY, arrow, scale);
	entry.arrowX = static_cast<std::int32_t>(roundHalfAway(total.x + total.width - width));
	entry.arrowY = static_cast<std::int32_t>(
		roundHalfAway((line.height - height) / 2.0 + line.startY + originY + line.baselineShift));
	requestPreparedImage(entry.arrow, *dynListArrow, colour, false, false, 1.0);
	entry.hasArrow = entry.arrow != nullptr;
}

bool CTextView::opensChildList(int paragraph)
{
	// Only entries of a dynamic list can open a child list.
	CDynList* list = dynListSource.get();
	return list != nullptr && list->getChildList(dynListId, paragraph) >= 0;
}

void CTextView::layoutRemoveGlyph(bool requestImage)
{
	removeGlyphRect = {};
	preparedRemoveGlyph = nullptr;
	const int hovered = wrapper != nullptr ? wrapper->hoveredParagraph : -1;
	if (!isRemoveGlyphUsable() || hovered < 0 || viewArea() == nullptr || removeGlyph->layers.isEmpty() ||
		removeGlyph->layers[0] == nullptr)
		return;
	CImageLayer& layer = *removeGlyph->layers[0];
	const double scale = textWindowScale();
	const bool onSelected = hovered == wrapper->selectedParagraph;
	const CDrawRegion* band = getDrawRegion(onSelected ? selectedRegion : hoverRegion);
	if (band == nullptr)
		return;
	const std::int32_t width = layerExtent(layer.width, layer.offsetX, layer, scale);
	const std::int32_t height = layerExtent(layer.height, layer.offsetY, layer, scale);
	const CTextParagraph& paragraph = wrapper->getParagraph(hovered);
	const double areaTop = textPixel(viewArea()->totalRect().y);
	removeGlyphRect.x = static_cast<std::int32_t>(roundHalfAway(band->setRect.right() - width - kRemoveGlyphMargin * scale));
	removeGlyphRect.y = static_cast<std::int32_t>(roundHalfAway((paragraph.height - height) / 2.0 + paragraph.startY + areaTop));
	removeGlyphRect.width = width;
	removeGlyphRect.height = height;
	if (!requestImage)
		return;
	const CColor* colour = onSelected && selectTextColor != nullptr ? selectTextColor : m_textColors[0];
	requestPreparedImage(preparedRemoveGlyph, layer, colour, false, false, 1.0);
}

// ---- Draw (render threads) ----

void CTextView::draw(CSector& sector)
{
	const CDrawRegion* region = getDrawRegion(textClipRegion);
	CIntRect clip;
	if (region == nullptr || !clipDrawRegion(*region, sector, clip))
		return;
	if (m_isParagraphSelected && hoverColor != nullptr && selectColor != nullptr && !isDisabledInTree)
		fillRegion(sector, selectedRegion, *selectColor, 255);
	if (hoverColor != nullptr)
		fillRegion(sector, hoverRegion, *hoverColor, 255);
	const double contextTop = sector.windowRect.y + clip.y - m_drawAreaTop;
	const double contextBottom = contextTop + clip.height;
	const int count = drawLines.count();
	for (int i = 0; i < count; ++i)
	{
		const CTextDrawLine& entry = *drawLines[i];
		// A line is drawn from the last one starting at or above the context's top.
		if (i + 1 < count && drawLines[i + 1]->top <= contextTop)
			continue;
		if (entry.top >= contextBottom)
			break;
		drawLine(sector, entry, clip);
	}
	if (isOverlayRegionsSet)
	{
		for (std::int32_t selection : selectionRegions)
			drawDebugRegion(sector, selection);
		drawDebugRegion(sector, caretRegion);
	}
	if (removeGlyphRect.width > 0 && preparedRemoveGlyph != nullptr)
		sector.target->blitImage(*preparedRemoveGlyph, removeGlyphRect.x - sector.windowRect.x,
			removeGlyphRect.y - sector.windowRect.y, clip);
}

void CTextView::drawLine(CSector& sector, const CTextDrawLine& entry, const CIntRect& clip) const
{
	const std::int32_t originX = sector.windowRect.x;
	const std::int32_t originY = sector.windowRect.y;
	const double left = originX + clip.x;
	const double right = left + clip.width;
	for (const CTextDrawItem& item : entry.items)
	{
		// A rule may start far to the left and still cross the context.
		if (!entry.hasRule && item.right < left)
			continue;
		if (item.left >= right)
			break;
		if (isHiddenByRemoveGlyph(item))
			continue;
		for (int k = 0; k < item.layerCount; ++k)
			if (const CImageBlit* blit = item.layers[k])
				sector.target->blitImage(*blit, item.pixelX - originX, item.pixelY - originY, clip);
	}
	if (entry.hasArrow && entry.arrow != nullptr)
		sector.target->blitImage(*entry.arrow, entry.arrowX - originX, entry.arrowY - originY, clip);
}

bool CTextView::isHiddenByRemoveGlyph(const CTextDrawItem& item) const
{
	const CIntRect& glyph = removeGlyphRect;
	return glyph.width > 0 && item.pixelY > glyph.y && item.pixelY < glyph.bottom() &&
		item.pixelX > glyph.x - kRemoveGlyphClearance * m_drawScale;
}

// ---- Draw regions (main thread) ----

void CTextView::placeRegion(int region, const CAreaRect& rect)
{
	if (rect.width < kMinOverlayExtent || rect.height < kMinOverlayExtent)
		clearDrawRegion(region);
	else
		setDrawRegion(region, rect.x, rect.y, rect.width, rect.height);
}

void CTextView::updateDrawRegions()
{
	if (wrapper == nullptr || viewArea() == nullptr || selectedRegion < 0)
		return;
	const double width = viewArea()->totalRect().width;
	const int hovered = wrapper->hoveredParagraph;
	const int selected = wrapper->selectedParagraph;
	CAreaRect hover;
	if (hovered != selected)
	{
		const CTextParagraph& paragraph = wrapper->getParagraph(hovered);
		hover = {0.0, paragraph.startY, width, paragraph.height};
	}
	placeRegion(hoverRegion, hover);
	const CTextParagraph& chosen = wrapper->getParagraph(selected);
	placeRegion(selectedRegion, {0.0, chosen.startY, width, chosen.height});
	const CAreaRect caret = wrapper->caretVisible ? wrapper->caretRect() : CAreaRect{};
	placeRegion(caretRegion, caret);
	bool anyOverlay = caret.width >= kMinOverlayExtent && caret.height >= kMinOverlayExtent;
	for (int i = 0; i < 3; ++i)
	{
		const CAreaRect& rect = wrapper->highlightRects[i];
		placeRegion(selectionRegions[i], rect);
		anyOverlay = anyOverlay || (rect.width >= kMinOverlayExtent && rect.height >= kMinOverlayExtent);
	}
	isOverlayRegionsSet = isOverlayRegionsSet || anyOverlay;
}

// ---- View-area update (main thread) ----

CErrorChain* CTextView::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (wrapper == nullptr || viewArea() == nullptr)
		return nullptr;
	updateInsets();
	if (CErrorChain* error = followTextHeight())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateWrapSize(total);
	updateDrawRegions();
	return ZEM_PASS_UP_OBJ(runPendingWork(), getFullName());
}

void CTextView::updateInsets()
{
	// The wrapper compares and lays out again only on a change.
	const CViewArea& area = *viewArea();
	wrapper->setInsets(area.value(CViewArea::InnerBorderLeft), area.value(CViewArea::InnerBorderTop),
		area.value(CViewArea::InnerBorderRight), area.value(CViewArea::InnerBorderBottom));
}

CErrorChain* CTextView::followTextHeight()
{
	if (maxTextHeight <= 1.0)
		return nullptr;
	double width = 0.0;
	double height = 0.0;
	wrapper->getTextSize(width, height);
	if (nearlyEqual(height, lastTextHeight))
		return nullptr;
	lastTextHeight = height;
	const double points = height / textWindowScale();
	const double viewHeight = points < maxTextHeight + kMaxTextHeightSlack ? points + kTextHeightPadding : maxTextHeight;
	if (CErrorChain* error = setAttrDouble(CString("height"), viewHeight, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	viewArea()->requestCompactSize();
	return nullptr;
}

void CTextView::updateWrapSize(const CAreaRect& total)
{
	if (!nearlyEqual(wrapper->getWidth(), total.width))
	{
		wrapper->setWidth(total.width);
		viewArea()->requestCompactSize();
	}
	if (!nearlyEqual(wrapper->getAvailableHeight(), total.height))
	{
		wrapper->setAvailableHeight(total.height);
		viewArea()->requestCompactSize();
	}
}

CErrorChain* CTextView::runPendingWork()
{
	if (isEditBoxPending)
	{
		isEditBoxPending = false;
		if (CErrorChain* error = createEditBox())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (isVirtualKeyboardPending)
	{
		isVirtualKeyboardPending = false;
		return ZEM_PASS_UP_OBJ(openVirtualKeyboard(), getFullName());
	}
	return nullptr;
}

} // namespace zem
