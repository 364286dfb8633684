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
	// glyph i. False, and nothing cut, when the line fits, has no glyph, the room is empty or
	// there is no dot.
	template <typename GlyphWidth, typename IsSpace>
	bool cut(std::int32_t count, double width, double room, GlyphWidth glyphWidth, IsSpace isSpace)
	{
		if (dot == nullptr || count <= 0 || !(width > room) || room <= 0.0)
			return false;
		double pen = width;
		std::int32_t kept = count;
		while (kept > 0 && !(pen + dotsWidth <= room && !isSpace(kept - 1)))
		{
			--kept;
			pen -= glyphWidth(kept);
		}
		keptCount = kept;
		keptWidth = pen > 0.0 ? pen : 0.0;
		return true;
	}
	// The width of the cut line, dots included.
	double cutWidth() const { return keptWidth + dotsWidth; }

	// The dot, and its three widths: two at its advance rounded down and the last, which ends the
	// line, rounded.
	CImage* dot = nullptr;
	double dotWidths[3] = {0.0, 0.0, 0.0};
	double dotsWidth = 0.0;
	// Set by cut: the glyphs kept from the line's start, and their width.
	std::int32_t keptCount = 0;
	double keptWidth = 0.0;
};

} // namespace zem
