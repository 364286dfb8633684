#pragma once

#include "Core/CArray.h"
#include "UI/CTextGlyph.h"

#include <cstdint>

namespace zem {

// One laid-out line of a paragraph. The lines of all paragraphs form one chain in reading
// order through next and previous. Owned by its paragraph; rebuilt whenever the paragraph is
// parsed again, so nothing keeps a line pointer across a layout change.
class CTextLine
{
public:
	CTextLine() = default;
	// The glyphs are copied with an exact capacity: the builder's array is reused per line.
	explicit CTextLine(const CArray<CTextGlyph>& built) : glyphs(built) {}

	CArray<CTextGlyph> glyphs;
	// The height the line needs before the line-height modifier.
	double naturalHeight = 0.0;
	CTextLine* next = nullptr;
	CTextLine* previous = nullptr;
	// Offset in the paragraph's parsed text where the line begins.
	std::uint32_t startOffset = 0;
	std::uint32_t paragraphIndex = 0;
	// Where the line starts horizontally, from the alignment.
	double offsetX = 0.0;
	double startY = 0.0;
	// Extra space above the baseline when a taller inline image raised the line.
	double baselineShift = 0.0;
	double height = 0.0;
	// The drawn width; a line cut to fit ends in an ellipsis and keeps the width of its whole
	// text in naturalWidth (equal to width otherwise).
	double width = 0.0;
	double naturalWidth = 0.0;
	// Added after each space glyph of a justified line that ended by wrapping.
	double justifyExtra = 0.0;
};

} // namespace zem
