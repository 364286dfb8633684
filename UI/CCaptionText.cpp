/*
 * Turns one caption string into placed, tinted glyphs. measure, cutToBox and placePass each walk
 * the text with readItem, so they agree on which items are drawn and, away from fine measuring, on
 * how far the pen moves. The owner has to store the result of measure in textWidth and textHeight
 * before prepareGlyphs, because the cut and the alignment are worked out from them. prepareGlyphs
 * then rebuilds m_glyphs in paint order, and drawGlyphs only reads that list.
 */
#include "UI/CCaptionText.h"

#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zem {

namespace {

// Glyph slots a caption starts with: most captions are a word or two.
constexpr int kInitialGlyphCapacity = 4;
// The outline's diagonal copies reach this far (times the scale) down and right.
constexpr double kOutlineDiagonal = 0.75;
// A box laid out from the text's own width may come out a little narrower than the text: less
// than this past the box is no overflow.
constexpr double kOverflowSlack = 0.5;

double toSubpixel(double value)
{
	return roundHalfAway(value * 128.0) / 128.0;
}

// A position taken to 1/128 pixel, then to the pixel, as views place their regions.
std::int32_t captionPixel(double value)
{
	// The two steps can differ from one direct rounding: 10.497 first becomes 10.5 (1344/128), and
	// only that value is taken to a pixel.
	return roundToInt32(toSubpixel(value));
}

bool isTextColourName(const CString& name)
{
	return name.equals("Text");
}

} // namespace

// One step of the walk through the text. Items without a layer are skipped by every loop, so they
// count neither for the width nor for the cut.
struct CCaptionText::CItem
{
	// Null: the item draws nothing (a malformed tag, an image not found).
	CImageLayer* layer = nullptr;
	bool isImage = false;
	// The image's palette colour; "Text" takes the text colour slot.
	CString colourName;
	// Ends the text: a character here keeps a rounded, not a floored, advance.
	bool isLast = false;
	bool isSpace = false;

	// Window pixels the pen moves on; the last character keeps fine or whole rounding.
	double advance(double scale, bool fine) const
	{
		if (layer == nullptr)
			return 0.0;
		// An image's advance is whole wherever it stands, last or not: width 14, offsetX 1, scale
		// 1.5 and invScale 0.5 give 11.25, so 11.
		if (isImage)
			return roundHalfAway((layer->width + layer->offsetX) * scale * layer->invScale);
		const double exact = layer->advance * scale * layer->invScale;
		// An exact advance of 7.8 moves the pen by 7 inside the text; at its end it counts as 8,
		// or as 7.8 when fine.
		if (!isLast)
			return std::floor(exact);
		return fine ? roundHalfAway(exact * 1000.0) / 1000.0 : roundHalfAway(exact);
	}
	// Reads the layer without a test, so callers must have skipped items whose layer is null.
	double imageHeight(double scale) const { return (layer->height + layer->offsetY) * scale * layer->invScale; }
};

CCaptionText::CCaptionText()
{
	m_glyphs.ensureCapacity(kInitialGlyphCapacity);
}

// Null without a font object; measure and prepareGlyphs test for that before they read any item.
CFont* CCaptionText::regularFont() const
{
	return fontObject != nullptr ? fontObject->style(CFontObject::kRegular) : nullptr;
}

void CCaptionText::logMalformed() const
{
	// A caption longer than the buffer is cut short by snprintf, never written past it.
	char line[kLogLineMax + 1];
	std::snprintf(line, sizeof line, "Errors in caption: %s", text.toNarrow().c_str());
	writeLogNamed(line, owner != nullptr ? owner->getFullName() : CString());
}

// Needs index below the text's length. Every path moves index forward by at least one, which is
// what ends the callers' loops.
void CCaptionText::readItem(const CFont& font, int& index, CItem& item) const
{
	// Callers reuse one item for the whole walk, so the flags and colour of the previous one must
	// be cleared.
	item = CItem();
	const int length = text.length();
	const char32_t code = text.charAt(index);
	if (code != U'[')
	{
		++index;
		const auto count = static_cast<std::uint32_t>(font.images.count());
		// The unsigned comparison with the image count keeps the cast to int in range. A character
		// whose image is missing or has no layers takes the replacement glyph; if that fails too,
		// the item draws nothing.
		CImage* glyph = code < count ? font.images[static_cast<int>(code)] : nullptr;
		if (glyph == nullptr || glyph->layers.isEmpty())
			glyph = count > static_cast<std::uint32_t>(CFont::kReplacementGlyph) ? font.images[CFont::kReplacementGlyph]
																				: nullptr;
		item.layer = glyph != nullptr && !glyph->layers.isEmpty() ? glyph->layers[0] : nullptr;
		item.isLast = index >= length;
		item.isSpace = code == U' ';
		return;
	}
	const int open = index;
	const int close = text.find("]", open);
	const int hash = text.find("#", open);
	// The offsets below follow from the five characters of "[IMG=". In "[IMG=icons#knob:Red]" the
	// hash is at 10, the colon at 15 and the bracket at 19, which gives "icons", "knob" and "Red".
	const bool isImageTag = text.substring(open + 1, 4).equals("IMG=");
	// A "#" behind the closing bracket belongs to later text, so it does not complete this tag.
	if (!isImageTag || close < 0 || hash < 0 || hash > close)
	{
		// Malformed: nothing, then on after the next "]", or the text ends here.
		logMalformed();
		// "[B]ok" goes on at "o"; a bracket that is never closed swallows the rest of the text.
		index = close < 0 ? length : close + 1;
		item.isLast = index >= length;
		return;
	}
	// Searched from the hash, so a colon in the set name is no separator; one behind the bracket
	// is ignored as well.
	const int colon = text.find(":", hash);
	const bool hasColour = colon >= 0 && colon < close;
	const int nameEnd = hasColour ? colon : close;
	const CString setName = text.substring(open + 5, hash - open - 5);
	const CString imageName = text.substring(hash + 1, nameEnd - hash - 1);
	item.colourName = hasColour ? text.substring(colon + 1, close - colon - 1) : CString("Text");
	item.isImage = true;
	CImage* image = findImageSetImage(setName, imageName, true);
	item.layer = image != nullptr && !image->layers.isEmpty() ? image->layers[0] : nullptr;
	index = close + 1;
	item.isLast = index >= length;
}

// The height starts as the font's line height and grows only for a taller image. Outline copies
// are not counted.
void CCaptionText::measure(double& width, double& height, bool fine) const
{
	width = 0.0;
	height = 0.0;
	const CFont* font = regularFont();
	if (font == nullptr || text.isEmpty())
		return;
	height = (font->fontAscent + font->fontDescent) * scale;
	CItem item;
	for (int index = 0; index < text.length();)
	{
		readItem(*font, index, item);
		if (item.layer == nullptr)
			continue;
		width += item.advance(scale, fine);
		if (item.isImage)
			height = std::max(height, item.imageHeight(scale));
	}
}

// Characters and "Text" images follow the owner's current colour state through the slot table.
// Other image colours are looked up by their plain name at phase 0, so neither state nor gradient
// changes them.
const CColor* CCaptionText::itemColor(const CItem& item) const
{
	CColorSlotTable* slots = owner != nullptr ? owner->getColorSlots() : nullptr;
	if (slots == nullptr)
		return nullptr;
	if (item.isImage && !isTextColourName(item.colourName))
	{
		CDynamicPalette* palette = slots->effectivePalette();
		return palette != nullptr ? palette->findColor(item.colourName, 0.0) : nullptr;
	}
	return slots->getSlotColor(textColorIndex);
}

// With a box of 100, an inset of 4, a margin of 3 and scale 2, right-aligned text has 100 - 4 +
// 0.5 - 6 = 90.5 pixels.
double CCaptionText::boxRoom() const
{
	const double room = boxWidth - rightInset + kOverflowSlack;
	return alignH == 1 ? room - rightMargin * scale : room;
}

bool CCaptionText::cutToBox(const CFont& font)
{
	// The owner's measure of the whole text decides first: a text that fits is read no more.
	if (!isOverflowElided || !(textWidth > boxRoom()))
		return false;
	m_extents.clear();
	double width = 0.0;
	CItem item;
	for (int index = 0; index < text.length();)
	{
		readItem(font, index, item);
		if (item.layer == nullptr)
			continue;
		// Only drawn items are recorded, with the same whole advances placePass uses, so entry i
		// here is the i-th item placed there.
		CItemExtent& extent = *m_extents.add();
		extent.width = item.advance(scale, false);
		extent.isSpace = item.isSpace;
		width += extent.width;
	}
	// Without usable dots nothing is cut and the text shows whole.
	return m_ellipsis.takeDots(&font, scale)
		&& m_ellipsis.cut(m_extents.count(), width, boxRoom(), [this](std::int32_t i) { return m_extents[i].width; },
			[this](std::int32_t i) { return m_extents[i].isSpace; });
}

// Appends one copy of the text, shifted by dx and dy, to m_glyphs; prepareGlyphs clears the list
// once before the first pass.
void CCaptionText::placePass(const CFont& font, double dx, double dy, const CColor* overrideColour)
{
	// A cut line is aligned by the width it really shows, dots included, not by the measured width
	// of the whole text.
	const double shownWidth = m_isCut ? m_ellipsis.cutWidth() : textWidth;
	double pen = boxX;
	if (alignH == 1)
		pen += boxWidth - shownWidth - rightMargin * scale - rightInset;
	else if (alignH == 0)
		pen += std::max(0.0, (boxWidth - shownWidth) * 0.5);
	pen += dx;
	double top = boxY;
	if (alignV == 1)
		top += boxHeight - textHeight;
	else if (alignV == 0)
		top += (boxHeight - textHeight) * 0.5;
	const double ascent = font.fontAscent * scale;
	const double descent = font.fontDescent * scale;
	// Height that a tall image adds is split evenly around the line: textHeight 30 with ascent 12
	// and descent 4 puts the baseline 12 + 7 below the top.
	const double baseline = toSubpixel(top + dy + ascent + (textHeight - ascent - descent) * 0.5);
	// placed counts up from 0 and never meets -1, so an uncut text runs to its end.
	const std::int32_t shownItems = m_isCut ? m_ellipsis.keptCount : -1;
	std::int32_t placed = 0;
	CItem item;
	for (int index = 0; index < text.length() && placed != shownItems;)
	{
		readItem(font, index, item);
		if (item.layer == nullptr)
			continue;
		++placed;
		CGlyph& glyph = *m_glyphs.add();
		glyph.x = captionPixel(pen);
		// Images are centred on the box itself, whatever alignV says, while characters sit on the
		// baseline.
		glyph.y = item.isImage ? captionPixel(boxY + boxHeight * 0.5 - item.imageHeight(scale) * 0.5)
							   : roundToInt32(baseline);
		// Stays null when there is no owner to ask; drawGlyphs skips such glyphs.
		glyph.image = nullptr;
		const CColor* colour = overrideColour != nullptr ? overrideColour : itemColor(item);
		if (owner != nullptr)
			owner->requestPreparedImage(glyph.image, *item.layer, colour, !item.isImage, false, 1.0);
		pen += item.advance(scale, false);
	}
	if (!m_isCut)
		return;
	// A default item is no image, so the dots take the text colour slot.
	const CColor* colour = overrideColour != nullptr ? overrideColour : itemColor(CItem());
	for (std::int32_t i = 0; i < m_ellipsis.dotCount; ++i)
	{
		const double dotWidth = m_ellipsis.dotWidths[i];
		CGlyph& glyph = *m_glyphs.add();
		glyph.x = captionPixel(pen);
		glyph.y = roundToInt32(baseline);
		glyph.image = nullptr;
		if (owner != nullptr)
			owner->requestPreparedImage(glyph.image, *m_ellipsis.dot->layers[0], colour, true, false, 1.0);
		pen += dotWidth;
	}
}

bool CCaptionText::prepareGlyphs()
{
	const CFont* font = regularFont();
	if (font == nullptr)
		return false;
	m_glyphs.clear();
	if (text.isEmpty())
		return true;
	CColorSlotTable* slots = owner != nullptr ? owner->getColorSlots() : nullptr;
	// Names or a palette changed since the last frame must be resolved before any slot colour is
	// read below.
	if (slots != nullptr)
		slots->update();
	// Decided once for all passes, so the outline copies end at the same glyph as the text.
	m_isCut = cutToBox(*font);
	if (outlineColorIndex >= 0)
	{
		const CColor* outline = slots != nullptr ? slots->getSlotColor(outlineColorIndex) : nullptr;
		static constexpr double kSides[4][2] = {{-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}};
		// The side copies lie one whole pixel away at every scale; only the diagonal ones grow
		// with it.
		for (const auto& side : kSides)
			placePass(*font, side[0], side[1], outline);
		// Steps of less than a pixel leave no gaps in the diagonal: scale 2 gives copies at 0.75
		// and 1.5, scale 1 a single one at 0.75.
		const int steps = std::max(1, roundToInt32(scale));
		for (int e = 1; e <= steps; ++e)
		{
			const double d = scale * kOutlineDiagonal * e / steps;
			placePass(*font, d, d, outline);
		}
	}
	// Comes last because glyphs are blitted in list order and the text must cover its outline.
	placePass(*font, 0.0, 0.0, nullptr);
	return true;
}

// Glyphs are kept in window pixels, so one list serves every sector: x 300 in a sector starting at
// 256 is drawn at 44. Must not overlap with prepareGlyphs, which rebuilds the list.
void CCaptionText::drawGlyphs(CSector& sector, const CIntRect& clip) const
{
	const std::int32_t originX = sector.windowRect.x;
	const std::int32_t originY = sector.windowRect.y;
	for (const CGlyph& glyph : m_glyphs)
		if (glyph.image != nullptr)
			sector.target->blitImage(*glyph.image, glyph.x - originX, glyph.y - originY, clip);
}

} // namespace zem
