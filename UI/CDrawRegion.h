#pragma once

#include "Other/CIntRect.h"

namespace zem {

// An integer rectangle a view paints in, window pixels: region 0 is the view's clip, region 1
// its total rectangle clipped to region 0, later ones sub-areas of derived views. `rect` is
// `setRect` clipped to the parent's `rect`.
struct CDrawRegion
{
	bool hasOpaqueRect = false;
	CDrawRegion* parent = nullptr;
	CIntRect opaqueRect;
	CIntRect rect;
	CIntRect setRect;
};

} // namespace zem
