// One-pixel lines and curves.
#include "Other/CColor.h"
#include "Other/CCoverageBuffer.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Other/CPixelOp.h"
#include "Other/CPixelOpColumns.h"

#include <cmath>
#include <cstdlib>

namespace zem {

namespace {

// Bresenham from (x0, y0) toward (x1, y1), calling plot for each pixel; the end column (row)
// is included only when it is 0 or the bitmap's last.
template <typename Plot>
void walkLine(const CLinearBitmap& bitmap, int x0, int y0, int x1, int y1, Plot plot)
{
	// The longer axis advances on every step and e decides when the other follows. From (0, 0) to
	// (4, 2) in a bitmap wider than 5 the pixels are (0, 0), (1, 1), (2, 1) and (3, 2). No bounds
	// are checked, so both ends must lie inside the bitmap.
	const int dx = std::abs(x1 - x0);
	const int dy = std::abs(y1 - y0);
	const int sx = x1 >= x0 ? 1 : -1;
	const int sy = y1 >= y0 ? 1 : -1;
	plot(x0, y0);
	int x = x0, y = y0;
	if (dx > dy)
	{
		// In a polyline the next segment starts on the omitted pixel and plots it, so a blended
		// joint is not drawn twice.
		const int last = (x1 == 0 || x1 == bitmap.width - 1) ? dx : dx - 1;
		int e = 2 * dy - dx;
		for (int i = 0; i < last; ++i)
		{
			x += sx;
			if (e >= 0)
			{
				y += sy;
				e += 2 * dy - 2 * dx;
			}
			else
			{
				e += 2 * dy;
			}
			plot(x, y);
		}
	}
	else
	{
		// Equal ends come here with dx = dy = 0; the loop does not run, and the first plot is the
		// only pixel.
		const int last = (y1 == 0 || y1 == bitmap.height - 1) ? dy : dy - 1;
		int e = 2 * dx - dy;
		for (int i = 0; i < last; ++i)
		{
			y += sy;
			if (e >= 0)
			{
				x += sx;
				e += 2 * dx - 2 * dy;
			}
			else
			{
				e += 2 * dx;
			}
			plot(x, y);
		}
	}
}

// The run [top, end) of column x cut to the clip's rows, stored or blended with k.
void drawRun(CLinearBitmap& bitmap, int x, const CRowRun& run, const CIntRect& clip, std::uint32_t word, int k)
{
	// Rows are narrowed to int only after this cut to the clip.
	const std::int64_t top = run.top > clip.y ? run.top : clip.y;
	const std::int64_t end = run.end < clip.bottom() ? run.end : clip.bottom();
	for (std::int64_t y = top; y < end; ++y)
	{
		std::uint8_t* p = bitmap.pixelAt(x, static_cast<int>(y));
		if (k >= pixel::kStoreThreshold)
			pixel::store(p, word);
		else
			pixel::blendQ15(p, word, k);
	}
}

} // namespace

void drawThinLineOpaque(CLinearBitmap& bitmap, int x0, int y0, int x1, int y1, std::uint8_t red, std::uint8_t green,
	std::uint8_t blue)
{
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	walkLine(bitmap, x0, y0, x1, y1, [&](int x, int y) { pixel::store(bitmap.pixelAt(x, y), word); });
}

void drawThinLineBlended(CLinearBitmap& bitmap, int x0, int y0, int x1, int y1, std::uint8_t red, std::uint8_t green,
	std::uint8_t blue, int alpha)
{
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	walkLine(bitmap, x0, y0, x1, y1, [&](int x, int y) {
		std::uint8_t* p = bitmap.pixelAt(x, y);
		pixel::store(p, pixel::blendBytes<15>(pixel::load(p), word, alpha));
	});
}

void strokeThinPolyline(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip)
{
	const int k = pixel::q15(op.opacity);
	// q15 turns NaN into 0, so an opacity that is NaN, negative or too small to reach weight 1
	// draws nothing.
	if (op.count < 2 || clip.isEmpty() || k < 1)
		return;
	const std::uint32_t word = op.colourWord();
	const auto red = static_cast<std::uint8_t>(word), green = static_cast<std::uint8_t>(word >> 8),
			   blue = static_cast<std::uint8_t>(word >> 16);
	// Shrunk slightly so that a point on the far edge floors into the clip: with right() = 100 the
	// limit is 99.99999, which gives column 99, whereas 100 would be outside.
	const double box[4] = {clip.x + 0.00001, clip.y + 0.00001, clip.right() - 0.00001, clip.bottom() - 0.00001};
	auto drawEnd = [&](double x, double y) {
		std::uint8_t* p = bitmap.pixelAt(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
		const std::uint32_t d = pixel::load(p);
		// Both forms keep the pixel's fourth byte.
		pixel::store(p, k >= pixel::kStoreThreshold ? (d & 0xFF000000u) | (word & 0x00FFFFFFu) : pixel::blendBytes<15>(d, word, k));
	};
	// A point with a non-finite coordinate ends the line there, with its end pixel.
	bool lastClipped = true;
	// The end of the last segment drawn. Its pixel is still owed while lastClipped is false,
	// because the line functions may leave it out.
	double endX = 0.0, endY = 0.0;
	for (int i = 0; i + 1 < op.count; ++i)
	{
		const CPixelPoint& a = op.points[i];
		const CPixelPoint& b = op.points[i + 1];
		if (!pixelop::isFinitePoint(a) || !pixelop::isFinitePoint(b))
		{
			if (!lastClipped)
				drawEnd(endX, endY);
			lastClipped = true;
			continue;
		}
		double x0 = pixelop::clampCoordinate(a.x) + offsetX, y0 = pixelop::clampCoordinate(a.y) + offsetY;
		double x1 = pixelop::clampCoordinate(b.x) + offsetX, y1 = pixelop::clampCoordinate(b.y) + offsetY;
		// A true result means there is nothing to draw. The pixel writes below check no bounds and
		// rely on the ends this call leaves in x0 to y1.
		lastClipped = CCoverageBuffer::clipSegment(box, x0, y0, x1, y1);
		if (lastClipped)
			continue;
		const int ix0 = static_cast<int>(std::floor(x0)), iy0 = static_cast<int>(std::floor(y0));
		const int ix1 = static_cast<int>(std::floor(x1)), iy1 = static_cast<int>(std::floor(y1));
		if (k >= pixel::kStoreThreshold)
			drawThinLineOpaque(bitmap, ix0, iy0, ix1, iy1, red, green, blue);
		else
			drawThinLineBlended(bitmap, ix0, iy0, ix1, iy1, red, green, blue, k);
		endX = x1;
		endY = y1;
	}
	if (!lastClipped)
		drawEnd(endX, endY);
}

void strokeThinCurve(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip)
{
	const CCurveRange range = visibleCurveRange(op.points, op.count, 1, offsetX, clip);
	if (range.count < 2 || clip.isEmpty())
		return;
	const int k = pixel::q15(op.opacity);
	if (k < 1)
		return;
	const std::uint32_t word = op.colourWord();
	const CPixelPoint* points = op.points + range.first;
	const std::int64_t firstColumn = static_cast<std::int64_t>(std::floor(pixelop::clampCoordinate(points[0].x))) + offsetX;
	// Neighbouring rows 10 and 15 span 6 rows: the first column takes [10, 13) and passes [13, 16)
	// to the second. Each column is a single run, so no pixel is blended twice.
	CCurveWalker walker(points, range.count, offsetY);
	for (int i = 0; i < range.count; ++i)
	{
		const std::int64_t x = firstColumn + i;
		if (x >= clip.right())
			break;
		std::int64_t pointRow = 0;
		// Called for columns left of the clip too, because it stores the rows the next column
		// inherits.
		const CRowRun run = walker.next(i, &pointRow);
		if (x < clip.x || run.isEmpty())
			continue;
		drawRun(bitmap, static_cast<int>(x), run, clip, word, k);
	}
}

} // namespace zem
