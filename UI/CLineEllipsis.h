#pragma once

#include <cstdint>

namespace zem {

class CFont;
class CImage;

// "..." behind the last glyph of a line that fits its room together with the dots: the one cut
// of read-only, unwrapped text views (CTextWrapper) and of captions (CCaptionText), so that a
// name too long for its place ends alike wherever it shows. The owner keeps its glyphs and draws
// the dots itself; this only decides. A plain value, any thread.
class CLineEllipsis
{
public:
	// The regular "." of the font at the scale (the replacement glyph where the font has none);
	// false, and nothing to cut with, when there is no usable dot.
	bool takeDots(const CFont* font, double scale);
	// Cuts a line of count glyphs, width wide, so that it ends inside room with the dots: the dots
	// follow the last glyph that fits with them, never a space; glyphWidth(i) and isSpace(i) read
	// glyph i. A room too narrow for all three dots keeps no glyph and as many dots as fit, and a
	// room of 0 or less keeps nothing, so the cut line is never wider than its room nor than the
	// whole line. False, and nothing cut, when the line fits, has no glyph or there is no dot.
	template <typename GlyphWidth, typename IsSpace>
	bool cut(std::int32_t count, double width, double room, GlyphWidth glyphWidth, IsSpace isSpace)
	{
		if (dot == nullptr || count <= 0 || !(width > room))
			return false;
		double pen = width;
		std::int32_t kept = count;
		while (kept > 0 && !(pen + dotsWidth <= room && !isSpace(kept - 1)))
		{
			--kept;
			pen -= glyphWidth(kept);
		}
		keptCount = kept;
		keptWidth = kept > 0 && pen > 0.0 ? pen : 0.0;
		if (kept > 0)
		{
			dotCount = 3;
			shownDotsWidth = dotsWidth;
			return true;
		}
		dotCount = 0;
		shownDotsWidth = 0.0;
		while (room > 0.0 && dotCount < 3 && shownDotsWidth + dotWidths[dotCount] <= room)
			shownDotsWidth += dotWidths[dotCount++];
		return true;
	}
	// The width of the cut line, dots included.
	double cutWidth() const { return keptWidth + shownDotsWidth; }

	// The dot, and its three widths: two at its advance rounded down and the last, which ends the
	// line, rounded.
	CImage* dot = nullptr;
	double dotWidths[3] = {0.0, 0.0, 0.0};
	double dotsWidth = 0.0;
	// Set by cut: the glyphs kept from the line's start, and their width; the dots drawn after
	// them (the first dotCount of dotWidths), and their width.
	std::int32_t keptCount = 0;
	double keptWidth = 0.0;
	std::int32_t dotCount = 0;
	double shownDotsWidth = 0.0;
};

} // namespace zem
