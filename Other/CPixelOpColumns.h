#pragma once

// The column walk shared by the curve operations: which points are visible, and the run of
// rows each column draws.
#include "Other/CIntRect.h"
#include "Other/CPixelOp.h"

#include <cmath>
#include <cstdint>

namespace zem {

struct CCurveRange
{
	int first = 0;  // index of the first point kept
	int count = 0;  // points kept; below 2 nothing is drawn
};

// The points of a curve (point k in column floor(x0) + k) that fall in the columns from
// margin left of the clip to margin right of it.
inline CCurveRange visibleCurveRange(const CPixelPoint* points, int count, int margin, int offsetX, const CIntRect& clip)
{
	CCurveRange range;
	if (count < 2 || !std::isfinite(points[0].x))
		return range;
	const std::int64_t x0 = static_cast<std::int64_t>(std::floor(pixelop::clampCoordinate(points[0].x)));
	const std::int64_t start = static_cast<std::int64_t>(clip.x) - margin - offsetX;
	const std::int64_t end = static_cast<std::int64_t>(clip.right()) + margin - offsetX;
	if (x0 >= end)
		return range;
	const std::int64_t skip = start > x0 ? start - x0 : 0;
	if (skip >= count)
		return range;
	std::int64_t kept = count - skip;
	const std::int64_t columns = end - (x0 + skip);
	if (kept > columns)
		kept = columns;
	range.first = static_cast<int>(skip);
	range.count = static_cast<int>(kept);
	return range;
}

// Rows [top, end) of one column; empty when end <= top.
struct CRowRun
{
	std::int64_t top = 0;
	std::int64_t end = 0;
	bool isEmpty() const { return end <= top; }
};

// Walks a curve's columns. Each step between neighbouring rows is split between the two
// columns (d = |step| + 1, the first column h = d >> 1 rows, the second r = d - h), so the
// curve stays connected. A point with a non-finite y leaves its column empty.
class CCurveWalker
{
public:
	CCurveWalker(const CPixelPoint* points, int count, int offsetY) : m_points(points), m_count(count), m_offsetY(offsetY)
	{
		m_haveInherited = false;
	}

	// The row of point i (truncating conversion of y + 0.5), and whether it is finite.
	bool row(int i, std::int64_t& value) const
	{
		const double y = m_points[i].y;
		if (!std::isfinite(y))
			return false;
		value = static_cast<std::int64_t>(pixelop::clampCoordinate(y) + 0.5) + m_offsetY;
		return true;
	}

	// The run of column i (called for i = 0, 1, ... in order); point row in *pointRow.
	CRowRun next(int i, std::int64_t* pointRow)
	{
		CRowRun run;
		std::int64_t y = 0;
		const bool finite = row(i, y);
		const CRowRun inherited = m_inherited;
		const bool hadInherited = m_haveInherited;
		m_haveInherited = false;
		if (!finite)
			return run;
		*pointRow = y;
		std::int64_t next = y;
		if (i + 1 < m_count && !row(i + 1, next))
			next = y;
		const bool nextFinite = i + 1 < m_count && std::isfinite(m_points[i + 1].y);
		const std::int64_t d = (next > y ? next - y : y - next) + 1;
		const std::int64_t h = d >> 1;
		const std::int64_t r = d - h;
		CRowRun own;
		if (next > y)
		{
			own = {y, y + h};
			m_inherited = {y + h, y + h + r};
		}
		else if (next < y)
		{
			own = {y - h + 1, y + 1};
			m_inherited = {y - h + 1 - r, y - h + 1};
		}
		else
		{
			own = {y, y + 1};
			m_inherited = {y, y + 1};
		}
		m_haveInherited = nextFinite;
		const CRowRun from = hadInherited ? inherited : CRowRun{y, y + 1};
		run.top = from.top < own.top ? from.top : own.top;
		run.end = from.end > own.end ? from.end : own.end;
		return run;
	}

private:
	const CPixelPoint* m_points;
	int m_count;
	int m_offsetY;
	CRowRun m_inherited;
	bool m_haveInherited;
};

} // namespace zem
