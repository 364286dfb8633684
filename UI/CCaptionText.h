#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Other/CIntRect.h"
#include "UI/CLineEllipsis.h"

#include <cstdint>

namespace zem {

class CColor;
class CFont;
class CFontObject;
class CImageLayer;
class CView;
struct CImageBlit;
struct CSector;

// One line of text in the regular style of a font, with inline images ("[IMG=set#image]" or
// "[IMG=set#image:colour]") and an optional outline, placed in a box: the text engine of the
// caption view and of ruler labels. Unlike CTextWrapper it never wraps, knows no other tag and
// logs a malformed tag ("Errors in caption: …") instead of showing it, since caption texts are
// the editor's own. The owner fills the settings directly. Glyphs are tinted through the
// owner's prepared-image cache in prepareGlyphs (main thread), so that drawGlyphs (render
// threads) only blits. With "overflow elided" a text wider than its box is cut as text views
// cut theirs (CLineEllipsis).
class CCaptionText
{
public:
	// One glyph as placed: window pixels, and its tinted image from the owner's cache.
	struct CGlyph
	{
		std::int32_t x = 0;
		std::int32_t y = 0;
		CImageBlit* image = nullptr;
	};

	CCaptionText();

	// Main thread: width and height of the text at the current scale; 0 × 0 without a font
	// object or with an empty text. With fine the last character's advance keeps 1/1000 pixel,
	// else every advance is whole.
	void measure(double& width, double& height, bool fine) const;
	// Main thread: places the outline copies, then the text on top; false without a font object
	// (the glyphs stay as they were and the owner draws nothing).
	bool prepareGlyphs();
	// Render thread: blits every glyph into the sector, clipped to clip (sector pixels).
	void drawGlyphs(CSector& sector, const CIntRect& clip) const;

	const CArray<CGlyph>& glyphs() const { return m_glyphs; }

	// Settings, filled by the owner.
	// Colour slots of the owner for the text and the outline (negative: no outline).
	std::int32_t textColorIndex = 0;
	std::int32_t outlineColorIndex = -1;
	// Not owned; only its regular style is used.
	const CFontObject* fontObject = nullptr;
	// Unscaled pixels kept free on the right of right-aligned text.
	double rightMargin = 0.0;
	CString text;
	// 0 centre, 1 right, any other value left.
	std::int32_t alignH = -1;
	// 0 centre, 1 bottom, any other value top.
	std::int32_t alignV = -1;
	// The measured size, stored by the owner from measure.
	double textWidth = 0.0;
	double textHeight = 0.0;
	// The box, view coordinates.
	double boxX = 0.0;
	double boxY = 0.0;
	double boxWidth = 0.0;
	double boxHeight = 0.0;
	// Subtracted as well when right-aligned.
	double rightInset = 0.0;
	double scale = 1.0;
	// Gives the colour slots, the palette and the prepared-image cache.
	CView* owner = nullptr;
	// A text wider than the box (less the right inset, and the right margin when right-aligned)
	// shows its beginning up to the last glyph that fits with "..." behind it.
	bool isOverflowElided = false;

private:
	struct CItem;

	CFont* regularFont() const;
	// The item at index; index becomes the start of the next one (the text's length at its end).
	void readItem(const CFont& font, int& index, CItem& item) const;
	void logMalformed() const;
	void placePass(const CFont& font, double dx, double dy, const CColor* overrideColour);
	const CColor* itemColor(const CItem& item) const;
	// Decides the cut of the text for the box; false when it shows whole.
	bool cutToBox(const CFont& font);
	double boxRoom() const;

	CArray<CGlyph> m_glyphs;
	// The advances and space flags of the drawn items, read for a cut.
	struct CItemExtent
	{
		double width = 0.0;
		bool isSpace = false;
	};
	CArray<CItemExtent> m_extents;
	// Valid while m_isCut.
	CLineEllipsis m_ellipsis;
	bool m_isCut = false;
};

} // namespace zem
