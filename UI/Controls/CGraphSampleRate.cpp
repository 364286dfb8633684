/*
 * Marks half the processing rate and half the host rate as vertical lines on a frequency axis.
 * Range, rate and layout changes only set isDirty, and the next prepareDraw reads both rates and
 * has placeMarker move the two regions. init must have allocated those regions first, because
 * prepareDraw addresses them by index.
 */
#include "UI/Controls/CGraphSampleRate.h"

#include "Core/CErrorChain.h"
#include "UI/CColorSlotTable.h"
#include "UI/CViewArea.h"

#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CGraphSampleRate");

namespace zem {

CErrorChain* CGraphSampleRate::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isDirty = true;
	sampleRateMonitor.bind(this, CString(), CString(), nullptr, CString("sample-rate-monitor"));
	sampleRateMonitor.setRequired(true);
	sampleRateMonitor.listenEvent(CString("update"), CString("sample-rate-update"));
	if (colorSlots != nullptr)
		colorSlots->setSlotName(0, getAttrString("sample-rate-color"));
	// Starting from an empty list keeps index 0 for the processing rate and index 1 for the host
	// rate if init runs again.
	regions.clear();
	regions.add(addDrawRegion());
	regions.add(addDrawRegion());
	return nullptr;
}

CErrorChain* CGraphSampleRate::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	minMaxFreq.bind(this, CString(), CString(), nullptr, CString("min-max-freq"));
	minMaxFreq.setRequired(true);
	minMaxFreq.listenEvent(CString("min-max-update"), CString("min-max-freq-update"));
	return nullptr;
}

CErrorChain* CGraphSampleRate::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isDirty = true;
	return nullptr;
}

void CGraphSampleRate::markDirty()
{
	isDirty = true;
	invalidate();
}

CErrorChain* CGraphSampleRate::onMinMaxFreqUpdate()
{
	markDirty();
	return nullptr;
}

CErrorChain* CGraphSampleRate::onSampleRateUpdate()
{
	markDirty();
	return nullptr;
}

bool CGraphSampleRate::prepareDraw()
{
	if (isDirty)
	{
		isDirty = false;
		if (CSampleRateMonitor* monitor = sampleRateMonitor.get())
		{
			const double processing = monitor->getProcessingSampleRate();
			const double host = monitor->getSampleRate();
			// A negative rate becomes -1, which placeMarker ignores. With a range up to 30000, a
			// processing rate of 96000 gives 48000 and is hidden, while a host rate of 48000 gives
			// 24000 and is shown.
			placeMarker(regions[0], processing < 0.0 ? -1.0 : processing * 0.5);
			placeMarker(regions[1], host < 0.0 ? -1.0 : host * 0.5);
		}
	}
	// The colour is fetched on each call, whether or not the markers moved; if it stays null, draw
	// fills nothing.
	markerColor = nullptr;
	if (colorSlots != nullptr)
	{
		colorSlots->update();
		markerColor = colorSlots->getSlotColor(0);
	}
	return true;
}

// A rate not yet known (0 or below) or a range without span leaves the marker where it was; a
// frequency outside the range hides it. Placed like a horizontal frequency ruler: the minimum
// on the first column, the maximum on the last.
void CGraphSampleRate::placeMarker(std::int32_t region, double frequency)
{
	CMinMax* range = minMaxFreq.get();
	// Written as a negated comparison so that a NaN frequency is turned away as well.
	if (!(frequency > 0.0) || range == nullptr || viewArea() == nullptr)
		return;
	const double low = range->minValue;
	const double high = range->maxValue;
	// The tolerance scales with the limits, and two zero limits still match because the comparison
	// includes equality.
	if (std::fabs(low - high) <= (std::fabs(high) + std::fabs(low)) * 2.2204461e-16)
		return;
	if (frequency < low || frequency > high)
	{
		// An empty region covers no pixels, so draw can fill both regions without a separate
		// visibility flag.
		setDrawRegion(region, 0.0, 0.0, 0.0, 0.0);
		return;
	}
	const CAreaRect& total = viewArea()->totalRect();
	// At width 800 the range spans columns 0 to 799; a normalized position of 0.5 gives 399.5,
	// which is then made a whole column.
	const double x = (total.width - 1.0) * range->normalizedPosition(frequency);
	const double column = CView::integerRect(x, 0.0, 0.0, 0.0).x;
	setDrawRegion(region, column, 0.0, 1.0, total.height);
}

void CGraphSampleRate::draw(CSector& sector)
{
	if (markerColor == nullptr)
		return;
	for (std::int32_t region : regions)
		fillRegion(sector, region, *markerColor, 255);
}

} // namespace zem
