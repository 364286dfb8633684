/*
 * Paints a window from cached sector surfaces. A timer tick updates the layout, marks the sectors
 * of changed views dirty and asks the window system for a paint; the paint draws the dirty sectors
 * and copies them to the native view. Tick and paint both go through the same preparation, so a
 * change made between them still reaches that paint. They share the sector map, whose dirty list
 * and dirty rectangle are in pixels, while the native window works in points. Until the first
 * paint has run, a tick only updates the frame time.
 */
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CProcessValues.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/CNativeWindow.h"
#include "UI/CLayoutGraph.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

// Nearest integer, halves away from zero.
std::int32_t roundAway(double value)
{
	return static_cast<std::int32_t>(std::lround(value));
}

// A parameter that is absent, not a number or not finite reads as 0. A paint request without a
// rectangle thus becomes an empty one at 0, 0, for which onPaint copies the dirty rectangle.
double finiteParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	if (value == nullptr)
		return 0.0;
	bool ok = false;
	const double result = value->getDouble(&ok);
	return ok && std::isfinite(result) ? result : 0.0;
}

// The pixels the painted rectangle covers whole or in part.
CIntRect paintedPixels(const CAreaRect& painted)
{
	// The far edge is rounded up from x + width, not from the width alone: x 10.4 with width 5.2
	// ends at 15.6 and covers pixels 10 to 15, so left is 10 and the width 6.
	const auto left = static_cast<std::int32_t>(std::floor(painted.x));
	const auto top = static_cast<std::int32_t>(std::floor(painted.y));
	const auto right = static_cast<std::int32_t>(std::ceil(painted.x + painted.width));
	const auto bottom = static_cast<std::int32_t>(std::ceil(painted.y + painted.height));
	return {left, top, right - left, bottom - top};
}

bool contains(const CIntRect& outer, const CIntRect& inner)
{
	// Shared edges count as contained, so a paint of exactly the dirty rectangle asks for no
	// second one.
	return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
		inner.y + inner.height <= outer.y + outer.height;
}

void logFirstRender(const CString& fullName, std::uint64_t startNs)
{
	const std::uint64_t now = rawMonotonicNs();
	char text[1024];
	// The first figure is the time spent in this paint, the second the time since startTimeNs.
	std::snprintf(text, sizeof text, "First render time: %.4f s @ %.4f s", double(now - startNs) * 1e-9,
		double(now - startTimeNs) * 1e-9);
	if (fullName.isEmpty())
	{
		writeLog(text);
		return;
	}
	char line[1280];
	// A very long name is cut at the end of the buffer; the timing text comes first and stays
	// whole.
	std::snprintf(line, sizeof line, "%s // %s", text, fullName.toNarrow().c_str());
	writeLog(line);
}

} // namespace

CErrorChain* CWindowRenderer::onRenderTimer()
{
	if (CWindowSharedData* shared = sharedData.get())
		shared->updateFrameTime();
	// The first paint sets the window scale, so nothing is laid out or requested before it.
	if (paintCount == 0)
		return nullptr;
	// Raised before prepareRender, so that what listeners change is laid out and marked dirty in
	// this same tick.
	if (CErrorChain* error = raiseEvent(CString("render"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = prepareRender())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A pending frame takes the place of the redraw request. applyWindowFrame clears the flag, so
	// sectors that are still dirty are asked for at the next tick.
	if (isFramePending)
		applyWindowFrame();
	else if (sectorMap != nullptr && !sectorMap->dirtySectors.isEmpty())
		requestRedraw(getDirtyRect(), 1, 1);
	return nullptr;
}

CErrorChain* CWindowRenderer::prepareRender()
{
	if (rootView == nullptr || sectorMap == nullptr || rootView->viewArea() == nullptr)
		return nullptr;
	// The layout comes first: the areas invalidated below must have their new rectangles.
	if (CErrorChain* error = rootView->updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The queue taken here is given back by releaseQueue after the loop; a null queue means no
	// area waits for a repaint.
	CLayoutGraph::CQueue* queue = rootView->viewArea()->graph()->takeRepaintQueue();
	if (queue == nullptr)
		return nullptr;
	for (CViewArea* area : *queue)
	{
		auto* view = dynamic_cast<CView*>(area->handler());
		if (view == nullptr)
			continue;
		// A queued view that names no rectangles of its own is repainted over its whole area.
		if (view->isFullyDirty || view->dirtyRects.isEmpty())
			sectorMap->invalidateArea(area->totalRect(), view);
		else
			for (const CAreaRect& rect : view->dirtyRects)
				sectorMap->invalidateArea(rect, view);
		// Reset once the sector map holds the damage, or the next queued repaint would draw the
		// old rectangles again.
		view->isFullyDirty = false;
		view->dirtyRects.clear();
	}
	CLayoutGraph::releaseQueue(queue);
	return nullptr;
}

// Grows the dirty rectangle outwards to whole multiples of the map's scale, then clips it to the
// window. At scale 2, x 5 with width 4 spans 5 to 9 and becomes 4 to 10.
CIntRect CWindowRenderer::getDirtyRect() const
{
	if (sectorMap == nullptr)
		return {};
	const CAreaRect& u = sectorMap->dirtyRect;
	const double s = sectorMap->scale > 0.0 ? sectorMap->scale : 1.0;
	const std::int32_t x0 = roundAway(std::floor(u.x / s) * s);
	const std::int32_t y0 = roundAway(std::floor(u.y / s) * s);
	const std::int32_t x1 = roundAway(std::ceil((u.x + u.width) / s) * s);
	const std::int32_t y1 = roundAway(std::ceil((u.y + u.height) / s) * s);
	const CIntRect& b = sectorMap->windowRect;
	CIntRect rect;
	rect.x = std::max(x0, b.x);
	rect.y = std::max(y0, b.y);
	rect.width = std::min(x1, b.x + b.width) - rect.x;
	rect.height = std::min(y1, b.y + b.height) - rect.y;
	// Both sides become 0 when either is not positive, so callers never see a half-empty
	// rectangle.
	if (rect.width <= 0 || rect.height <= 0)
		rect.width = rect.height = 0;
	return rect;
}

void CWindowRenderer::requestRedraw(const CIntRect& rect, int scaleX, int scaleY)
{
	// The rectangle times its scale factors is in pixels, the native window wants points: at a
	// window scale of 2, a width of 100 asks for 50. A side that rounds to 0 asks for nothing.
	const double k = 1.0 / windowScale();
	const std::int32_t x = roundAway(rect.x * scaleX * k);
	const std::int32_t y = roundAway(rect.y * scaleY * k);
	const std::int32_t w = roundAway(rect.width * scaleX * k);
	const std::int32_t h = roundAway(rect.height * scaleY * k);
	// Our windows have their origin at the top left: no flip. The window system merges the
	// request with pending exposures into one paint.
	if (w < 1 || h < 1 || nativeWindow == nullptr)
		return;
	nativeWindow->invalidate(x, y, w, h);
}

CErrorChain* CWindowRenderer::onPaint(CAttrMap& params)
{
	const std::uint64_t startNs = rawMonotonicNs();
	if (CWindowSharedData* shared = sharedData.get())
		shared->updateFrameTime();
	// Counted before anything can fail, so a first paint that returns an error is not repeated as
	// a first paint.
	const std::int32_t previousPaints = paintCount++;
	if (previousPaints == 0)
	{
		if (CErrorChain* error = updateWindowScale(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = raiseEvent(CString("render"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The first paint only sets the window up: the scale update repaints everything, and
		// the next tick asks for that paint.
		applyWindowFrame();
		logFirstRender(getFullName(), startNs);
		isLayerSetupPending = false;
		return nullptr;
	}
	// Views may have changed since the tick that asked for this paint; they are laid out and
	// marked dirty now.
	if (CErrorChain* error = prepareRender())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (sectorMap == nullptr)
		return nullptr;
	renderDirtySectors();

	// The request's rectangle comes in points and is turned into pixels here, the unit of the
	// sector map.
	const double e = windowScale();
	const CAreaRect painted{finiteParam(params, "x") * e, finiteParam(params, "y") * e,
		finiteParam(params, "width") * e, finiteParam(params, "height") * e};
	CIntRect copied{roundAway(painted.x), roundAway(painted.y), roundAway(painted.width), roundAway(painted.height)};
	// Must be read before the map's dirty rectangle is reset below.
	const CIntRect dirty = getDirtyRect();
	// The copy covers the union of what was asked for and what was drawn: 0 to 100 and 80 to 150
	// give 0 to 150.
	if (dirty.width > 0 || dirty.height > 0)
	{
		if (copied.width <= 0 && copied.height <= 0)
			copied = dirty;
		else
		{
			const std::int32_t right = std::max(copied.right(), dirty.right());
			const std::int32_t bottom = std::max(copied.y + copied.height, dirty.y + dirty.height);
			copied.x = std::min(copied.x, dirty.x);
			copied.y = std::min(copied.y, dirty.y);
			copied.width = right - copied.x;
			copied.height = bottom - copied.y;
		}
	}
	sectorMap->dirtyRect = {};
	presentSectors(painted, copied);
	// Sectors drawn outside the painted rectangle are not copied by this paint: the window
	// system asked for less than was dirty (an exposure while views changed elsewhere). A
	// paint of the rest copies them; left alone they would stay stale on the screen.
	if (!dirty.isEmpty() && !contains(paintedPixels(painted), dirty))
		requestRedraw(dirty, 1, 1);
	isLayerSetupPending = false;
	return nullptr;
}

void CWindowRenderer::renderDirtySectors()
{
	CSectorMap& map = *sectorMap;
	map.renderQueue.clear();
	// Both totals start at 0 for each paint and are read after the loop to choose the number of
	// jobs.
	map.paintArea = 0;
	map.paintDraws = 0;
	for (auto* node = map.dirtySectors.first(); node != nullptr; node = map.dirtySectors.next(node))
		if (CSector* sector = map.sectorOfKey(node->key))
		{
			collectSectorViews(*sector);
			// A sector with nothing to draw drops its damage here, as it never reaches the render
			// queue.
			if (!sector->renderList.isEmpty())
				map.renderQueue.add(sector);
			else
				sector->dirtyRect = {};
		}
	// Cleared only after the walk, which runs over the list's own nodes. A list left filled would
	// make every tick ask for another paint.
	map.dirtySectors.clear();
	if (map.renderQueue.isEmpty())
		return;
	// A positive renderProcessors takes precedence over the machine's processorCount.
	const int extra = renderThreadLimit(renderProcessors > 0 ? renderProcessors : processorCount);
	// Images are prepared before the render jobs start.
	if (CWindowSharedData* shared = sharedData.get())
		shared->prepareImages(extra);
	renderQueuedSectors(renderJobCount(extra, map.paintArea, map.paintDraws));
}

void CWindowRenderer::presentSectors(const CAreaRect& painted, const CIntRect& copied)
{
	CPresentView* view = nativeWindow != nullptr ? nativeWindow->presentView() : nullptr;
	if (view == nullptr)
		return;
	// The painted rectangle chooses the sectors, the copied one is the area handed to each blit.
	// Row and column bounds are inclusive, and sectors without a surface are passed over.
	const CSectorMap::CRange range = sectorMap->sectorRange(painted);
	for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r)
		for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c)
			if (CSector* sector = sectorMap->sectorAt(c, r); sector != nullptr && sector->dc != nullptr)
				sector->dc->blitToView(view, copied);
}

} // namespace zem
