#pragma once

#include <cstdint>

namespace zem {

struct CImageBlit;

// One glyph of a visible text line as a text view prepared it for drawing: where it lies and
// its prepared layers. A plain record; the drawing threads only read it.
struct CTextDrawItem
{
	// A glyph image draws at most this many layers.
	static constexpr int kMaxLayers = 8;

	// Left and right edge of the glyph's advance, window pixels.
	double left = 0.0;
	double right = 0.0;
	// Where the image is blitted, window pixels.
	std::int32_t pixelX = 0;
	std::int32_t pixelY = 0;
	std::int32_t layerCount = 0;
	// Entries of the window's prepared-image pool, valid for the frame they were prepared in.
	CImageBlit* layers[kMaxLayers] = {};
};

} // namespace zem
