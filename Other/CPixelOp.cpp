// The brush strokes and the colour of a pixel operation.
#include "Other/CPixelOp.h"

#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CCoverageBuffer.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Other/CPixelOpColumns.h"

#include <cmath>

namespace zem {

std::uint32_t CPixelOp::colourWord() const
{
	if (colour == nullptr || colour->ramp == nullptr || rampIndex > 255)
		return 0xFFFFFFFFu;
	return colour->entry(static_cast<int>(rampIndex)) | 0xFF000000u;
}

namespace {

// The coverage buffer is created on a bitmap's first stroke and reused afterwards. It is fitted to
// the bitmap's size before the stroke goes into it.
void strokeBrushPoints(CLinearBitmap& bitmap, const CPixelOp& op, const CPixelPoint* points, int count, int offsetX,
	int offsetY, const CIntRect& clip)
{
	if (op.brush == nullptr || bitmap.pixels == nullptr)
		return;
	if (bitmap.coverage == nullptr)
		bitmap.coverage = zemNew<CCoverageBuffer>();
	bitmap.coverage->fitTo(bitmap.width, bitmap.height);
	bitmap.coverage->strokePolyline(points, count, *op.brush, offsetX, offsetY);
	// Without a colour the stroke is white at full colour opacity.
	struct CWhite
	{
		CWhite() { colour.opacity = 1.0; }
		CColor colour;
	};
	// Built on first use, which C++ makes thread-safe, and only read after that.
	static const CWhite white;
	bitmap.coverage->composite(bitmap, clip, op.colour != nullptr ? *op.colour : white.colour, op.rampIndex, op.opacity);
}

} // namespace

void strokeBrushPolyline(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip)
{
	strokeBrushPoints(bitmap, op, op.points, op.count, offsetX, offsetY, clip);
}

void strokeBrushCurve(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip)
{
	if (op.brush == nullptr)
		return;
	// The mask size is the margin, so points just outside the clip still count where their stroke
	// reaches in. With x0 = 0, clip columns 100 to 149, mask size 8 and no offset, the range
	// starts at point 92 and holds at most 66 points.
	const CCurveRange range = visibleCurveRange(op.points, op.count, op.brush->maskSize, offsetX, clip);
	if (range.count < 2)
		return;
	strokeBrushPoints(bitmap, op, op.points + range.first, range.count, offsetX, offsetY, clip);
}

void noPixelOp(CLinearBitmap&, const CPixelOp&, int, int, const CIntRect&) {}

// Each stamp blends over the pixels the one before it left, so a translucent stroke builds up
// where stamps overlap.
void stampBrushDirect(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip)
{
	const CBrush* brush = op.brush;
	if (brush == nullptr || op.count < 2 || clip.isEmpty() || brush->maskSize < 1)
		return;
	const double colourOpacity = op.colour != nullptr ? op.colour->opacity : 1.0;
	const int k = pixel::q15(op.opacity * colourOpacity);
	if (k < 1)
		return;
	const std::uint32_t word = op.colourWord();
	const int size = brush->maskSize;
	const int bits = brush->subpixelBits;
	const int rowLength = size << bits;
	const std::uint8_t* masks = brush->mask();
	const double box[4] = {clip.x - 15.99999, clip.y - 15.99999, clip.right() + 15.99999, clip.bottom() + 15.99999};
	auto stamp = [&](double x, double y) {
		const double left = x - brush->centerOffset;
		const double top = y - brush->centerOffset;
		// floor keeps the fraction from going negative: left = -0.25 gives cell -1 and fraction
		// 0.75, which is phase 3 with 2 subpixel bits. Truncation would index before the masks.
		const int cx = static_cast<int>(std::floor(left));
		const int cy = static_cast<int>(std::floor(top));
		const int px = static_cast<int>(std::floor((left - cx) * (1 << bits)));
		const int py = static_cast<int>(std::floor((top - cy) * (1 << bits)));
		// Horizontal phases lie side by side and vertical phases follow as whole blocks: size 8
		// with 2 bits has 32-byte rows, so phase (1, 2) starts at 8 + 32 * 8 * 2 = 520.
		const std::uint8_t* mask = masks + size * px + rowLength * size * py;
		for (int j = 0; j < size; ++j)
		{
			const int row = cy + j;
			if (row < clip.y || row >= clip.bottom())
				continue;
			for (int i = 0; i < size; ++i)
			{
				const int column = cx + i;
				const int m = mask[j * rowLength + i];
				if (column < clip.x || column >= clip.right() || m == 0)
					continue;
				std::uint8_t* p = bitmap.pixelAt(column, row);
				const std::uint32_t d = pixel::load(p);
				// Below the threshold the largest product, 255 * 255 * 32639, still fits a signed
				// 32-bit integer. Mask 255 with k = 16384 takes a byte from 0 toward 200 to 99.
				pixel::store(p, k < pixel::kStoreThreshold ? pixel::blendBytes<23>(d, word, m * k)
														  : pixel::blendBytes<8>(d, word, m));
			}
		}
	};
	for (int i = 0; i + 1 < op.count; ++i)
	{
		if (!pixelop::isFinitePoint(op.points[i]) || !pixelop::isFinitePoint(op.points[i + 1]))
			continue;
		double x0 = pixelop::clampCoordinate(op.points[i].x) + offsetX;
		double y0 = pixelop::clampCoordinate(op.points[i].y) + offsetY;
		double x1 = pixelop::clampCoordinate(op.points[i + 1].x) + offsetX;
		double y1 = pixelop::clampCoordinate(op.points[i + 1].y) + offsetY;
		if (CCoverageBuffer::clipSegment(box, x0, y0, x1, y1))
			continue;
		const double length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
		// Three steps per brush diameter: length 20 and diameter 6 give n = 10, so 11 stamps. The
		// lower bound of 1 also catches NaN and keeps the divisions by n valid.
		double n = std::floor(length * 3.0 / brush->diameter);
		n = !(n >= 1.0) ? 1.0 : (n > 65536.0 ? 65536.0 : n);
		for (int s = 0; s <= static_cast<int>(n); ++s)
			stamp(x0 + (x1 - x0) * s / n, y0 + (y1 - y0) * s / n);
	}
}

} // namespace zem
