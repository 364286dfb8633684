#pragma once

#include "Core/CZemMemAllocator.h"
#include "Other/CIntRect.h"

#include <cstdint>
#include <cstring>

namespace zem {

class CBrush;
class CColor;
class CLinearBitmap;
struct CPixelPoint;

// The 8-bit coverage accumulator of the brush strokes on one bitmap. Height + 32 rows of
// rowStride bytes: each row is two int32 (start, end; start -1 = empty) and width + 32
// coverage bytes, valid in [start, end). Buffer column c and row r are bitmap column c - 16 and
// row r - 16: a 16-pixel margin on every side takes masks that overlap the bitmap's edges.
// Used by the thread drawing its bitmap.
class CCoverageBuffer : public CZemMemAllocator
{
public:
	static constexpr int kMargin = 16;
	// Fixed-point bits of the stamp positions.
	static constexpr int kFixedBits = 20;
	// Masks per diameter of line length.
	static constexpr double kStampsPerDiameter = 3.7;

	CCoverageBuffer() = default;
	~CCoverageBuffer() override;
	CCoverageBuffer(const CCoverageBuffer&) = delete;
	CCoverageBuffer& operator=(const CCoverageBuffer&) = delete;

	// The block for a bitmap of this size; reallocated only when the size changes.
	void fitTo(int bitmapWidth, int bitmapHeight);
	// Clears the rows and stamps the polyline (window coordinates plus the offsets). A point
	// with a non-finite coordinate ends the line there; drawing resumes after it.
	void strokePolyline(const CPixelPoint* points, int count, const CBrush& brush, double offsetX, double offsetY);
	// Cohen-Sutherland; true when nothing is left. box: x0, y0, x1, y1.
	static bool clipSegment(const double box[4], double& x0, double& y0, double& x1, double& y1);
	// count masks from the 20-bit fixed-point position (x, y), moving by (stepX, stepY); 64-bit
	// positions so that bitmaps wider than 2,016 pixels cannot overflow them.
	void stampBrush(std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY, int count);
	// Blends the colour into the bitmap through the coverage inside clip.
	void composite(CLinearBitmap& bitmap, const CIntRect& clip, const CColor& colour, unsigned rampIndex,
		double opacity) const;

	// A row's span [start, end) of valid coverage bytes; start -1 when the row is empty. The
	// headers sit at any byte offset (the stride may be odd), so they are copied, not cast.
	std::int32_t rowStart(int row) const { return headerField(row, 0); }
	std::int32_t rowEnd(int row) const { return headerField(row, 4); }
	void setRowSpan(int row, std::int32_t start, std::int32_t end)
	{
		std::uint8_t* header = rows + static_cast<std::int64_t>(row) * rowStride;
		std::memcpy(header, &start, 4);
		std::memcpy(header + 4, &end, 4);
	}
	std::uint8_t* rowBytes(int row) const { return rows + static_cast<std::int64_t>(row) * rowStride + 8; }
	// Coverage at bitmap pixel (x, y); 0 outside the row's span.
	int coverageAt(int x, int y) const;

	const std::uint8_t* masks = nullptr;
	std::int32_t maskRowLength = 0;
	std::int32_t maskSize = 0;
	std::int32_t subpixelBits = 0;
	std::int32_t subpixelMask = 0;
	std::int32_t fractionShift = kFixedBits;
	std::int32_t width = 0;
	std::int32_t height = 0;
	std::uint8_t* rows = nullptr;
	std::int32_t rowStride = 0;
	// Masks stamped since the last clear; for tests and benchmarks.
	std::int64_t stampCount = 0;

private:
	std::int32_t headerField(int row, int at) const
	{
		std::int32_t value;
		std::memcpy(&value, rows + static_cast<std::int64_t>(row) * rowStride + at, 4);
		return value;
	}
	void strokeRun(const CPixelPoint* points, int count, double shiftX, double shiftY, double diameter);
	void mergeMaskRow(int row, int cx, const std::uint8_t* mask);
};

} // namespace zem
