// A stroke scene compared byte for byte with tests/data/raster/strokes.png, made by
// make_stroke_reference.py: a model of the same formulas and order written apart from this
// code. Change both together.
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelOp.h"
#include "support/PngReader.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CPixelPoint;

namespace {

// The offset is added to a point to get its bitmap position: the stroke's first point (14, 10)
// lands on (4, 15), right on the clip's left edge, so the brush is cut there.
constexpr int kWidth = 96, kHeight = 64, kOffsetX = -10, kOffsetY = 5;
constexpr zem::CIntRect kClip{4, 3, 88, 58};

std::vector<CPixelPoint> curve(int x0, int count, double (*y)(int))
{
	std::vector<CPixelPoint> points;
	// The function receives the index i, not the x coordinate.
	for (int i = 0; i < count; ++i)
		points.push_back({static_cast<double>(x0 + i), y(i)});
	return points;
}

} // namespace

TEST(CPixelOpScene, BrushThinCurveAndFillBetweenCurves)
{
	zem::CLinearBitmap bitmap;
	zem_test::makeBitmap(bitmap, kWidth, kHeight);
	// The background differs from pixel to pixel, so a blend that reads or writes the wrong place
	// shows up in the bytes.
	for (int y = 0; y < kHeight; ++y)
		for (int x = 0; x < kWidth; ++x)
			zem::pixel::store(bitmap.pixelAt(x, y), zem_test::word((x * 2) & 255, (y * 3) & 255, (255 - x - y) & 255, 255));

	zem::CColor blue, green, yellow;
	blue.buildLinearRamp(80, 120, 255);
	green.buildLinearRamp(40, 255, 120);
	yellow.buildLinearRamp(255, 200, 40);

	const auto upper = curve(2, 100, [](int i) { return 20 + 8 * std::sin(i * 0.1); });
	const auto lower = curve(2, 100, [](int i) { return 45 + 6 * std::cos(i * 0.13); });
	zem::CPixelOp fill;
	// The operation only points into the vectors, which must outlive the call.
	fill.points = upper.data();
	fill.secondPoints = lower.data();
	fill.count = 100;
	fill.colour = &blue;
	fill.opacity = 0.7;
	fill.gradientEdge = 0.9;
	fill.gradientPeak = 0.1;
	fill.fillBetween = true;
	zem::fillCurveGradient(bitmap, fill, kOffsetX, kOffsetY, kClip);

	const auto wave = curve(5, 96, [](int i) { return 30 + 20 * std::sin(i * 0.15); });
	zem::CPixelOp thin;
	thin.points = wave.data();
	thin.count = 96;
	thin.colour = &green;
	thin.opacity = 0.6;
	// The three drawings overlap and each blends over what is already there, so their order is
	// part of the expected result.
	zem::strokeThinCurve(bitmap, thin, kOffsetX, kOffsetY, kClip);

	const std::vector<CPixelPoint> line{{14, 10}, {50, 40}, {70, 12}, {100, 30}};
	zem::CPixelOp stroke;
	stroke.points = line.data();
	stroke.count = 4;
	stroke.colour = &yellow;
	stroke.opacity = 0.8;
	stroke.brush = zem::getCachedBrush(3.0);
	zem::strokeBrushPolyline(bitmap, stroke, kOffsetX, kOffsetY, kClip);

	int width = 0, height = 0;
	std::vector<std::uint8_t> expected;
	ASSERT_TRUE(zem_test::readPngRgba(zem_test::sourcePath("tests/data/raster/strokes.png"), width, height, expected));
	// The sizes are checked first because the loop below indexes the expected bytes by the length
	// of the actual ones.
	ASSERT_EQ(width, kWidth);
	ASSERT_EQ(height, kHeight);
	const auto actual = zem_test::pixelBytes(bitmap);
	// Stops at the first difference and names it: byte 400 is pixel 100, reported as column 4, row
	// 1, byte 0.
	for (std::size_t i = 0; i < actual.size(); ++i)
		ASSERT_EQ(int(actual[i]), int(expected[i])) << "pixel " << (i / 4) % kWidth << "," << (i / 4) / kWidth << " byte " << i % 4;
}

} // namespace
} // namespace ZEM_UNITY_ID
