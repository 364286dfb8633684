#pragma once

#include "Other/CImageSet.h"

namespace zem {

// A bitmap font: an image set whose image index is the character's code point, plus four
// vertical metrics in points. File: u32 version 1, a whole image-set file, then ascent,
// descent, extra and height as 64-bit floats.
class CFont : public CImageSet
{
public:
	// The letters f, o, n, t as a little-endian word.
	static constexpr std::uint32_t kTypeTag = 1953394534;
	// Text layout puts glyph 164 where a font has no glyph.
	static constexpr std::int32_t kReplacementGlyph = 164;

	// The glyph of a code point, the replacement glyph where the font has none; null when it
	// has neither.
	CImage* glyphOrReplacement(char32_t code) const;

	std::uint32_t getTypeTag() const override { return kTypeTag; }
	// Another version reads as success and changes nothing. A failed metric leaves the glyphs
	// and the metrics read before it; a metric that is not finite is refused.
	[[nodiscard]] CErrorChain* read(CInputStream& stream) override;
	[[nodiscard]] CErrorChain* write(COutputStream& stream) override;

	double fontAscent = 0.0;
	double fontDescent = 0.0;
	// Stored with every font; text layout does not use it.
	double fontExtra = 0.0;
	double fontHeight = 0.0;
};

} // namespace zem
