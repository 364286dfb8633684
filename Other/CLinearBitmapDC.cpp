/*
 * Keeps a bitmap in memory that suits its view and shows the changed part of it there. attach
 * comes before resize, since the view decides whether the pixels live in a shared X11 image or in
 * ordinary memory. blitToView widens the dirty rectangle, cuts it to the bitmap and passes it to
 * one of three ways out: halved for a scale of 2, copied to a headless screen, or put to an X11
 * window.
 */
#include "Other/CLinearBitmapDC.h"

#include "Core/CErrorChain.h"
#include "Other/CPixelBlend.h"
#include "Platform/CPresentView.h"
#include "Platform/CX11ShmImage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstring>

ZEM_ERROR_SOURCE("Other/CLinearBitmapDC");

namespace zem {

namespace {

int roundedInt(double v)
{
	return static_cast<int>(roundHalfAway(v));
}

int floorToMultiple(int v, int g)
{
	// The remainder takes the sign of v: -5 % 4 is -1, raised to 3, so the result is -8 and not
	// -4.
	int rest = v % g;
	if (rest < 0)
		rest += g;
	return v - rest;
}

} // namespace

CLinearBitmapDC::~CLinearBitmapDC()
{
	// Leaves pixels null, so the base destructor does not free shared memory through the
	// allocator.
	release();
}

void CLinearBitmapDC::attach(CPresentView* view)
{
	// The pixels may belong to an image made for the old view. Releasing also zeroes the size, so
	// the next resize allocates even for the same numbers.
	release();
	m_view = view;
}

void CLinearBitmapDC::release()
{
	// With a shared image, pixels points into it and must not be freed on its own.
	if (m_shared != nullptr)
		zemDelete(m_shared);
	else if (pixels != nullptr)
		CZemMemAllocator::free(pixels);
	m_shared = nullptr;
	setEmpty();
}

CErrorChain* CLinearBitmapDC::resize(int newWidth, int newHeight, bool)
{
	if (newWidth == width && newHeight == height)
		return nullptr;
	release();
	if (newWidth == 0 || newHeight == 0)
		return nullptr;
	// Sets width, height and stride for both kinds of memory below, so a shared image must have
	// rows of width * 4 bytes.
	if (CErrorChain* error = checkSize(newWidth, newHeight))
	{
		setEmpty();
		return error;
	}
	if (m_view != nullptr && m_view->sharesMemory())
		m_shared = CX11ShmImage::create(m_view->display(), m_view->visual(), m_view->depth(), width, height);
	// Without a shared image, whether not tried or not created, ordinary memory serves.
	if (m_shared != nullptr)
		pixels = m_shared->data();
	else
		pixels = static_cast<std::uint8_t*>(
			CZemMemAllocator::allocate(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)));
	return nullptr;
}

// Grows the visible part of dirty outward to multiples of granularity: at 4, x from 5 to 11
// becomes 4 to 12. A granularity below 1 counts as 1.
CIntRect CLinearBitmapDC::widenedRect(const CIntRect& dirty, const CIntRect& placement, int granularity)
{
	const CIntRect inside = dirty.intersect(placement);
	if (inside.isEmpty())
		return {};
	const int g = granularity < 1 ? 1 : granularity;
	const int x0 = floorToMultiple(inside.x, g);
	const int y0 = floorToMultiple(inside.y, g);
	const int x1 = floorToMultiple(inside.right() + g - 1, g);
	const int y1 = floorToMultiple(inside.bottom() + g - 1, g);
	return {x0, y0, x1 - x0, y1 - y0};
}

CIntRect CLinearBitmapDC::scaledDestination(const CIntRect& widened, double displayScale, int boundsHeight)
{
	const int h = roundedInt(widened.height / displayScale);
	// y is flipped to count from the bottom: y 40 and height 60 at scale 2 in bounds 300 high give
	// h = 30 and y = 300 - (20 + 30) = 250.
	return {roundedInt(widened.x / displayScale), boundsHeight - (roundedInt(widened.y / displayScale) + h),
		roundedInt(widened.width / displayScale), h};
}

void CLinearBitmapDC::blitToView(CPresentView* view, const CIntRect& dirty)
{
	if (view == nullptr || pixels == nullptr || !view->isUsable())
		return;
	// Widening may reach past the bitmap: only its own pixels are ever read.
	const CIntRect bitmapArea{placement.x, placement.y, width, height};
	const CIntRect rect = widenedRect(dirty, placement, granularity).intersect(bitmapArea);
	if (rect.isEmpty())
		return;
	const int sourceX = rect.x - placement.x;
	const int sourceY = rect.y - placement.y;
	// Tested before the headless case, because presentReduced deals with both kinds of view.
	if (scale > 1.99 && scale < 2.01)
		presentReduced(*view, rect, sourceX, sourceY);
	else if (view->isHeadless())
		presentHeadless(*view, rect, sourceX, sourceY);
	else
		presentX11(*view, rect, sourceX, sourceY);
}

void CLinearBitmapDC::presentHeadless(CPresentView& view, const CIntRect& rect, int sourceX, int sourceY)
{
	view.screen.copyRect(*this, rect.x - sourceX, rect.y - sourceY, {sourceX, sourceY, rect.width, rect.height});
}

void CLinearBitmapDC::reduceHalf(const CIntRect& rect, CLinearBitmap& target) const
{
	const int width = rect.width / 2;
	const int height = rect.height / 2;
	for (int y = 0; y < height; ++y)
	{
		const std::uint8_t* top = pixelAt(rect.x, rect.y + 2 * y);
		const std::uint8_t* bottom = pixelAt(rect.x, rect.y + 2 * y + 1);
		std::uint8_t* out = target.pixelAt(0, y);
		// Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and (43 + 2) >> 2 is 11, where
		// 43 >> 2 would be 10.
		for (int x = 0; x < width; ++x, top += 8, bottom += 8, out += 4)
			for (int byte = 0; byte < 4; ++byte)
				out[byte] = static_cast<std::uint8_t>((top[byte] + top[byte + 4] + bottom[byte] + bottom[byte + 4] + 2) >> 2);
	}
}

void CLinearBitmapDC::presentReduced(CPresentView& view, const CIntRect& rect, int sourceX, int sourceY)
{
	// Whole 2 × 2 blocks: the origin rounds down to even, the far edge up, within the bitmap.
	const int x0 = floorToMultiple(sourceX, 2);
	const int y0 = floorToMultiple(sourceY, 2);
	// From sourceX 3 with width 4, x runs from 2 to 8; in a bitmap 7 wide it stops at 6, as the
	// last column has no partner.
	const int x1 = std::min(floorToMultiple(sourceX + rect.width + 1, 2), floorToMultiple(width, 2));
	const int y1 = std::min(floorToMultiple(sourceY + rect.height + 1, 2), floorToMultiple(height, 2));
	if (x1 <= x0 || y1 <= y0)
		return;
	const CIntRect source{x0, y0, x1 - x0, y1 - y0};
	CLinearBitmap reduced;
	if (CErrorChain* error = reduced.resize(source.width / 2, source.height / 2, false))
	{
		CErrorChain::logAndRelease(error);
		return;
	}
	reduceHalf(source, reduced);
	const int x = (placement.x + x0) / 2;
	const int y = (placement.y + y0) / 2;
	const CIntRect all{0, 0, reduced.width, reduced.height};
	if (view.isHeadless())
		view.screen.copyRect(reduced, x, y, all);
	else
	{
		// reduced is dropped after the put, so it needs no swap back.
		if (view.swapsRedBlue())
			swapRedBlue(reduced, all);
		putImage(view, reduced, all, x, y);
	}
}

void CLinearBitmapDC::putImage(CPresentView& view, CLinearBitmap& bitmap, const CIntRect& source, int x, int y)
{
	XImage* image = XCreateImage(view.display(), static_cast<Visual*>(view.visual()), static_cast<unsigned>(view.depth()), ZPixmap, 0,
		reinterpret_cast<char*>(bitmap.pixels), static_cast<unsigned>(bitmap.width), static_cast<unsigned>(bitmap.height), 32,
		bitmap.stride);
	if (image == nullptr)
		return;
	image->byte_order = LSBFirst;
	XPutImage(view.display(), view.window(), view.gc(), image, source.x, source.y, x, y, static_cast<unsigned>(source.width),
		static_cast<unsigned>(source.height));
	XFlush(view.display());
	// XDestroyImage would free the data as well, but the pixels belong to the bitmap.
	image->data = nullptr;
	XDestroyImage(image);
}

void CLinearBitmapDC::presentX11(CPresentView& view, const CIntRect& rect, int sourceX, int sourceY)
{
	const CIntRect source{sourceX, sourceY, rect.width, rect.height};
	// Swapped in place for the put and back again afterwards, so the bitmap keeps its own byte
	// order. With shared memory the XSync has to come before the second swap, or the server could
	// read pixels already swapped back.
	if (view.swapsRedBlue())
		swapRedBlue(*this, source);
	if (m_shared != nullptr)
	{
		m_shared->put(view.window(), view.gc(), sourceX, sourceY, rect.x, rect.y, rect.width, rect.height);
		// The server reads the shared pixels while it works off the request.
		XSync(view.display(), False);
	}
	else
		putImage(view, *this, source, rect.x, rect.y);
	if (view.swapsRedBlue())
		swapRedBlue(*this, source);
}

// Applying it twice to the same rect restores the pixels, which presentX11 relies on. It does not
// clip.
void CLinearBitmapDC::swapRedBlue(CLinearBitmap& bitmap, const CIntRect& rect)
{
	for (int y = rect.y; y < rect.bottom(); ++y)
	{
		std::uint8_t* p = bitmap.pixelAt(rect.x, y);
		for (int i = 0; i < rect.width; ++i, p += 4)
		{
			const std::uint8_t red = p[0];
			p[0] = p[2];
			p[2] = red;
		}
	}
}

} // namespace zem
