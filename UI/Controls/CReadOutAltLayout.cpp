// CReadOutAlt: the single line's layout, the caret and its scroll, the selection rectangle,
// the blink, the hit test and the drawing.
#include "UI/Controls/CReadOutAlt.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CLinearBitmap.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CColorSlotTable.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"
#include "UI/CVirtualKeyboard.h"
#include "UI/Resources/CFontObject.h"

#include <algorithm>
#include <cmath>

namespace zem {

// Works out where the line's glyphs, caret and selection stand, and draws them. layoutText fills
// caretPositions and the text origin from the font and the inner borders; updateCaret then derives
// the scroll, and updateSelection must follow it because it reads that scroll. setCaret runs the
// same pair after a move, and hitTest inverts the same positions for the mouse. prepareDraw turns
// the result into glyph records and overlay flags, which draw later blits without measuring again.
// Layout values are view pixels; glyph records hold window pixels.
ZEM_ERROR_SOURCE("UI/Controls/CReadOutAlt");

namespace {

constexpr char32_t kFallbackGlyph = '?';
constexpr char32_t kDotGlyph = '.';
constexpr double kTolerance = 2.2204461e-16;

bool sameValue(double a, double b)
{
	// The tolerance is relative, so zero equals nothing but zero, and a NaN never compares equal
	// and leads to a repaint.
	return std::fabs(a - b) <= kTolerance * std::max(std::fabs(a), std::fabs(b));
}

bool sameRect(const double (&a)[4], const double (&b)[4])
{
	for (int i = 0; i < 4; ++i)
		if (!sameValue(a[i], b[i]))
			return false;
	return true;
}

// Window positions go to 1/128 pixel first, so that a value a hair off a half rounds as
// the half it stands for.
std::int32_t snapGlyphToPixel(double value)
{
	// 10.498 * 128 = 1343.744 goes to 1344, which is exactly 10.5; 10.49 goes to 1343 / 128, about
	// 10.492, and stays below the half.
	return roundToInt32(roundHalfAway(value * 128.0) / 128.0);
}

CImageLayer* firstLayer(const CImage* image)
{
	return image != nullptr && image->layers.count() > 0 ? image->layers[0] : nullptr;
}

} // namespace

// ---- Glyphs ----

CFont* CReadOutAlt::regularFont() const
{
	return font != nullptr ? font->style(CFontObject::kRegular) : nullptr;
}

CImageLayer* CReadOutAlt::glyphLayer(char32_t code, bool& missing) const
{
	missing = false;
	CFont* regular = regularFont();
	if (regular == nullptr)
		return nullptr;
	// The font's images are indexed by character code, so a code at or past the count has no glyph
	// of its own.
	const auto count = static_cast<std::uint32_t>(regular->images.count());
	if (CImageLayer* own = code < count ? firstLayer(regular->images[static_cast<int>(code)]) : nullptr)
		return own;
	// Small fonts hold no "?": a character they lack takes no room.
	if (count <= kFallbackGlyph)
		return nullptr;
	missing = true;
	return firstLayer(regular->images[static_cast<int>(kFallbackGlyph)]);
}

double CReadOutAlt::glyphAdvance(const CImageLayer* layer, bool last) const
{
	if (layer == nullptr)
		return 0.0;
	const double advance = layer->advance * layer->invScale * visualScale();
	if (!std::isfinite(advance))
		return 0.0;
	// Whole advances keep the glyphs evenly placed from the text origin. Two glyphs of 7.6 pixels
	// give the positions 0 and 7 and a width of 15: the first is floored, the last rounded.
	return last ? roundHalfAway(advance) : std::floor(advance);
}

double CReadOutAlt::caretPosition(std::int32_t i) const
{
	if (i < 0)
		return 0.0;
	// Past the end this gives the text width, so callers may ask for i + 1 at the last caret
	// position.
	return i < caretPositions.count() ? caretPositions[i] : textWidth;
}

// ---- Layout ----

void CReadOutAlt::layoutText()
{
	CFont* regular = regularFont();
	const double scale = visualScale();
	const CViewArea* area = viewArea();
	const double left = area != nullptr ? area->value(CViewArea::InnerBorderLeft) : 0.0;
	const double top = area != nullptr ? area->value(CViewArea::InnerBorderTop) : 0.0;
	const double innerWidth = area != nullptr ? area->totalRect().width - left - area->value(CViewArea::InnerBorderRight) : 0.0;
	const double innerHeight = area != nullptr ? area->totalRect().height - top - area->value(CViewArea::InnerBorderBottom) : 0.0;
	// Rebuilt with one entry per character plus one for the end, so even an empty text has a
	// position.
	caretPositions.setCount(0);
	if (regular == nullptr)
	{
		*caretPositions.add() = 0.0;
		textOrigin = textTop = baseline = textWidth = lineHeight = 0.0;
		overflowLimit = 0.0;
		setDrawRegion(textRegion, 0.0, 0.0, 0.0, 0.0);
		updateCaret(false);
		updateSelection();
		return;
	}
	lineHeight = (regular->fontAscent + regular->fontDescent) * scale;
	const std::int32_t length = textLength();
	double running = 0.0;
	for (std::int32_t i = 0; i < length; ++i)
	{
		*caretPositions.add() = running;
		bool missing = false;
		running += glyphAdvance(glyphLayer(editText.charAt(i), missing), i + 1 == length);
	}
	*caretPositions.add() = running;
	textWidth = running;

	std::int32_t alignment = alignH;
	overflowLimit = 0.0;
	if (textWidth > innerWidth)
	{
		// Too long: the end stays in view and the start is cut at the left border.
		alignment = 1;
		// Also the mark that the text is cut: updateCaret and prepareDraw take zero as a text that
		// fits.
		overflowLimit = left;
	}
	// The 2 * scale leaves room for the caret after the last glyph. With left 4, inner width 100,
	// text width 130 and scale 1 the origin is -28 and the text ends at 102, two pixels before the
	// border at 104.
	textOrigin = alignment > 0 ? left + innerWidth - textWidth - 2.0 * scale
		: alignment == 0       ? left + (innerWidth - textWidth) * 0.5
							   : left;
	textTop = alignV > 0 ? top + innerHeight - lineHeight : alignV == 0 ? top + (innerHeight - lineHeight) * 0.5 : top;
	baseline = textTop + regular->fontAscent * scale;
	setDrawRegion(textRegion, left, top, std::max(innerWidth, 0.0), std::max(innerHeight, 0.0));
	updateCaret(false);
	updateSelection();
}

CErrorChain* CReadOutAlt::updateCompactSize()
{
	// The sizes below need the width and line height of the present text, font and scale.
	layoutText();
	const double scale = visualScale();
	if (getAttrString("width").equals("compact"))
		if (CErrorChain* error = setAttrDouble(CString("compact-width"), textWidth / scale, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Rounded up in screen pixels before the scale is divided out: 17.2 at scale 2 becomes 18 and
	// is stored as 9.
	if (getAttrString("height").equals("compact"))
		if (CErrorChain* error = setAttrDouble(CString("compact-height"), std::ceil(lineHeight) / scale, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CReadOutAlt::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const double scale = visualScale();
	// Advances are rounded after scaling, so the compact width does not simply follow the scale
	// and has to be measured anew.
	if (scale != lastVisualScale)
	{
		lastVisualScale = scale;
		if (viewArea() != nullptr)
			viewArea()->requestCompactSize();
	}
	layoutText();
	// The scroll is found again from 0 for the new size.
	const std::int32_t caret = caretIndex;
	const std::int32_t anchor = selectionAnchor;
	const std::int32_t end = selectionEnd;
	// Without a caret updateCaret sets the scroll to 0. Keeping the old indices would carry the
	// old scroll into the new size.
	caretIndex = selectionAnchor = selectionEnd = -1;
	updateCaret(false);
	updateSelection();
	setCaret(caret, anchor, end, false);
	if (!keyboardPending)
		return nullptr;
	// Cleared before the call, so that another pass through here would not open the keyboard
	// twice.
	keyboardPending = false;
	return ZEM_PASS_UP_OBJ(CVirtualKeyboard::open(*this), getFullName());
}

// ---- Caret and selection ----

void CReadOutAlt::setCaret(std::int32_t caret, std::int32_t anchor, std::int32_t end, bool follow)
{
	const std::int32_t length = textLength();
	const std::int32_t newCaret = std::clamp(caret, -1, length);
	// Taken before caretIndex changes; the difference to the new position is how far a followed
	// edit shifts the scroll.
	const double oldX = caretPosition(caretIndex);
	if (newCaret != caretIndex)
	{
		caretVisible = true;
		caretHold = true;
	}
	caretIndex = newCaret;
	selectionAnchor = std::clamp(anchor, -1, length);
	selectionEnd = std::clamp(end, -1, length);
	if (follow && scroll != 0.0)
	{
		// The text left of the caret keeps its place on the screen.
		scroll += caretPosition(caretIndex) - oldX;
		invalidate();
	}
	updateCaret(false);
	updateSelection();
}

void CReadOutAlt::updateCaret(bool forced)
{
	const double scale = visualScale();
	// With no caret the scroll stays 0, which puts the text back where layoutText aligned it.
	double newScroll = 0.0;
	double rect[4] = {0.0, 0.0, 0.0, 0.0};
	if (caretIndex >= 0)
	{
		const double limit = overflowLimit;
		const double u = textOrigin + caretPosition(caretIndex);
		const double s0 = limit == 0.0 ? 0.0 : scroll;
		// Three bounds follow: the caret may not lie left of the cut line, no gap may open before
		// the first glyph, and the glyph after the caret must fit at the right. With ten-pixel
		// glyphs, origin -28, limit 4, width 130 and scale 1, caret 0 gives 4 + 28 = 32. Moving to
		// the end, 13, keeps 32 through the first two bounds, and the last one cuts it to 130 -
		// 130 + 2 = 2.
		const double s1 = u + s0 < limit ? limit - u : s0;
		const double s2 = limit != 0.0 && textOrigin + s1 > limit ? limit - textOrigin : s1;
		newScroll = std::min(s2, caretPosition(textLength()) - caretPosition(caretIndex + 1) + 2.0 * scale);
		const double x = u + newScroll - 1.0;
		// A caret further left of the cut line than its own width gets the empty rectangle.
		if (!(limit - 2.0 * scale > x))
		{
			rect[0] = x;
			rect[1] = textTop;
			rect[2] = 2.0 * scale;
			rect[3] = lineHeight;
		}
	}
	if (!sameValue(newScroll, scroll))
	{
		// A new scroll moves all glyphs, so repainting the caret's rectangles would not be enough.
		scroll = newScroll;
		invalidate();
	}
	if (!sameRect(rect, caretRect))
	{
		// The old place is repainted before caretRect is overwritten, or the former caret would
		// stay on the screen.
		invalidateRect(caretRect[0], caretRect[1], caretRect[2], caretRect[3]);
		std::copy(rect, rect + 4, caretRect);
		setDrawRegion(caretRegion, rect[0], rect[1], rect[2], rect[3]);
		invalidateRect(rect[0], rect[1], rect[2], rect[3]);
	}
	else if (forced)
		invalidateRect(rect[0], rect[1], rect[2], rect[3]);
}

void CReadOutAlt::updateSelection()
{
	double rect[4] = {0.0, 0.0, 0.0, 0.0};
	const CViewArea* area = viewArea();
	if (hasSelection() && area != nullptr)
	{
		const std::int32_t lo = std::min(selectionAnchor, selectionEnd);
		const std::int32_t hi = std::max(selectionAnchor, selectionEnd);
		// The part scrolled out on the left is cut off. With origin -28, scroll 10 and positions
		// 20 and 50 the edges are 2 and 32; a limit of 4 leaves x0 = 4 and a width of 28.
		const double x0 = std::max(overflowLimit, textOrigin + scroll + caretPosition(lo));
		const double width = textOrigin + scroll + caretPosition(hi) - x0;
		// Also drops a selection that lies wholly left of the cut line, where the width is
		// negative.
		if (width >= 1e-5 && lineHeight >= 1e-5)
		{
			const double left = roundHalfAway(area->value(CViewArea::InnerBorderLeft));
			const double top = roundHalfAway(area->value(CViewArea::InnerBorderTop));
			const double right = area->totalRect().width - roundHalfAway(area->value(CViewArea::InnerBorderRight));
			const double bottom = area->totalRect().height - roundHalfAway(area->value(CViewArea::InnerBorderBottom));
			const double x1 = std::max(x0, left);
			const double x2 = std::min(x0 + width, right);
			const double y1 = std::max(textTop, top);
			const double y2 = std::min(textTop + lineHeight, bottom);
			if (x2 > x1 && y2 > y1)
			{
				rect[0] = x1;
				rect[1] = y1;
				rect[2] = x2 - x1;
				rect[3] = y2 - y1;
			}
		}
	}
	if (sameRect(rect, selectionRect))
		return;
	invalidateRect(selectionRect[0], selectionRect[1], selectionRect[2], selectionRect[3]);
	std::copy(rect, rect + 4, selectionRect);
	setDrawRegion(selectionRegion, rect[0], rect[1], rect[2], rect[3]);
	invalidateRect(rect[0], rect[1], rect[2], rect[3]);
}

std::int32_t CReadOutAlt::hitTest(double x) const
{
	const double start = textOrigin + scroll;
	if (x < start)
		return 0;
	const std::int32_t length = textLength();
	// A glyph from 20 to 30 has its border at 26: x = 25 puts the caret before it, x = 27 after
	// it.
	for (std::int32_t i = 0; i < length; ++i)
		if (x < start + caretPosition(i) + 0.6 * (caretPosition(i + 1) - caretPosition(i)))
			return i;
	return length;
}

CErrorChain* CReadOutAlt::onCursorTimer()
{
	// A caret that just moved stays lit for one more interval.
	if (caretHold)
	{
		caretHold = false;
		return nullptr;
	}
	caretVisible = !caretVisible;
	// Forced, because a blink changes the visibility but not the rectangle, which would otherwise
	// cause no repaint.
	updateCaret(true);
	return nullptr;
}

CErrorChain* CReadOutAlt::onMouseEnter()
{
	// prepareDraw picks the colour state from this flag, hence the repaint.
	hovered = true;
	invalidate();
	return nullptr;
}

CErrorChain* CReadOutAlt::onMouseExit()
{
	hovered = false;
	invalidate();
	return nullptr;
}

// ---- Drawing ----

void CReadOutAlt::appendGlyph(double x, CImageLayer& layer, const CColor* colour, double opacity)
{
	const CAreaRect& total = viewArea()->totalRect();
	// The array is storage that grows and is reused between frames; glyphCount says how much of it
	// is valid. Its size goes 0, 1, 2, 4, 7, 12.
	if (glyphCount == glyphs.count())
		glyphs.setCount(glyphCount + glyphCount * 10 / 16 + 1);
	CGlyphRecord& record = glyphs[glyphCount++];
	record.x = snapGlyphToPixel(total.x + x);
	record.y = snapGlyphToPixel(total.y + baseline);
	// Cleared first because the record may be reused from an earlier frame; draw skips a null
	// image.
	record.image = nullptr;
	requestPreparedImage(record.image, layer, colour, true, false, opacity);
}

bool CReadOutAlt::prepareDraw()
{
	if (colorSlots != nullptr)
	{
		colorSlots->currentState = colorSlots->selectState(focused || hovered ? CString("Hover") : emptyString);
		colorSlots->update();
	}
	// Reset before the early return, so that a box without font or area draws no glyphs of an
	// earlier frame.
	glyphCount = 0;
	// What draw reads of the editing state, as it stands for this frame.
	drawsSelection = focused && hasSelection();
	drawsCaret = focused && !drawsSelection && caretIndex >= 0 && caretVisible;
	if (regularFont() == nullptr || viewArea() == nullptr)
		return true;
	const CColor* colour = colorSlots != nullptr ? colorSlots->getSlotColor(0) : nullptr;
	bool dotMissing = false;
	// A focused box shows its scrolled text without dots. A font that lacks the dot gets none
	// either, since three "?" would mislead.
	CImageLayer* dot = focused || overflowLimit == 0.0 ? nullptr : glyphLayer(kDotGlyph, dotMissing);
	if (dotMissing)
		dot = nullptr;
	const double dotAdvance = glyphAdvance(dot, false);
	// Keeps room for the dots: with limit 4 and dots 3 wide, glyphs starting before 13 are left
	// out.
	const double cutLine = overflowLimit + (dot != nullptr ? 3.0 * dotAdvance : 0.0);
	double firstX = 0.0;
	bool hasFirst = false;
	for (std::int32_t i = 0; i < textLength(); ++i)
	{
		const double x = textOrigin + scroll + caretPosition(i);
		if (!focused && x < cutLine)
			continue;
		const char32_t code = editText.charAt(i);
		bool missing = false;
		CImageLayer* layer = glyphLayer(code, missing);
		if (layer == nullptr)
			continue;
		appendGlyph(x, *layer, colour, missing ? 0.5 : 1.0);
		// The dots attach to the first glyph that is not a blank. If it starts at 15 and a dot is
		// 3 wide, they stand at 12, 9 and 6.
		if (!hasFirst && code != ' ')
		{
			firstX = x;
			hasFirst = true;
		}
	}
	if (dot != nullptr)
		for (int n = 1; n <= 3; ++n)
			appendGlyph(firstX - n * dotAdvance, *dot, colour, 1.0);
	return true;
}

void CReadOutAlt::draw(CSector& sector)
{
	const CDrawRegion* region = getDrawRegion(textRegion);
	CIntRect clip;
	// The clip keeps glyphs inside the inner borders, which matters while focused, when glyphs
	// left of the cut line are in the list too. Subtracting the sector's origin turns window
	// pixels into target pixels.
	if (region != nullptr && clipDrawRegion(*region, sector, clip))
		for (std::int32_t i = 0; i < glyphCount; ++i)
			if (const CImageBlit* image = glyphs[i].image)
				sector.target->blitImage(*image, glyphs[i].x - sector.windowRect.x, glyphs[i].y - sector.windowRect.y, clip);
	// Never both: a selection hides the caret.
	if (drawsSelection)
		drawDebugRegion(sector, selectionRegion);
	else if (drawsCaret)
		drawDebugRegion(sector, caretRegion);
}

} // namespace zem
