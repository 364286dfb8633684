/*
 * Draws antialiased brush lines by stamping masks along a polyline into a coverage buffer, then
 * blending one colour through that buffer. fitTo must size the buffer first; strokePolyline then
 * empties the row spans, copies the brush's mask layout into the fields and hands each finite run
 * to strokeRun. That clips the segments and passes fixed-point positions to stampBrush, which
 * merges the masks row by row. composite reads the finished spans, so a whole stroke is blended
 * once, however much its stamps overlap.
 */
#include "Other/CCoverageBuffer.h"

#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Other/CPixelOp.h"

#include <cmath>
#include <cstring>

namespace zem {

namespace {

constexpr double kFixedOne = 1 << CCoverageBuffer::kFixedBits;
// Keeps a segment's stamps at least one fixed-point unit apart, whatever the diameter.
constexpr double kMaxStamps = kFixedOne;

// One bit per side, so that the AND of two codes tells whether both ends lie beyond the same side.
// y grows downwards: kAbove means a y smaller than the box's top.
enum EOutcode : int
{
	kBelow = 1,
	kAbove = 2,
	kRight = 4,
	kLeft = 8
};

// A point exactly on the border counts as inside, which lets an end moved onto the border finish
// the clipping loop.
int outcode(const double box[4], double x, double y)
{
	int code = 0;
	if (x < box[0])
		code |= kLeft;
	else if (x > box[2])
		code |= kRight;
	if (y < box[1])
		code |= kAbove;
	else if (y > box[3])
		code |= kBelow;
	return code;
}

} // namespace

CCoverageBuffer::~CCoverageBuffer()
{
	if (rows != nullptr)
		CZemMemAllocator::free(rows);
}

void CCoverageBuffer::fitTo(int bitmapWidth, int bitmapHeight)
{
	// An unchanged size keeps the block with its old spans. A new block gets no row headers here,
	// so strokePolyline must run before composite or coverageAt reads it.
	if (rows != nullptr && bitmapWidth == width && bitmapHeight == height)
		return;
	if (rows != nullptr)
		CZemMemAllocator::free(rows);
	rows = nullptr;
	width = bitmapWidth;
	height = bitmapHeight;
	// Eight header bytes plus the margins: a 100-pixel width gives a stride of 140.
	rowStride = width + 2 * kMargin + 8;
	if (width != 0 || height != 0)
		rows = static_cast<std::uint8_t*>(CZemMemAllocator::allocate(
			static_cast<std::size_t>(rowStride) * static_cast<std::size_t>(height + 2 * kMargin)));
}

bool CCoverageBuffer::clipSegment(const double box[4], double& x0, double& y0, double& x1, double& y1)
{
	int code0 = outcode(box, x0, y0);
	int code1 = outcode(box, x1, y1);
	while (code0 != 0 || code1 != 0)
	{
		// Both ends lie beyond one side, so no part can be visible. By now the ends may already
		// have been moved. This test also keeps the divisions below from dividing by zero: past
		// it, the ends differ along the axis being cut.
		if ((code0 & code1) != 0)
			return true;
		// Each pass moves one outside end onto one border and classifies it again. In a box from 0
		// to 10, the segment (-5, 0) to (5, 10) has its first end moved to (0, 5).
		const bool first = code0 != 0;
		const int code = first ? code0 : code1;
		double x, y;
		if (code & kLeft)
		{
			x = box[0];
			y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
		}
		else if (code & kRight)
		{
			x = box[2];
			y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
		}
		else if (code & kAbove)
		{
			y = box[1];
			x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
		}
		else
		{
			y = box[3];
			x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
		}
		if (first)
		{
			x0 = x;
			y0 = y;
			code0 = outcode(box, x0, y0);
		}
		else
		{
			x1 = x;
			y1 = y;
			code1 = outcode(box, x1, y1);
		}
	}
	return false;
}

void CCoverageBuffer::strokePolyline(const CPixelPoint* points, int count, const CBrush& brush, double offsetX, double offsetY)
{
	// Borrowed from the brush, which must outlive the stamping.
	masks = brush.mask();
	maskSize = brush.maskSize;
	subpixelBits = brush.subpixelBits;
	// The masks for all horizontal subpixel positions lie side by side in a table row: size 8 with
	// 2 subpixel bits gives four masks and 32 bytes.
	maskRowLength = maskSize << subpixelBits;
	subpixelMask = (1 << subpixelBits) - 1;
	fractionShift = kFixedBits - subpixelBits;
	stampCount = 0;
	for (int row = 0; row < height + 2 * kMargin; ++row)
		setRowSpan(row, -1, 0);
	if (count < 2 || rows == nullptr || maskSize < 1)
		return;
	// Converts window coordinates to buffer coordinates and from the brush's centre to the mask's
	// top left corner.
	const double shiftX = offsetX + kMargin - brush.centerOffset;
	const double shiftY = offsetY + kMargin - brush.centerOffset;
	// Runs of finite points are drawn as polylines of their own.
	int first = 0;
	// The extra pass at i == count closes the last run. With six points and point 3 not finite,
	// the runs are 0..2 and 4..5. A run of one point draws nothing.
	for (int i = 0; i <= count; ++i)
	{
		if (i < count && pixelop::isFinitePoint(points[i]))
			continue;
		if (i - first >= 2)
			strokeRun(points + first, i - first, shiftX, shiftY, brush.diameter);
		first = i + 1;
	}
}

void CCoverageBuffer::strokeRun(const CPixelPoint* points, int count, double shiftX, double shiftY, double diameter)
{
	// Bounds for the mask's top left corner, so that a whole mask fits in the buffer. Width 100
	// and mask size 8 give a right bound just below 124.
	const double box[4] = {0.00001, 0.00001, width - maskSize + 2 * kMargin - 0.00001,
		height - maskSize + 2 * kMargin - 0.00001};
	bool lastClipped = true;
	double endX = 0.0, endY = 0.0;
	for (int i = 0; i + 1 < count; ++i)
	{
		double x0 = pixelop::clampCoordinate(points[i].x) + shiftX;
		double y0 = pixelop::clampCoordinate(points[i].y) + shiftY;
		double x1 = pixelop::clampCoordinate(points[i + 1].x) + shiftX;
		double y1 = pixelop::clampCoordinate(points[i + 1].y) + shiftY;
		lastClipped = clipSegment(box, x0, y0, x1, y1);
		if (lastClipped)
			continue;
		const double dx = x1 - x0;
		const double dy = y1 - y0;
		// A 100-pixel segment with diameter 10 gets 37 stamps. The negated test below also turns
		// NaN, from zero length over zero diameter, into one stamp.
		double n = std::floor(std::sqrt(dx * dx + dy * dy) * kStampsPerDiameter / diameter);
		if (!(n >= 1.0))
			n = 1.0;
		if (n > kMaxStamps)
			n = kMaxStamps;
		// The stamps begin at the segment's start and stop one step before its end, which the next
		// segment's first stamp covers. Each step is rounded by at most half a unit, so even the
		// maximum number of stamps drifts by no more than half a pixel.
		const double step = kFixedOne / n;
		stampBrush(static_cast<std::int64_t>(std::floor(x0 * kFixedOne)), static_cast<std::int64_t>(std::floor(y0 * kFixedOne)),
			static_cast<std::int64_t>(roundHalfAway(dx * step)), static_cast<std::int64_t>(roundHalfAway(dy * step)),
			static_cast<int>(n));
		endX = x1;
		endY = y1;
	}
	// The last segment has no successor to cover its end, so one extra stamp closes the line.
	if (!lastClipped)
		stampBrush(static_cast<std::int64_t>(std::floor(endX * kFixedOne)), static_cast<std::int64_t>(std::floor(endY * kFixedOne)),
			0, 0, 1);
}

void CCoverageBuffer::stampBrush(std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY, int count)
{
	const int lastColumn = width + 2 * kMargin - maskSize;
	const int lastRow = height + 2 * kMargin - maskSize;
	stampCount += count;
	for (int i = 0; i < count; ++i, x += stepX, y += stepY)
	{
		int cx = static_cast<int>(x >> kFixedBits);
		int cy = static_cast<int>(y >> kFixedBits);
		// The rounded steps may carry the last stamps a hair past the clipped end.
		cx = cx < 0 ? 0 : (cx > lastColumn ? lastColumn : cx);
		cy = cy < 0 ? 0 : (cy > lastRow ? lastRow : cy);
		// The top fraction bits choose the subpixel mask: with 2 bits, x = 5.75 gives column 5 and
		// px = 3.
		const int px = static_cast<int>(x >> fractionShift) & subpixelMask;
		const int py = static_cast<int>(y >> fractionShift) & subpixelMask;
		// px moves across by one mask, py down by maskSize table rows. For size 8 and 2 bits, px =
		// 3 and py = 1 give offset 24 + 256 = 280.
		const std::uint8_t* mask = masks + maskSize * px + static_cast<std::int64_t>(maskRowLength) * maskSize * py;
		for (int j = 0; j < maskSize; ++j)
			mergeMaskRow(cy + j, cx, mask + j * maskRowLength);
	}
}

// Keeps the larger of old and new coverage instead of adding them, so closely spaced stamps do not
// thicken the soft edges.
void CCoverageBuffer::mergeMaskRow(int row, int cx, const std::uint8_t* mask)
{
	std::uint8_t* bytes = rowBytes(row);
	const int size = maskSize;
	const int spanStart = rowStart(row);
	const int spanEnd = rowEnd(row);
	// The bytes of an empty row may be left from an earlier stroke, so the mask overwrites them
	// without a comparison.
	if (spanStart < 0)
	{
		std::memcpy(bytes + cx, mask, static_cast<std::size_t>(size));
		setRowSpan(row, cx, cx + size);
		return;
	}
	// The span must stay one continuous valid range, so a gap between it and the mask is zeroed.
	// Span [20, 28) with an 8-byte mask at 40 clears 28..39 and becomes [20, 48).
	if (cx + size < spanStart)
		std::memset(bytes + cx + size, 0, static_cast<std::size_t>(spanStart - cx - size));
	if (cx > spanEnd)
		std::memset(bytes + spanEnd, 0, static_cast<std::size_t>(cx - spanEnd));
	for (int k = 0; k < size; ++k)
	{
		const int c = cx + k;
		if (c < spanStart || c >= spanEnd)
			bytes[c] = mask[k];
		else if (mask[k] > bytes[c])
			bytes[c] = mask[k];
	}
	setRowSpan(row, cx < spanStart ? cx : spanStart, cx + size > spanEnd ? cx + size : spanEnd);
}

// The row is not checked: y must lie between -16 and height + 15.
int CCoverageBuffer::coverageAt(int x, int y) const
{
	const int row = y + kMargin;
	const int c = x + kMargin;
	if (rowStart(row) < 0 || c < rowStart(row) || c >= rowEnd(row))
		return 0;
	return rowBytes(y + kMargin)[c];
}

void CCoverageBuffer::composite(CLinearBitmap& bitmap, const CIntRect& clip, const CColor& colour, unsigned rampIndex,
	double opacity) const
{
	// Opacity becomes 0..128, so coverage times opacity is at most 255 * 128 = 32640 and fits Q15.
	// Half opacity gives 64, and coverage 200 then blends with 12800.
	double scaled = roundHalfAway(opacity * 128.0 * colour.opacity);
	const int a = !(scaled > 0.0) ? 0 : (scaled > 128.0 ? 128 : static_cast<int>(scaled));
	// An index above 255 or a colour without a ramp draws opaque white.
	const std::uint32_t word = rampIndex <= 255 && colour.ramp != nullptr ? colour.entry(static_cast<int>(rampIndex)) | 0xFF000000u : 0xFFFFFFFFu;
	for (int y = clip.y; y < clip.bottom(); ++y)
	{
		const int row = y + kMargin;
		const int start = rowStart(row);
		if (start < 0)
			continue;
		const std::uint8_t* bytes = rowBytes(row);
		// Intersects the span with the clip in bitmap coordinates. The clip itself must lie inside
		// the bitmap, as it is not checked against it here.
		const int from = start - kMargin > clip.x ? start - kMargin : clip.x;
		const int to = rowEnd(row) - kMargin < clip.right() ? rowEnd(row) - kMargin : clip.right();
		std::uint8_t* p = bitmap.pixelAt(0, y);
		for (int x = from; x < to; ++x)
		{
			const int v = bytes[x + kMargin];
			if (v < 3)
				continue;
			pixel::blendQ15(p + 4 * x, word, a == 128 ? v * 128 : v * a);
		}
	}
}

} // namespace zem
