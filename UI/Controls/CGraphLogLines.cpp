/*
 * Draws the grid of one-pixel lines by turning positions into draw regions in two lazy stages.
 * Events only set dirty flags; prepareDraw then runs computeLines, which collects positions per
 * axis, and buildRegions, which converts them to view-relative pixel regions. draw only fills the
 * regions listed in activeRegions with the colour fetched by the last prepareDraw, so it does no
 * layout work of its own.
 */
#include "UI/Controls/CGraphLogLines.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CColorSlotTable.h"
#include "UI/CViewArea.h"

#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CGraphLogLines");

namespace zem {

namespace {

// Relative tolerance that tells a position from the range's ends, and a usable gain step from zero
// or NaN.
constexpr double kGridEpsilon = 2.2204461e-16;
// A line this close to the first or last pixel is a border line.
constexpr double kBorderReach = 1.1;

} // namespace

CErrorChain* CGraphLogLines::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	gainStep = getAttrDouble("gain-step");
	isHideBorderlines = getAttrBool("is-hide-borderlines");
	regionsDirty = true;
	linesDirty = true;
	if (colorSlots != nullptr)
		colorSlots->setSlotName(0, getAttrString("line-color"));
	return nullptr;
}

CErrorChain* CGraphLogLines::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// All four sources lead to the same handler, since a change in one of them recomputes both
	// axes. None is marked required here; computeLines tests each before use.
	const CString linesUpdate("lines-update");
	minMaxFreq.bind(this, CString(), CString(), nullptr, CString("min-max-freq"));
	minMaxFreq.listenEvent(CString("min-max-update"), linesUpdate);
	minMaxGain.bind(this, CString(), CString(), nullptr, CString("min-max-gain"));
	minMaxGain.listenEvent(CString("min-max-update"), linesUpdate);
	rulerFreq.bind(this, CString(), CString(), nullptr, CString("ruler-freq"));
	rulerFreq.listenEvent(CString("hairlines-update"), linesUpdate);
	rulerGain.bind(this, CString(), CString(), nullptr, CString("ruler-gain"));
	rulerGain.listenEvent(CString("hairlines-update"), linesUpdate);
	return nullptr;
}

CErrorChain* CGraphLogLines::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	regionsDirty = true;
	return nullptr;
}

CErrorChain* CGraphLogLines::onLinesUpdate()
{
	// Only marks, so several events before the next prepareDraw cost one computation.
	linesDirty = true;
	invalidate();
	return nullptr;
}

bool CGraphLogLines::prepareDraw()
{
	// Positions must come before regions: computeLines sets regionsDirty, so the block below picks
	// up the new positions in the same frame. In the reverse order they would wait for a later
	// prepareDraw.
	if (linesDirty)
	{
		linesDirty = false;
		computeLines();
	}
	if (regionsDirty)
	{
		regionsDirty = false;
		buildRegions();
	}
	// Fetched anew on each call, and left null without a slot table, in which case draw returns at
	// once.
	lineColor = nullptr;
	if (colorSlots != nullptr)
	{
		colorSlots->update();
		lineColor = colorSlots->getSlotColor(0);
	}
	return !activeRegions.isEmpty();
}

void CGraphLogLines::draw(CSector& sector)
{
	if (lineColor == nullptr)
		return;
	for (std::int32_t region : activeRegions)
		fillRegion(sector, region, *lineColor, 255);
}

void CGraphLogLines::computeLines()
{
	++linesComputed;
	freqLines.clear();
	gainLines.clear();
	// A bound ruler takes precedence over the range of the same axis. With neither, the axis stays
	// empty.
	if (CRuler* ruler = rulerFreq.get())
		ruler->getGridPositions(freqLines);
	else if (CMinMax* range = minMaxFreq.get())
		computeFreqLines(*range);
	if (CRuler* ruler = rulerGain.get())
		ruler->getGridPositions(gainLines);
	else if (CMinMax* range = minMaxGain.get())
		computeGainLines(*range);
	regionsDirty = true;
}

// The borders, then 1..9 of every decade from 1 Hz to 90 kHz; what falls outside the view is
// clipped when the regions are built.
void CGraphLogLines::computeFreqLines(CMinMax& range)
{
	if (viewArea() == nullptr)
		return;
	const CAreaRect& total = viewArea()->totalRect();
	const double x0 = total.x;
	// The last pixel is width - 1 from the first: at width 1000 a normalized position of 0.25
	// lands 249.75 pixels right of x0.
	const double last = total.width - 1.0;
	freqLines.add(x0);
	freqLines.add(x0 + last);
	for (double decade = 1.0; decade <= 10000.0; decade *= 10.0)
		for (int digit = 1; digit <= 9; ++digit)
		{
			const double g = range.normalizedPosition(decade * digit);
			// Skips positions at 0 or 1, where the two border lines already stand; a NaN position
			// fails the test too.
			const bool isNonzero = std::fabs(g) > std::fabs(g) * kGridEpsilon;
			if (isNonzero && std::fabs(g - 1.0) > std::fabs(g) * kGridEpsilon + kGridEpsilon)
				freqLines.add(x0 + g * last);
		}
}

// Lines that divide the height evenly, one per step of the range. A range narrower than half a
// step rounds to no step: no line then (dividing by the zero count has no meaning).
void CGraphLogLines::computeGainLines(CMinMax& range)
{
	if (viewArea() == nullptr || !(std::fabs(gainStep) > std::fabs(gainStep) * kGridEpsilon))
		return;
	// Rounding makes the spacing only approximately gainStep: a range of 25 with step 10 gives
	// 2.5, hence 3 steps and 4 lines about 8.33 apart.
	const double steps = roundHalfAway((range.maxValue - range.minValue) / gainStep);
	// Also rejects a negative step or an inverted range, and the upper bound keeps the cast and
	// the number of lines within limits.
	if (!(steps >= 1.0) || steps > 65536.0)
		return;
	const auto n = static_cast<std::int32_t>(steps);
	const CAreaRect& total = viewArea()->totalRect();
	for (std::int32_t j = 0; j <= n; ++j)
		gainLines.add(total.y + j * (total.height - 1.0) / n);
}

void CGraphLogLines::buildRegions()
{
	const std::int32_t needed = freqLines.count() + gainLines.count();
	// The pool only grows. Surplus regions keep their old geometry but are not in activeRegions,
	// so they are not drawn.
	while (regionPool.count() < needed)
		regionPool.add(addDrawRegion());
	activeRegions.clear();
	for (std::int32_t j = 0; j < freqLines.count(); ++j)
		if (placeLine(regionPool[j], freqLines[j], true))
			activeRegions.add(regionPool[j]);
	for (std::int32_t k = 0; k < gainLines.count(); ++k)
	{
		const std::int32_t region = regionPool[freqLines.count() + k];
		if (placeLine(region, gainLines[k], false))
			activeRegions.add(region);
	}
}

bool CGraphLogLines::placeLine(std::int32_t region, double position, bool isVertical)
{
	if (viewArea() == nullptr || !std::isfinite(position))
		return false;
	const CAreaRect& total = viewArea()->totalRect();
	const double origin = isVertical ? total.x : total.y;
	const double extent = isVertical ? total.width : total.height;
	// Positions include the view's origin while regions are relative to it. Both are converted to
	// whole pixels before subtracting, so the line starts on a pixel boundary. The x field serves
	// rows as well, as a plain number converter.
	const double p = CView::integerRect(position, 0.0, 0.0, 0.0).x - static_cast<double>(CView::integerRect(origin, 0.0, 0.0, 0.0).x);
	// With an extent of 500 this hides lines at offsets 0 and 1 and at 498 and 499.
	if (isHideBorderlines && (std::fabs(p) < kBorderReach || std::fabs(p - (extent - 1.0)) < kBorderReach))
		return false;
	if (isVertical)
		setDrawRegion(region, p, 0.0, 1.0, total.height);
	else
		setDrawRegion(region, 0.0, p, total.width, 1.0);
	return true;
}

} // namespace zem
