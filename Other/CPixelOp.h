#pragma once

#include "Other/CIntRect.h"

#include <cstdint>

namespace zem {

class CBrush;
class CColor;
class CLinearBitmap;
struct CPixelOp;

// A point of a polyline or curve, in window pixels.
struct CPixelPoint
{
	double x;
	double y;
};

// A pixel operation draws op into bitmap: op's coordinates are window pixels, (offsetX,
// offsetY) turns them into bitmap pixels, clip is in bitmap pixels and lies inside the bitmap.
// Render threads; an op touches only its bitmap (and the bitmap's coverage buffer and row
// table). Non-finite coordinates (curves in dB hold -inf) break a polyline there and leave a
// curve's column empty; finite coordinates are clamped to ±2^30.
using PixelOpFunction = void (*)(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);

// A prepared stroke or fill: points, colour, opacity, brush and gradient. For curves only the
// first point's x counts: point k lies in column floor(x0) + k.
struct CPixelOp
{
	PixelOpFunction function = nullptr;
	std::int64_t bitmapOffset = 0;
	const CPixelPoint* points = nullptr;
	const CPixelPoint* secondPoints = nullptr;
	std::int32_t count = 0;
	const CColor* colour = nullptr;
	double opacity = 1.0;
	double gradientHeight = 0.0;
	double gradientTop = 0.0;
	double gradientEdge = 1.0;
	double gradientPeak = 1.0;
	double gradientSplit = 0.5;
	bool gradientIsAlpha = true;
	const CBrush* brush = nullptr;
	std::uint32_t rampIndex = 255;
	bool fillBetween = false;

	// Ramp entry rampIndex of the colour with 255 in the fourth byte; white without one.
	std::uint32_t colourWord() const;
};

void strokeBrushPolyline(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);
void strokeBrushCurve(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);
void strokeThinPolyline(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);
void strokeThinCurve(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);
void fillCurveGradient(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);
void noPixelOp(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);
// A brush polyline stamped straight into the pixels, without the coverage buffer.
void stampBrushDirect(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip);

// One Bresenham segment; the end column (row of a y-major line) is left out unless it is 0 or
// the bitmap's last. Opaque stores the colour word; blended byte-blends bytes 0 to 2 with
// alpha over 2^15, the fourth byte kept.
void drawThinLineOpaque(CLinearBitmap& bitmap, int x0, int y0, int x1, int y1, std::uint8_t red, std::uint8_t green,
	std::uint8_t blue);
void drawThinLineBlended(CLinearBitmap& bitmap, int x0, int y0, int x1, int y1, std::uint8_t red, std::uint8_t green,
	std::uint8_t blue, int alpha);

namespace pixelop {
// The largest coordinate a pixel operation converts to an integer.
constexpr double kCoordinateLimit = 1073741824.0;
inline double clampCoordinate(double v)
{
	return v < -kCoordinateLimit ? -kCoordinateLimit : (v > kCoordinateLimit ? kCoordinateLimit : v);
}
inline bool isFinitePoint(const CPixelPoint& p)
{
	return p.x - p.x == 0.0 && p.y - p.y == 0.0;
}
} // namespace pixelop

} // namespace zem
