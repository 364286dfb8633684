#pragma once

#include "Core/CArray.h"
#include "UI/CTextDrawItem.h"

#include <cstdint>

namespace zem {

struct CImageBlit;

// One visible line of a text view as prepared for drawing. A text view keeps a list of them
// that it reuses from frame to frame; the drawing threads only read it.
struct CTextDrawLine
{
	// The line's top in the view's text coordinates.
	double top = 0.0;
	// The line holds a rule: none of its items is culled on the left.
	bool hasRule = false;
	// The glyphs inside the clip's horizontal range, left to right.
	CArray<CTextDrawItem> items;
	// The arrow after an entry that opens a child list.
	bool hasArrow = false;
	std::int32_t arrowX = 0;
	std::int32_t arrowY = 0;
	CImageBlit* arrow = nullptr;
};

} // namespace zem
