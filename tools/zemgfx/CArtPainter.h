#pragma once

#include <string>

namespace zem {
class CImageLayer;
}

namespace zem::tools {

struct CArtLayer;

// Draws one manifest layer into a raw layer at scale 2.0: shapes anti-aliased by 4 × 4
// supersampling, blurred shadows, gradients and the colour picker's fixed-colour art.
//
// Shapes: rect, roundrect (r; t > 0 draws the outline), disc (d; t > 0 a ring), arc (d, t,
// from, to in degrees clockwise from the top), needle (d, r, t, from), check, cross (t),
// arrow (dir l/r/u/d), curl (d, t, dir l/r: an open circle with a head), shadow (roundrect
// blurred by blur), noise (amp, seed), hue, gradwhite, gradblack (four bytes).
// Settings: w, h (pixels at 2×), bpp 1/2/4, slot, level (ramp index, 2 bytes; level2 makes a
// vertical gradient), rgb (4 bytes), alpha, ox, oy, ew, eh, align, sample (-1 derives it);
// sw, sh, sx, sy draw the window at sx, sy of a shape of sw × sh (the pieces of a frame).
class CArtPainter
{
public:
	// t: the image's place in its manifest line, 0 to 1. False with a message on an unknown
	// shape or setting or an unusable value.
	static bool paint(const CArtLayer& layer, double t, CImageLayer*& painted, std::string& error);
};

} // namespace zem::tools
