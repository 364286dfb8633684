#pragma once

#include "Core/CBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CIntRect.h"

#include <cstdint>

namespace zem {

class CColor;
class CCoverageBuffer;
class CErrorChain;
struct CImageBlit;

// The software raster target: width × height pixels of four bytes (red, green, blue, fourth
// byte), rows top to bottom with no padding, no clipping state of its own. A bitmap and its
// tables are used by one thread at a time; no operation locks, and only resize allocates.
// Rectangles passed to the operations lie inside the bitmap unless an operation says it clips.
class CLinearBitmap : public CZemMemAllocator
{
public:
	// Largest pixel block a bitmap may hold.
	static constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

	CLinearBitmap() = default;
	~CLinearBitmap() override;
	CLinearBitmap(const CLinearBitmap&) = delete;
	CLinearBitmap& operator=(const CLinearBitmap&) = delete;

	// Same size: nothing happens, the pixels stay (even with clear). A zero size empties the
	// bitmap. Negative sizes or a block above kMaxBytes fail and leave the bitmap empty.
	[[nodiscard]] virtual CErrorChain* resize(int newWidth, int newHeight, bool clear);

	// This bitmap takes the source's size and all of its pixels.
	void copyBitmap(const CLinearBitmap& source);
	// This bitmap takes the source's size and the pixels inside rect.
	void copyFrom(const CLinearBitmap& source, const CIntRect& rect);
	// sourceRect of the source to sourceRect moved by (offsetX, offsetY) here, clipped to both
	// bitmaps.
	void copyRect(const CLinearBitmap& source, int offsetX, int offsetY, const CIntRect& sourceRect);
	// Nothing unless both have the same size.
	void blendBitmap(const CLinearBitmap& source, double opacity);
	void blendRect(const CLinearBitmap& source, const CIntRect& rect, double opacity);
	// Ramp entry index of the colour (white past 255 or without a ramp), at the colour's opacity
	// times opacity.
	void fillRect(const CIntRect& rect, const CColor& colour, unsigned index, double opacity);
	void xorRect(const CIntRect& rect, std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
	// Adds 16 to every byte below 240.
	void brighten();

	// Draws the prepared layer with its top-left pixel at (x + offsetX, y + offsetY), only
	// inside clip, which lies inside the bitmap.
	void blitImage(const CImageBlit& blit, int x, int y, const CIntRect& clip);

	// Lines and columns do not clip. Alphas are Q15; from 32640 on lines store the colour.
	void drawHLine(int x0, int x1, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int alpha);
	void drawVLine(int x, int y0, int y1, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int alpha);
	// Column x, rows y0 up to y1 exclusive, each with its own 16-bit weight.
	void drawColumnMasked(const int masks[], int alpha, int alphaStep, std::uint8_t red, std::uint8_t green,
		std::uint8_t blue, int x, int y0, int y1);
	void drawColumnPixelsRamp(const std::uint32_t pixelWords[], int alpha, int alphaStep, int x, int y0, int y1);
	void drawColumnRamp(int alphaStart, int alphaEnd, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int x,
		int y0, int y1);
	void drawColumnAlphas(const int alphas[], std::uint8_t red, std::uint8_t green, std::uint8_t blue, int x, int y0,
		int y1);
	void drawColumnPixels(const std::uint32_t pixelWords[], int alpha, int x, int y0, int y1);

	std::uint8_t* pixelAt(int x, int y) { return pixels + static_cast<std::int64_t>(y) * stride + 4 * x; }
	const std::uint8_t* pixelAt(int x, int y) const { return pixels + static_cast<std::int64_t>(y) * stride + 4 * x; }
	std::uint32_t pixelWord(int x, int y) const;
	bool isEmpty() const { return pixels == nullptr; }

	std::uint8_t* pixels = nullptr;
	std::int32_t width = 0;
	std::int32_t height = 0;
	std::int32_t stride = 0;
	// Coverage accumulator of the brush strokes; made by the first one, owned.
	CCoverageBuffer* coverage = nullptr;
	// Per-row table of the gradient fills; grown on demand.
	CBuffer<std::int32_t> rowTable;

protected:
	// Width, height and stride of an accepted size; the block itself is the caller's.
	[[nodiscard]] CErrorChain* checkSize(int newWidth, int newHeight);
	void setEmpty();

private:
	// Column x from row y0 on, each of n pixels Q15-blended toward its word with its weight.
	template <typename Weight, typename Word>
	void blendColumn(int x, int y0, int n, Weight weight, Word word);
};

} // namespace zem
