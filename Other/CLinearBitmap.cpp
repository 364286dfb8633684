/*
 * Holds a block of four-byte pixels and carries out copies, blends, fills and XORs on it. A change
 * of size goes through resize, which frees the old block before it checks the new size, so the old
 * pixels are lost even on failure. The blends and fills turn opacity into a Q15 weight k and take
 * one of three paths: nothing below the draw threshold, a plain store from the store threshold on,
 * and a blend in between.
 */
#include "Other/CLinearBitmap.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Other/CColor.h"
#include "Other/CCoverageBuffer.h"
#include "Other/CPixelBlend.h"

#include <cstring>

ZEM_ERROR_SOURCE("Other/CLinearBitmap");

namespace zem {

CLinearBitmap::~CLinearBitmap()
{
	// A derived class whose pixels come from elsewhere must null the pointer before this runs, as
	// CLinearBitmapDC does.
	if (pixels != nullptr)
		CZemMemAllocator::free(pixels);
	zemDelete(coverage);
}

// Forgets the block without freeing it; a caller that owns one frees it first.
void CLinearBitmap::setEmpty()
{
	pixels = nullptr;
	width = height = stride = 0;
}

CErrorChain* CLinearBitmap::checkSize(int newWidth, int newHeight)
{
	// Multiplied in 64 bits: 30000 x 20000 gives 2,400,000,000 bytes, too much for a 32-bit int,
	// and is refused.
	const std::int64_t bytes = static_cast<std::int64_t>(newWidth) * 4 * newHeight;
	if (newWidth < 0 || newHeight < 0 || bytes > kMaxBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CLinearBitmap_resize_TooLarge Bitmap size %1 x %2 is too large.",
			CString::fromInt(newWidth), CString::fromInt(newHeight));
	width = newWidth;
	height = newHeight;
	stride = newWidth * 4;
	return nullptr;
}

CErrorChain* CLinearBitmap::resize(int newWidth, int newHeight, bool clear)
{
	if (newWidth == width && newHeight == height)
		return nullptr;
	if (pixels != nullptr)
		CZemMemAllocator::free(pixels);
	setEmpty();
	if (newWidth == 0 || newHeight == 0)
		return nullptr;
	// On success this has set stride and height, from which the block size below is taken.
	if (CErrorChain* error = checkSize(newWidth, newHeight))
	{
		setEmpty();
		return error;
	}
	const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
	pixels = static_cast<std::uint8_t*>(CZemMemAllocator::allocate(bytes));
	if (clear)
		std::memset(pixels, 0, bytes);
	return nullptr;
}

std::uint32_t CLinearBitmap::pixelWord(int x, int y) const
{
	return pixel::load(pixelAt(x, y));
}

void CLinearBitmap::copyBitmap(const CLinearBitmap& source)
{
	copyFrom(source, {0, 0, source.width, source.height});
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source, const CIntRect& rect)
{
	if (source.width != width || source.height != height)
	{
		if (CErrorChain* error = resize(source.width, source.height, false))
		{
			// The failed resize has left this bitmap empty, which is the only sign a caller gets.
			CErrorChain::release(error);
			return;
		}
	}
	if (pixels == nullptr || rect.height <= 0 || rect.width <= 0)
		return;
	// Comparing sizes is enough: a rect inside the bitmap with its full size must start at (0, 0).
	if (rect.width == width && rect.height == height)
	{
		std::memcpy(pixels, source.pixels, static_cast<std::size_t>(stride) * height);
		return;
	}
	for (int y = rect.y; y < rect.y + rect.height; ++y)
		std::memcpy(pixelAt(rect.x, y), source.pixelAt(rect.x, y), static_cast<std::size_t>(rect.width) * 4);
}

void CLinearBitmap::copyRect(const CLinearBitmap& source, int offsetX, int offsetY, const CIntRect& sourceRect)
{
	// Clipped to the source too, the destination moving with it.
	const CIntRect from = sourceRect.intersect({0, 0, source.width, source.height});
	// For example, a sourceRect from x -10, 50 wide, with offsetX 20 is cut to source x 0 to 40
	// and lands at 20 to 60. What this second clip removes on the left or top also moves the
	// source start, through to.x - offsetX and to.y - offsetY.
	const CIntRect to = CIntRect{from.x + offsetX, from.y + offsetY, from.width, from.height}.intersect(
		{0, 0, width, height});
	if (from.isEmpty() || to.isEmpty())
		return;
	const int fromX = to.x - offsetX;
	const int fromY = to.y - offsetY;
	for (int row = 0; row < to.height; ++row)
		std::memmove(pixelAt(to.x, to.y + row), source.pixelAt(fromX, fromY + row),
			static_cast<std::size_t>(to.width) * 4);
}

void CLinearBitmap::blendBitmap(const CLinearBitmap& source, double opacity)
{
	if (width <= 0 || width != source.width || height != source.height)
		return;
	const int k = pixel::q15(opacity);
	if (k < pixel::kDrawThreshold)
		return;
	if (k >= pixel::kStoreThreshold)
	{
		copyBitmap(source);
		return;
	}
	// Rows have no padding, so the whole bitmap is blended as one run.
	pixel::blendRowQ15(pixels, source.pixels, width * height, k);
}

void CLinearBitmap::blendRect(const CLinearBitmap& source, const CIntRect& rect, double opacity)
{
	if (rect.width < 1 || width != source.width || height != source.height)
		return;
	const int k = pixel::q15(opacity);
	if (k < pixel::kDrawThreshold)
		return;
	if (k >= pixel::kStoreThreshold)
	{
		copyFrom(source, rect);
		return;
	}
	for (int y = rect.y; y < rect.y + rect.height; ++y)
		pixel::blendRowQ15(pixelAt(rect.x, y), source.pixelAt(rect.x, y), rect.width, k);
}

void CLinearBitmap::fillRect(const CIntRect& rect, const CColor& colour, unsigned index, double opacity)
{
	const int k = pixel::q15(opacity * colour.opacity);
	if (k < pixel::kDrawThreshold)
		return;
	// White is the fallback; a ramp entry gets a fourth byte of 255 whatever the ramp holds there.
	std::uint32_t word = 0xFFFFFFFFu;
	if (index <= 255 && colour.ramp != nullptr)
		word = colour.entry(static_cast<int>(index)) | 0xFF000000u;
	if (rect.width < 1 || rect.height < 1)
		return;
	for (int y = rect.y; y < rect.y + rect.height; ++y)
	{
		if (k >= pixel::kStoreThreshold)
			pixel::fillRow(pixelAt(rect.x, y), word, rect.width);
		else
			pixel::blendRowQ15(pixelAt(rect.x, y), word, rect.width, k);
	}
}

void CLinearBitmap::xorRect(const CIntRect& rect, std::uint8_t alpha, std::uint8_t red, std::uint8_t green,
	std::uint8_t blue)
{
	if (rect.width < 1 || rect.height < 1)
		return;
	// Red goes into the lowest byte. Making the same call twice brings the old pixels back.
	const std::uint32_t mask = red | green << 8 | blue << 16 | static_cast<std::uint32_t>(alpha) << 24;
	for (int y = rect.y; y < rect.y + rect.height; ++y)
	{
		std::uint8_t* row = pixelAt(rect.x, y);
		for (int i = 0; i < rect.width; ++i)
			pixel::store(row + 4 * i, pixel::load(row + 4 * i) ^ mask);
	}
}

void CLinearBitmap::brighten()
{
	if (width == 0 || height == 0)
		return;
	const std::size_t count = static_cast<std::size_t>(stride) * height;
	// 239 becomes 255 while 240 stays 240, so no byte wraps. The fourth byte of each pixel is
	// raised like the others.
	for (std::size_t i = 0; i < count; ++i)
		if (pixels[i] < 240)
			pixels[i] = static_cast<std::uint8_t>(pixels[i] + 16);
}

} // namespace zem
