/*
 * Strokes polylines into a coverage buffer and checks the resulting bytes, then composites such
 * bytes onto a bitmap. The helpers run fitTo, strokePolyline and coverageAt in that order on a
 * fresh buffer, so two strokes can be compared as plain vectors. Segment clipping is tested alone,
 * and the composite test writes its coverage by hand so that the blend can be worked out exactly.
 */
#include "Other/CCoverageBuffer.h"

#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CPixelOp.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CCoverageBuffer;
using zem::CPixelPoint;

namespace {

// Values come out row by row, so index i is column i % width and row i / width. The crossing test
// relies on this to print the failing pixel.
std::vector<int> coverageOf(const CCoverageBuffer& buffer)
{
	std::vector<int> values;
	for (int y = 0; y < buffer.height; ++y)
		for (int x = 0; x < buffer.width; ++x)
			values.push_back(buffer.coverageAt(x, y));
	return values;
}

std::vector<int> stroke(const std::vector<CPixelPoint>& points, double diameter, int size = 32)
{
	CCoverageBuffer buffer;
	buffer.fitTo(size, size);
	buffer.strokePolyline(points.data(), static_cast<int>(points.size()), *zem::getCachedBrush(diameter), 0, 0);
	return coverageOf(buffer);
}

} // namespace

TEST(CCoverageBuffer, ClipSegmentToTheBox)
{
	const double box[4] = {0, 0, 10, 10};
	struct Case
	{
		double x0, y0, x1, y1;
		bool nothing;
		double cx0, cy0, cx1, cy1;
	};
	// The corner case runs along x + y = -1: its x and y ranges both overlap the box, yet it never
	// enters. The last case follows y = x + 10 and touches the box at (0, 10) alone, which still
	// counts as a segment, with both ends equal.
	const Case cases[] = {
		{2, 2, 8, 8, false, 2, 2, 8, 8},
		{-5, 5, 15, 5, false, 0, 5, 10, 5},
		{5, -10, 5, 20, false, 5, 0, 5, 10},
		{-5, -5, -1, 20, true, 0, 0, 0, 0},
		{-5, 4, 4, -5, true, 0, 0, 0, 0}, // passes the corner outside
		{-10, 0, 10, 20, false, 0, 10, 0, 10},
	};
	for (const Case& c : cases)
	{
		// clipSegment moves the end points in place, so it gets copies. It returns true when
		// nothing is left, and the ends are then not compared.
		double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
		const bool nothing = CCoverageBuffer::clipSegment(box, x0, y0, x1, y1);
		EXPECT_EQ(nothing, c.nothing) << c.x0 << "," << c.y0;
		if (!nothing)
		{
			EXPECT_DOUBLE_EQ(x0, c.cx0);
			EXPECT_DOUBLE_EQ(y0, c.cy0);
			EXPECT_DOUBLE_EQ(x1, c.cx1);
			EXPECT_DOUBLE_EQ(y1, c.cy1);
		}
	}
}

TEST(CCoverageBuffer, StampsAlongTheLine)
{
	CCoverageBuffer buffer;
	buffer.fitTo(40, 20);
	const CPixelPoint line[] = {{5, 5}, {15, 5}};
	buffer.strokePolyline(line, 2, *zem::getCachedBrush(2.0), 0, 0);
	EXPECT_EQ(buffer.stampCount, 18 + 1);
	EXPECT_GT(buffer.coverageAt(10, 5), 200);
	EXPECT_EQ(buffer.coverageAt(10, 9), 0);

	// Outside the bitmap (beyond the margin): nothing stamped, rows all empty.
	const CPixelPoint outside[] = {{-50, -50}, {-30, 10}, {-40, 60}};
	// The buffer is reused without another fitTo, so this also shows that a new stroke drops the
	// stamps and row spans of the one before.
	buffer.strokePolyline(outside, 3, *zem::getCachedBrush(2.0), 0, 0);
	EXPECT_EQ(buffer.stampCount, 0);
	// Rows are counted with the margin included, hence 32 more than the bitmap's 20.
	for (int row = 0; row < 20 + 32; ++row)
		ASSERT_EQ(buffer.rowStart(row), -1);
}

TEST(CCoverageBuffer, CrossingStrokesTakeTheLargerCoverage)
{
	const double nan = std::nan("");
	const auto across = stroke({{2, 16.3}, {30, 16.3}}, 5.0);
	const auto down = stroke({{16.6, 2}, {16.6, 30}}, 5.0);
	// The NaN point breaks the polyline in two. Without it a joining line from (30, 16.3) to
	// (16.6, 2) would be stamped as well and the comparison would fail.
	const auto both = stroke({{2, 16.3}, {30, 16.3}, {nan, 0}, {16.6, 2}, {16.6, 30}}, 5.0);
	for (std::size_t i = 0; i < both.size(); ++i)
		ASSERT_EQ(both[i], std::max(across[i], down[i])) << i % 32 << "," << i / 32;
	// A line walked back over itself stays as it was.
	EXPECT_EQ(stroke({{2, 16.3}, {30, 16.3}, {2, 16.3}}, 5.0), stroke({{2, 16.3}, {30, 16.3}, {2, 16.3}, {30, 16.3}, {2, 16.3}}, 5.0));
}

TEST(CCoverageBuffer, FaintCoverageChangesNothing)
{
	zem::CLinearBitmap bitmap;
	zem_test::makeBitmap(bitmap, 6, 2);
	CCoverageBuffer buffer;
	buffer.fitTo(6, 2);
	const CPixelPoint none[] = {{0, 0}};
	buffer.strokePolyline(none, 1, *zem::getCachedBrush(1.0), 0, 0);
	// Buffer rows and columns are shifted by kMargin, so this is bitmap row 1, columns 0 to 3. The
	// span has to be set as well as the bytes.
	buffer.setRowSpan(1 + CCoverageBuffer::kMargin, CCoverageBuffer::kMargin, CCoverageBuffer::kMargin + 4);
	const std::uint8_t values[] = {1, 2, 3, 255};
	for (int i = 0; i < 4; ++i)
		buffer.rowBytes(1 + CCoverageBuffer::kMargin)[CCoverageBuffer::kMargin + i] = values[i];
	zem::CColor white;
	white.buildLinearRamp(255, 255, 255);
	buffer.composite(bitmap, {0, 0, 6, 2}, white, 255, 1.0);
	// Coverage 2 would round to 2 by the formula below, (255 × 256 + 16384) >> 15, so the zeros
	// come from a cutoff and not from rounding.
	EXPECT_EQ(bitmap.pixelWord(0, 1), 0u);
	EXPECT_EQ(bitmap.pixelWord(1, 1), 0u);
	EXPECT_EQ(bitmap.pixelWord(2, 1), zem_test::word(3, 3, 3, 3)); // (255 × 384 + 16384) >> 15
	EXPECT_EQ(bitmap.pixelWord(3, 1), zem_test::word(254, 254, 254, 254));
	EXPECT_EQ(bitmap.pixelWord(4, 1), 0u);

	// Half opacity halves the weight: a = 64, (255 × 16320 + 16384) >> 15 = 127.
	zem::CLinearBitmap half;
	// A fresh bitmap is needed, as the first one already holds blended pixels.
	zem_test::makeBitmap(half, 6, 2);
	buffer.composite(half, {0, 0, 6, 2}, white, 255, 0.5);
	EXPECT_EQ(half.pixelWord(3, 1), zem_test::word(127, 127, 127, 127));
}

} // namespace
} // namespace ZEM_UNITY_ID
