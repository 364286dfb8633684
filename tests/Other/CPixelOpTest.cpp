/*
 * Exercises the operations that stroke and fill curves on a bitmap. A small canvas holds the
 * bitmap, a white colour and the operation's settings; a test adjusts the settings, runs one
 * operation over a list of points with an offset and a clip, and then reads back pixels. Some
 * tests also look at what an operation leaves on the bitmap: the gradient's row table and the
 * brush's coverage block, both of which later runs can reuse. The expected values depend on which
 * blend is used, Q15 or the coarser byte blend.
 */
#include "Other/CPixelOp.h"

#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CCoverageBuffer.h"
#include "Other/CLinearBitmap.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CIntRect;
using zem::CLinearBitmap;
using zem::CPixelOp;
using zem::CPixelPoint;

namespace {

// The operation points at the colour stored beside it, so a canvas has to stay where it was built:
// a copy would still refer to the original's colour.
struct CCanvas
{
	CCanvas(int width = 16, int height = 24)
	{
		zem_test::makeBitmap(bitmap, width, height);
		colour.buildLinearRamp(255, 255, 255);
		op.colour = &colour;
	}
	void run(zem::PixelOpFunction function, const std::vector<CPixelPoint>& points, CIntRect clip = {}, int offset = 0)
	{
		// An empty clip stands for the whole bitmap, so a test cannot use this helper to try a
		// clip that is really empty.
		if (clip.isEmpty())
			clip = {0, 0, bitmap.width, bitmap.height};
		// Often points into a temporary vector that lives just as long as the call, which is why
		// each run sets the points and count again.
		op.points = points.data();
		op.count = static_cast<int>(points.size());
		function(bitmap, op, offset, offset, clip);
	}
	int inked() const
	{
		int count = 0;
		// Tests the whole word, so a pixel with only its fourth byte set counts too.
		for (int y = 0; y < bitmap.height; ++y)
			for (int x = 0; x < bitmap.width; ++x)
				count += bitmap.pixelWord(x, y) != 0;
		return count;
	}
	// Rows of column x that are not zero, as [first, last]; {-1, -1} when none.
	std::pair<int, int> columnRows(int x) const
	{
		// Keeps just the outermost rows, so a gap between them goes unnoticed.
		int first = -1, last = -1;
		for (int y = 0; y < bitmap.height; ++y)
			if (bitmap.pixelWord(x, y) != 0)
			{
				if (first < 0)
					first = y;
				last = y;
			}
		return {first, last};
	}
	CLinearBitmap bitmap;
	zem::CColor colour;
	CPixelOp op;
};

// A curve's points: one per column from column x0 on.
std::vector<CPixelPoint> curve(double x0, const std::vector<double>& ys)
{
	std::vector<CPixelPoint> points;
	for (std::size_t i = 0; i < ys.size(); ++i)
		points.push_back({x0 + static_cast<double>(i), ys[i]});
	return points;
}

} // namespace

TEST(CPixelOp, ThinPolylineDrawsEachPixelOnce)
{
	// Window coordinates one pixel up and left of the bitmap's: the line lies inside the clip's
	// box, which stays a hair inside the clip.
	CCanvas canvas;
	canvas.run(zem::strokeThinPolyline, {{0, 0}, {5, 0}, {5, 5}}, {}, 1);
	// Five pixels along row 1, five down column 6 and the final end. The corner (6, 1) is counted
	// once because the first segment stops short of it and the second starts on it.
	EXPECT_EQ(canvas.inked(), 11);
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(canvas.bitmap.pixelWord(1 + i, 1), 0xFFFFFFFFu);
		EXPECT_EQ(canvas.bitmap.pixelWord(6, 1 + i), 0xFFFFFFFFu);
	}
	EXPECT_EQ(canvas.bitmap.pixelWord(6, 6), 0x00FFFFFFu) << "the final end pixel keeps the fourth byte";

	CCanvas blended;
	blended.op.opacity = 0.5;
	// The 77 in the fourth byte shows whether that byte is kept. The colour bytes reach 127, where
	// a Q15 blend at 16384 would give 128.
	zem_test::fillWord(blended.bitmap, zem_test::word(0, 0, 0, 77));
	blended.run(zem::strokeThinPolyline, {{0, 0}, {3, 0}}, {}, 1);
	EXPECT_EQ(blended.bitmap.pixelWord(1, 1), zem_test::word(127, 127, 127, 77)) << "byte blend, start included";
	EXPECT_EQ(blended.bitmap.pixelWord(4, 1), zem_test::word(127, 127, 127, 77)) << "the end pixel";
	EXPECT_EQ(blended.bitmap.pixelWord(5, 1), zem_test::word(0, 0, 0, 77));
}

TEST(CPixelOp, ThinLineEndsInclusiveOnlyOnTheLastColumn)
{
	struct Case
	{
		int x0, x1, y1;
		bool endDrawn;
	};
	// 16 × 24: x-major lines end inclusive on columns 15 and 0, y-major ones on rows 23 and 0.
	const Case cases[] = {{0, 15, 3, true}, {0, 14, 3, false}, {10, 0, 3, true}, {0, 3, 23, true}, {0, 3, 22, false}};
	for (const Case& c : cases)
	{
		CCanvas canvas;
		const int x0 = c.x0;
		// The start is at row 0 and is drawn in every case; only the far end depends on whether it
		// touches the bitmap's border in the line's main direction.
		zem::drawThinLineOpaque(canvas.bitmap, x0, 0, c.x1, c.y1, 255, 255, 255);
		EXPECT_EQ(canvas.bitmap.pixelWord(c.x1, c.y1) != 0, c.endDrawn) << c.x1 << "," << c.y1;
		EXPECT_NE(canvas.bitmap.pixelWord(x0, 0), 0u);
	}
}

TEST(CPixelOp, ThinCurveSplitsVerticalSteps)
{
	CCanvas canvas;
	// A step between two columns is shared at its middle. From 10 to 14 the middle is 12, so
	// column 3 draws 10 to 11 and column 4 draws 12 to 13 plus its own row 14.
	canvas.run(zem::strokeThinCurve, curve(3, {10, 14, 14, 9}));
	EXPECT_EQ(canvas.columnRows(3), std::make_pair(10, 11));
	EXPECT_EQ(canvas.columnRows(4), std::make_pair(12, 14));
	EXPECT_EQ(canvas.columnRows(5), std::make_pair(12, 14)) << "going up: own rows 12..14, next inherits 9..11";
	EXPECT_EQ(canvas.columnRows(6), std::make_pair(9, 11));
	EXPECT_EQ(canvas.columnRows(7), std::make_pair(-1, -1));

	CCanvas single;
	single.run(zem::strokeThinCurve, curve(3, {10}));
	// One point has no neighbour to lead to, so nothing is drawn.
	EXPECT_EQ(single.inked(), 0);

	// Clipped: only columns and rows inside the clip.
	CCanvas clipped;
	// The step from 0 to 20 splits at 10. Column 0 would own the upper half, but it lies left of
	// the clip, which covers columns 1 to 2 and rows 0 to 17.
	clipped.run(zem::strokeThinCurve, curve(0, {0, 20, 20, 20, 20, 20}), {1, 0, 2, 18});
	EXPECT_EQ(clipped.columnRows(0), std::make_pair(-1, -1));
	EXPECT_EQ(clipped.columnRows(1), std::make_pair(10, 17)) << "rows 10..20 inherited, cut at the clip";
	EXPECT_EQ(clipped.columnRows(2), std::make_pair(-1, -1)) << "row 20 is below the clip";
	EXPECT_EQ(clipped.columnRows(3), std::make_pair(-1, -1));
}

TEST(CPixelOp, GradientProfileRows)
{
	CCanvas canvas(4, 41);
	canvas.op.gradientHeight = 40;
	canvas.op.gradientTop = 0;
	canvas.op.gradientSplit = 0.5;
	canvas.op.gradientEdge = 1.0;
	canvas.op.gradientPeak = 0.2;
	canvas.op.opacity = 0.75;
	canvas.run(zem::fillCurveGradient, curve(0, {0, 0, 0, 0}));
	// The pointer is read again after the second run, which relies on the table not being
	// reallocated while the height stays the same.
	const std::int32_t* table = canvas.bitmap.rowTable.data();
	// 0.75 × 32768 = 24576. The table has an entry for row 0 and one for row 40, both at the edge
	// value, with the peak value at the split, row 20.
	EXPECT_EQ(table[0], 24576);
	EXPECT_EQ(table[20], 4915); // 0.2 × 24576
	EXPECT_EQ(table[40], 24576);
	canvas.op.opacity = 1.0;
	canvas.run(zem::fillCurveGradient, curve(0, {0, 0, 0, 0}));
	// Full opacity would be 32768, but the entry is held at 32767, the largest value a signed
	// 16-bit weight can take.
	EXPECT_EQ(table[0], 32767);

	// A colour gradient scales each component and clamps it: 1.35 × 200 → 255.
	CCanvas colour(2, 10);
	colour.colour.buildLinearRamp(200, 100, 0);
	colour.op.gradientIsAlpha = false;
	colour.op.gradientHeight = 10;
	colour.op.gradientSplit = 1.0;
	// Edge and peak are equal, so each row gets the same scale and the expected colour does not
	// depend on the row.
	colour.op.gradientEdge = 1.35;
	colour.op.gradientPeak = 1.35;
	colour.run(zem::fillCurveGradient, curve(0, {2, 2}));
	// The same table serves both kinds of gradient: Q15 weights for an alpha gradient, packed
	// pixel words for a colour gradient, hence the cast.
	EXPECT_EQ(static_cast<std::uint32_t>(colour.bitmap.rowTable[0]), zem_test::word(255, 135, 0, 255));
	EXPECT_EQ(colour.bitmap.pixelWord(0, 5), zem_test::word(255, 135, 0, 255));
	EXPECT_EQ(colour.bitmap.pixelWord(0, 2), 0u) << "the curve's own row is not filled";
	EXPECT_EQ(colour.bitmap.pixelWord(0, 3), zem_test::word(255, 135, 0, 255));
}

TEST(CPixelOp, AlphaFillBetweenCurveAndSplit)
{
	CCanvas canvas(6, 20);
	canvas.op.gradientHeight = 20;
	canvas.op.gradientSplit = 0.5; // split row 10
	// With edge and peak both at full weight each filled row becomes nonzero, so the rows found
	// are exactly the rows filled.
	canvas.op.gradientEdge = 1.0;
	canvas.op.gradientPeak = 1.0;
	canvas.run(zem::fillCurveGradient, curve(0, {4, 4, 4, 15, 15, 15}));
	EXPECT_EQ(canvas.columnRows(0), std::make_pair(5, 9)) << "below the curve down to the split";
	EXPECT_EQ(canvas.columnRows(5), std::make_pair(10, 14)) << "from the split down to the curve";
}

TEST(CPixelOp, FillBetweenTwoCurves)
{
	CCanvas canvas(2, 20);
	canvas.op.gradientEdge = 1.0;
	canvas.op.gradientPeak = 0.0;
	canvas.op.fillBetween = true;
	// Needs a name because the operations keep pointing into it: it must last through both runs of
	// this test.
	const std::vector<CPixelPoint> lower = curve(0, {15, 15});
	canvas.op.secondPoints = lower.data();
	canvas.run(zem::fillCurveGradient, curve(0, {4, 4}));
	// Rows 5..15 from weight 0 (B, next to the first curve) toward A.
	EXPECT_EQ(canvas.columnRows(0).second, 15);
	// The fill does start on row 5, but with weight 0, so the pixel stays zero. That is why only
	// the last row was read from columnRows.
	EXPECT_EQ(canvas.bitmap.pixelAt(0, 5)[0], 0);
	EXPECT_GT(canvas.bitmap.pixelAt(0, 15)[0], canvas.bitmap.pixelAt(0, 8)[0]);
	EXPECT_EQ(canvas.bitmap.pixelWord(0, 16), 0u);

	// A colour gradient between the curves stores the table's colours from below the upper
	// curve's first row to the lower curve's last.
	CCanvas colour(2, 20);
	colour.op.gradientIsAlpha = false;
	colour.op.gradientHeight = 20;
	colour.op.gradientSplit = 1.0;
	colour.op.gradientEdge = 0.5;
	colour.op.gradientPeak = 0.5;
	colour.op.fillBetween = true;
	colour.op.secondPoints = lower.data();
	colour.run(zem::fillCurveGradient, curve(0, {4, 4}));
	EXPECT_EQ(colour.columnRows(1), std::make_pair(5, 15));
	// 255 × 0.5 is 127.5, which rounds to 128.
	EXPECT_EQ(colour.bitmap.pixelWord(1, 10), zem_test::word(128, 128, 128, 255));
}

// Curves in dB hold -inf, NaN and absurd values: the finite part draws, nothing else changes,
// and no coordinate is converted out of range.
TEST(CPixelOp, NonFiniteCoordinatesDrawOnlyTheFinitePart)
{
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	std::vector<double> ys;
	for (int i = 0; i < 40; ++i)
		ys.push_back(10 + (i % 7));
	// Each bad value sits alone between good ones, so every operation has to stop and pick up the
	// curve again several times.
	ys[5] = -inf;
	ys[10] = nan;
	ys[20] = 1e300;
	ys[30] = -1e300;
	const std::vector<CPixelPoint> points = curve(0, ys);
	const zem::PixelOpFunction operations[] = {zem::strokeThinCurve, zem::fillCurveGradient, zem::strokeBrushCurve,
		zem::strokeBrushPolyline, zem::strokeThinPolyline, zem::stampBrushDirect};
	for (zem::PixelOpFunction operation : operations)
	{
		CCanvas canvas(48, 32);
		canvas.op.brush = zem::getCachedBrush(2.5);
		canvas.op.gradientHeight = 32;
		// A nonzero background also reveals pixels that were wrongly cleared.
		zem_test::fillWord(canvas.bitmap, zem_test::word(1, 2, 3, 4));
		canvas.run(operation, points, {4, 2, 40, 28});
		const std::uint32_t background = zem_test::word(1, 2, 3, 4);
		for (int y = 0; y < 32; ++y)
			for (int x = 0; x < 48; ++x)
			{
				// The clip covers columns 4 to 43 and rows 2 to 29; everything around it must be
				// untouched.
				if (x < 4 || x >= 44 || y < 2 || y >= 30)
				{
					ASSERT_EQ(canvas.bitmap.pixelWord(x, y), background) << x << "," << y;
				}
			}
		// Only the thin curve is held to an empty NaN column, since a brush centred on a
		// neighbouring column can reach into it. Column 12 has the finite value 10 + 12 % 7 = 15.
		if (operation == zem::strokeThinCurve)
		{
			for (int y = 0; y < 32; ++y)
				ASSERT_EQ(canvas.bitmap.pixelWord(10, y), background) << "the NaN column, row " << y;
			EXPECT_NE(canvas.bitmap.pixelWord(12, 15), background);
		}
	}

	// A brush polyline broken by a NaN point draws its two finite parts.
	CCanvas broken(32, 16);
	broken.op.brush = zem::getCachedBrush(2.0);
	broken.run(zem::strokeBrushPolyline, {{2, 4}, {12, 4}, {nan, 4}, {20, 10}, {28, 10}});
	EXPECT_NE(broken.bitmap.pixelWord(7, 4), 0u);
	EXPECT_NE(broken.bitmap.pixelWord(24, 10), 0u);
	// (16, 7) is the midpoint between (12, 4) and (20, 10), where a segment joining the two parts
	// would pass.
	EXPECT_EQ(broken.bitmap.pixelWord(16, 7), 0u) << "no segment across the gap";
}

TEST(CPixelOp, BrushCurveSkipsColumnsLeftOfTheClip)
{
	// The curve starts at x = -300, so index 300 falls on column 0 and the huge values all lie to
	// the left of the bitmap.
	std::vector<double> ys(400, 8.0);
	for (int i = 0; i < 300; ++i)
		ys[static_cast<std::size_t>(i)] = 1e300; // far left of the clip: never looked at
	CCanvas far(32, 16);
	far.op.brush = zem::getCachedBrush(3.0);
	far.run(zem::strokeBrushCurve, curve(-300, ys));

	CCanvas near(32, 16);
	near.op.brush = zem::getCachedBrush(3.0);
	// Starts at index 290, which is x = -10: ten of the huge values remain, and the visible part
	// is identical.
	near.run(zem::strokeBrushCurve, curve(-300 + 290, std::vector<double>(ys.begin() + 290, ys.end())));
	EXPECT_EQ(zem_test::pixelBytes(far.bitmap), zem_test::pixelBytes(near.bitmap));
	// Guards against two blank bitmaps passing as equal.
	EXPECT_GT(far.inked(), 0);
}

TEST(CPixelOp, BrushStrokeOpacityAndColour)
{
	CCanvas canvas(24, 12);
	canvas.op.brush = zem::getCachedBrush(4.0);
	canvas.colour.buildRamp(255, 255, 255, 0.5, 0.5, 0.0);
	canvas.run(zem::strokeBrushPolyline, {{2, 6}, {20, 6}});
	// Full coverage at half the colour's opacity: weight 255 × 64.
	EXPECT_EQ(canvas.bitmap.pixelWord(10, 6), zem_test::word(127, 127, 127, 127));
	// The coverage block is made once and kept until the bitmap's size changes.
	const std::uint8_t* rows = canvas.bitmap.coverage->rows;
	canvas.run(zem::strokeBrushPolyline, {{2, 3}, {20, 3}});
	EXPECT_EQ(canvas.bitmap.coverage->rows, rows);
	// Row 6 was covered by the first stroke and is out of the second one's reach, so leftover
	// coverage would show here.
	EXPECT_EQ(canvas.bitmap.coverage->coverageAt(10, 6), 0) << "each stroke starts from empty rows";
	zem_test::makeBitmap(canvas.bitmap, 30, 12);
	canvas.run(zem::strokeBrushPolyline, {{2, 3}, {20, 3}});
	EXPECT_EQ(canvas.bitmap.coverage->width, 30);

	// Stamped straight into the pixels: the same line, without the coverage buffer.
	CCanvas direct(24, 12);
	direct.op.brush = zem::getCachedBrush(4.0);
	direct.run(zem::stampBrushDirect, {{2, 6}, {20, 6}});
	// 255 × 255 >> 8 is 254, so even full coverage stops one short of white.
	EXPECT_EQ(direct.bitmap.pixelWord(10, 6), zem_test::word(254, 254, 254, 0)) << "byte blend over 2^8, fourth byte kept";
	EXPECT_EQ(direct.bitmap.pixelWord(10, 1), 0u);
	EXPECT_EQ(direct.bitmap.coverage, nullptr);

	CCanvas none;
	none.run(zem::strokeBrushPolyline, {{2, 6}, {20, 6}});
	EXPECT_EQ(none.inked(), 0) << "no brush, no stroke";
	// Without a brush the stroke ends before the coverage block is made.
	EXPECT_EQ(none.bitmap.coverage, nullptr);
	zem::noPixelOp(none.bitmap, none.op, 0, 0, {0, 0, 1, 1});
}

} // namespace
} // namespace ZEM_UNITY_ID
