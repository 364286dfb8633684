#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CIntRect.h"
#include "Other/CLinearBitmap.h"
#include "Other/CLinearBitmapDC.h"
#include "UI/CAreaRect.h"

#include <cstdint>

namespace zem {

class CView;

// One tile of a window: its pixels, the views that overlap it grouped by z-order and the
// area drawn again with the next frame. The map changes it on the main thread; while a frame
// is drawn exactly one render thread owns it.
struct CSector
{
	std::int32_t nominalWidth = 0;
	std::int32_t nominalHeight = 0;
	std::int32_t column = 0;
	std::int32_t row = 0;
	// (0, 0, width, height): the last column and row are cut at the window's edge.
	CIntRect bounds;
	// Where pixel (0, 0) lies in the window.
	CIntRect windowRect;
	// Clip of the current render step, sector pixels.
	CIntRect clip;
	CLinearBitmapDC* dc = nullptr;
	// The bitmap the views draw into.
	CLinearBitmap* target = nullptr;
	// Image-set range name and colour-state index of the state being drawn.
	CString rangeName;
	std::int32_t colorState = 0;
	CLinearBitmap opacityLayer;
	CLinearBitmap morphFromLayer;
	CLinearBitmap morphToLayer;
	CTreeMap<std::int32_t, CArray<CView*>> layers;
	CLinearBitmap backdrop;
	CArray<CView*> cachedViews;
	CAreaRect dirtyRect;
	// The renderer's per-pass list of views to draw, with each one's clip and the rectangle it
	// covers opaquely (empty when it does not), sector pixels.
	CArray<CView*> renderList;
	CArray<CIntRect> renderClips;
	CArray<CIntRect> renderOpaque;
	// The part of the sector drawn in this pass, sector pixels.
	CIntRect passRect;
	// Scratch lists of the parts of a view left visible by the opaque views above it.
	CArray<CIntRect> visibleParts;
	CArray<CIntRect> partsScratch;

	bool isCached(const CView* view) const
	{
		for (const CView* cached : cachedViews)
			if (cached == view)
				return true;
		return false;
	}
	void dropBackdrop() { cachedViews.clear(); }
};

} // namespace zem
