#pragma once

#include "Other/CLinearBitmap.h"

namespace zem {

class CPresentView;
class CX11ShmImage;

// A drawing context: a bitmap that presents a dirty rectangle of itself to a view. Its pixels
// are an MIT-SHM segment when it is attached to an X11 window whose server shares memory,
// otherwise a pooled block. The owner sets scale, granularity and placement whenever the
// window's size or scale changes. Drawn on a render thread, presented on the main thread.
class CLinearBitmapDC : public CLinearBitmap
{
public:
	CLinearBitmapDC() = default;
	~CLinearBitmapDC() override;

	// The view whose server later resizes share memory with; the pixels are dropped.
	void attach(CPresentView* view);
	// Same size: nothing happens. Contents of new pixels are undefined; clear is ignored.
	[[nodiscard]] CErrorChain* resize(int newWidth, int newHeight, bool clear) override;
	// Drops the pixels; the bitmap becomes empty.
	void release();
	// The pixels are a memory segment shared with the X server.
	bool sharesMemory() const { return m_shared != nullptr; }

	// Copies the dirty part (window pixels) of the bitmap 1:1 to the view, widened to the
	// granularity. X11 has no backing scale: the display scale lives in the view scale. At
	// scale 2 (retina mode) the bitmap holds twice the window's pixels and is reduced 2:1.
	void blitToView(CPresentView* view, const CIntRect& dirty);

	// Each 2 × 2 block of the rectangle (even origin and size, inside the bitmap) becomes one
	// pixel of target: the rounded average of every byte.
	void reduceHalf(const CIntRect& rect, CLinearBitmap& target) const;

	// dirty ∩ placement widened to multiples of granularity; empty when they do not meet.
	static CIntRect widenedRect(const CIntRect& dirty, const CIntRect& placement, int granularity);
	// Where a widened rectangle lands in a view of bounds height boundsHeight measured in
	// points with the origin at the bottom left, at the display scale.
	static CIntRect scaledDestination(const CIntRect& widened, double scale, int boundsHeight);

	double scale = 1.0;
	std::int32_t granularity = 1;
	CIntRect placement;

private:
	void presentHeadless(CPresentView& view, const CIntRect& rect, int sourceX, int sourceY);
	void presentX11(CPresentView& view, const CIntRect& rect, int sourceX, int sourceY);
	void presentReduced(CPresentView& view, const CIntRect& rect, int sourceX, int sourceY);
	static void putImage(CPresentView& view, CLinearBitmap& bitmap, const CIntRect& source, int x, int y);
	// Exchanges bytes 0 and 2 of every pixel of the rectangle (bitmap coordinates).
	static void swapRedBlue(CLinearBitmap& bitmap, const CIntRect& rect);

	CPresentView* m_view = nullptr;
	CX11ShmImage* m_shared = nullptr;
};

} // namespace zem
