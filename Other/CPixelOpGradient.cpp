// Gradient fills under a curve or between two curves.
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Other/CPixelOp.h"
#include "Other/CPixelOpColumns.h"

#include <cmath>

namespace zem {

namespace {

// round-half-away(v) clamped to low..high; NaN gives low.
int clampRounded(double v, int low, int high)
{
	// The negated test also catches NaN, and the cast runs only on a value already inside the
	// range.
	const double r = roundHalfAway(v);
	if (!(r > low))
		return low;
	return r > high ? high : static_cast<int>(r);
}

// The vertical profile: A at the reference rectangle's top and bottom, B at the split.
struct CGradientProfile
{
	CGradientProfile(const CPixelOp& op, int offsetY, const CIntRect& clip)
	{
		const double h = op.gradientHeight;
		const double s = op.gradientSplit;
		peak = op.gradientPeak;
		// Without a usable height, or with the split at an end, the slope is 0, which avoids
		// dividing by zero. Height 100, split 0.25, peak 1 and edge 0 give 1 / 25 = 0.04 per row
		// above the split and -1 / 75 below it.
		const bool usable = h > 0.0 && std::isfinite(h);
		slopeAbove = usable && s > 0.0 ? (op.gradientPeak - op.gradientEdge) / (h * s) : 0.0;
		slopeBelow = usable && s < 1.0 ? (op.gradientEdge - op.gradientPeak) / ((1.0 - s) * h) : 0.0;
		const double split = roundHalfAway(offsetY - clip.y + op.gradientTop + h * s);
		splitRow = std::isfinite(split) ? static_cast<std::int64_t>(pixelop::clampCoordinate(split)) : 0;
	}
	// Value at clip row t.
	double at(std::int64_t t) const
	{
		return peak + (t < splitRow ? slopeAbove : slopeBelow) * static_cast<double>(t - splitRow);
	}

	double peak;
	double slopeAbove;
	double slopeBelow;
	std::int64_t splitRow;
};

// Entry t belongs to clip row t, and its meaning depends on the mode: a Q15 weight with the
// opacity already applied, or a colour word whose opacity is applied later through k.
void fillRowTable(CLinearBitmap& bitmap, const CPixelOp& op, const CGradientProfile& profile, int rows, std::uint32_t word)
{
	if (bitmap.rowTable.size() < rows)
		bitmap.rowTable.resize(grownCapacity(bitmap.rowTable.size(), rows));
	std::int32_t* table = bitmap.rowTable.data();
	for (int t = 0; t < rows; ++t)
	{
		const double v = profile.at(t);
		if (op.gradientIsAlpha)
		{
			// The cap is 32767 because blendQ15 takes a signed 16-bit weight; 32768 would wrap to
			// -32768.
			table[t] = clampRounded(v * op.opacity * 32768.0, 0, 32767);
			continue;
		}
		std::uint32_t entry = 0xFF000000u;
		for (int shift = 0; shift < 24; shift += 8)
			entry |= static_cast<std::uint32_t>(clampRounded(v * ((word >> shift) & 0xFF), 0, 255)) << shift;
		table[t] = static_cast<std::int32_t>(entry);
	}
}

struct CFillContext
{
	CLinearBitmap& bitmap;
	const CIntRect& clip;
	const std::int32_t* table;
	std::uint32_t word;
	int k;
	bool isAlpha;

	// Rows [from, to) of column x, cut to the clip.
	template <typename Each>
	void rows(int x, std::int64_t from, std::int64_t to, Each each) const
	{
		from = from > clip.y ? from : clip.y;
		to = to < clip.bottom() ? to : clip.bottom();
		for (std::int64_t y = from; y < to; ++y)
			each(bitmap.pixelAt(x, static_cast<int>(y)), static_cast<int>(y));
	}

	// The table's alpha (alpha gradient) or colour (colour gradient) for rows [from, to).
	void tableRows(int x, std::int64_t from, std::int64_t to) const
	{
		rows(x, from, to, [&](std::uint8_t* p, int y) {
			const std::int32_t entry = table[y - clip.y];
			if (isAlpha)
				pixel::blendQ15(p, word, entry);
			else if (k >= pixel::kStoreThreshold)
				pixel::store(p, static_cast<std::uint32_t>(entry));
			else
				pixel::blendQ15(p, static_cast<std::uint32_t>(entry), k);
		});
	}
};

} // namespace

void fillCurveGradient(CLinearBitmap& bitmap, const CPixelOp& op, int offsetX, int offsetY, const CIntRect& clip)
{
	// The margin of 1 takes in the column left of the clip, whose walk hands part of its step to
	// the first visible column.
	const CCurveRange range = visibleCurveRange(op.points, op.count, 1, offsetX, clip);
	const bool between = op.fillBetween && op.secondPoints != nullptr;
	if (range.count < 2 || clip.isEmpty())
		return;
	const std::uint32_t word = op.colourWord();
	const CGradientProfile profile(op, offsetY, clip);
	fillRowTable(bitmap, op, profile, clip.height, word);
	// The table pointer is taken after fillRowTable, which may resize the storage.
	const CFillContext fill{bitmap, clip, bitmap.rowTable.data(), word, clampRounded(op.opacity * 32768.0, 0, 32767),
		op.gradientIsAlpha};

	const CPixelPoint* points = op.points + range.first;
	const std::int64_t firstColumn = static_cast<std::int64_t>(std::floor(pixelop::clampCoordinate(points[0].x))) + offsetX;
	const std::int64_t splitLimit = profile.splitRow < 0 ? 0 : (profile.splitRow > clip.height ? clip.height : profile.splitRow);
	const std::int64_t split = clip.y + splitLimit;
	CCurveWalker curve(points, range.count, offsetY);
	// The range found for the first curve also cuts the second, so secondPoints must cover the
	// same indices as points.
	CCurveWalker second(between ? op.secondPoints + range.first : points, range.count, offsetY);
	for (int i = 0; i < range.count; ++i)
	{
		const std::int64_t column = firstColumn + i;
		if (column >= clip.right())
			break;
		std::int64_t row = 0, secondRow = 0;
		// Both walkers advance before a column can be skipped, since a run depends on the rows
		// inherited from the call before.
		const CRowRun run = curve.next(i, &row);
		const CRowRun otherRun = between ? second.next(i, &secondRow) : CRowRun{};
		if (column < clip.x || run.isEmpty() || (between && otherRun.isEmpty()))
			continue;
		const int x = static_cast<int>(column);
		if (!between)
		{
			// The curve's own rows stay out of the fill. A colour gradient runs down to the clip's
			// bottom, an alpha gradient between the curve and the split: with split 50, run [20,
			// 23) fills rows 23 to 49 and run [70, 72) fills rows 50 to 69.
			if (!fill.isAlpha)
				fill.tableRows(x, run.end, clip.bottom());
			else if (row < split)
				fill.tableRows(x, run.end, split);
			else
				fill.tableRows(x, split, run.top);
			continue;
		}
		const bool firstIsUpper = row <= secondRow;
		const std::int64_t upperTop = firstIsUpper ? run.top : otherRun.top;
		const std::int64_t lowerEnd = firstIsUpper ? otherRun.end : run.end;
		if (!fill.isAlpha)
		{
			fill.tableRows(x, upperTop + 1, lowerEnd);
			continue;
		}
		// B lies next to the first curve, A next to the second.
		const double upperValue = firstIsUpper ? op.gradientPeak : op.gradientEdge;
		const double lowerValue = firstIsUpper ? op.gradientEdge : op.gradientPeak;
		// span counts the steps between the filled rows: upperTop 10 and lowerEnd 21 fill rows 11
		// to 20, ten rows and 9 steps, so row 20 gets lowerValue.
		const std::int64_t span = lowerEnd - upperTop - 2;
		const double perRow = (lowerValue - upperValue) / static_cast<double>(span < 2 ? 1 : span);
		const std::int64_t from = upperTop + 1 > clip.y ? upperTop + 1 : clip.y;
		const std::int64_t to = lowerEnd < clip.bottom() ? lowerEnd : clip.bottom();
		if (to <= from)
			continue;
		// Measured from the unclipped top, so moving the clip does not shift the gradient.
		auto weightAt = [&](std::int64_t y) {
			return clampRounded((upperValue + perRow * static_cast<double>(y - (upperTop + 1))) * fill.k, 0, 32767);
		};
		const int startWeight = weightAt(from);
		const int endWeight = weightAt(to);
		const std::int64_t count = to - from;
		// Truncating division keeps the weights used between startWeight and endWeight: from 32767
		// to 0 over 10 rows the step is -3640 and the last row gets 7.
		const int step = static_cast<int>((endWeight - startWeight) / (count > 1 ? count - 1 : 1));
		int weight = startWeight;
		// from and to are already cut to the clip, so rows() skips nothing and the weight stays in
		// step with the row.
		fill.rows(x, from, to, [&](std::uint8_t* p, int) {
			pixel::blendQ15(p, word, weight);
			weight += step;
		});
	}
}

} // namespace zem
