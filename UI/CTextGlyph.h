#pragma once

#include <cstdint>

namespace zem {

class CImage;

// One drawn item of a text line: a character of a style font or an inline image. A plain
// record; lines keep them in arrays.
struct CTextGlyph
{
	// 0 the normal text colour, 1 inside [C1], 2 inside [C2] ([C2] wins when both are open).
	std::uint32_t colorMode = 0;
	// A glyph of a font or an image of an image set; both outlive the layout.
	CImage* image = nullptr;
	// Index into the paragraph's image colour names; -1 when the item names no colour.
	std::int32_t colorIndex = -1;
	// The advance in window pixels.
	double width = 0.0;
	// 1 when drawn in the colour of its run: every character, and images without a colour.
	std::uint8_t tinted = 1;
	std::uint8_t isCharacter = 0;
	std::uint8_t isRule = 0;
	std::uint8_t isSpace = 0;
	// Offset in the paragraph's parsed text of the character, or of the "[" opening an image tag.
	std::uint32_t textOffset = 0;
	// From the line's top: a character's baseline, an image's top.
	double offsetY = 0.0;
};

} // namespace zem
