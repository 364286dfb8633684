#pragma once

namespace zem {

// The scales shared by every area of one root view. The window renderer rewrites the record
// and then sets the area's two scale nodes (CViewArea::setScales). Main thread only.
struct CViewScale
{
	// Display points to pixels.
	double backingScale = 1.0;
	double inverseBackingScale = 1.0;
	// View scale times backing scale: logical units to device pixels.
	double pixelScale = 1.0;
	double inversePixelScale = 1.0;
	// Layout units of the UI description to device pixels: the factor fixed sizes, outer
	// borders and spreads are multiplied by before they reach the areas.
	double visualScale = 1.0;
};

} // namespace zem
