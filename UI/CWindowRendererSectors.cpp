/*
 * Paints the window in sectors taken from one queue. Collecting a sector sets its pass rectangle
 * and fills three parallel lists (views, clips, opaque rectangles); rendering walks these lists
 * bottom to top and keeps a backdrop of the static views below the first dynamic one, so that
 * later passes can restore it instead of drawing them. The calling thread and the pool threads
 * share the queue under the job lock but draw outside it. Sectors have to be collected before they
 * are rendered.
 */
#include "UI/CWindowRenderer.h"

#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRendererThread.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zem {

namespace {

// The dirty rectangle widened to whole pixels, relative to the sector and clipped to it.
CIntRect dirtyPassRect(const CSector& sector)
{
	// Edges are rounded outwards, so a partly touched pixel is repainted: with d.x = 10.4, width
	// 5.2 and a sector at x = 8, left is 10 - 8 = 2 and right is 16 - 8 = 8.
	const CAreaRect& d = sector.dirtyRect;
	const auto left = static_cast<std::int32_t>(std::floor(d.x)) - sector.windowRect.x;
	const auto top = static_cast<std::int32_t>(std::floor(d.y)) - sector.windowRect.y;
	const auto right = static_cast<std::int32_t>(std::ceil(d.x + d.width)) - sector.windowRect.x;
	const auto bottom = static_cast<std::int32_t>(std::ceil(d.y + d.height)) - sector.windowRect.y;
	CIntRect rect = CIntRect{left, top, right - left, bottom - top}.intersect(sector.bounds);
	if (rect.isEmpty())
		rect.width = rect.height = 0;
	return rect;
}

bool isDisabledUpwards(const CView* view)
{
	for (; view != nullptr; view = view->parentView)
		if (view->isDisabled())
			return true;
	return false;
}

// Main thread: every colour state the paint draws is resolved before any thread draws.
bool prepareOnce(CView& view, std::int32_t paintCount)
{
	// A view that reaches into several sectors is prepared for the first and answers from
	// hasDrawContent for the rest of the paint. The -1 set below marks a preparation under way, so
	// a nested call returns the previous answer instead of starting again.
	if (view.preparedFrame >= paintCount || view.preparedFrame < 0)
		return view.hasDrawContent;
	view.preparedFrame = -1;
	view.isDisabledInTree = isDisabledUpwards(&view);
	view.prepareColorStates();
	view.hasDrawContent = view.prepareDraw();
	view.preparedFrame = paintCount;
	return view.hasDrawContent;
}

// The view's opaque rectangle relative to the sector; empty unless it covers it fully.
CIntRect opaqueRectOf(const CView& view, const CSector& sector)
{
	const CDrawRegion* region = view.getDrawRegion(1);
	if (region == nullptr || !region->hasOpaqueRect || view.getEffectiveOpacity() < 0.99 ||
		view.getEffectiveDrawOpacity() < 0.99 || view.getOpaqueCoverage() < 0.99)
		return {};
	CIntRect rect = region->opaqueRect;
	rect.x -= sector.windowRect.x;
	rect.y -= sector.windowRect.y;
	return rect;
}

} // namespace

void CWindowRenderer::collectSectorViews(CSector& sector)
{
	// Without cached views there is no backdrop to restore, so the whole sector is painted.
	sector.passRect = sector.cachedViews.isEmpty() ? sector.bounds : dirtyPassRect(sector);
	sector.renderList.clear();
	sector.renderClips.clear();
	sector.renderOpaque.clear();
	CIntRect pass = sector.passRect;
	pass.x += sector.windowRect.x;
	pass.y += sector.windowRect.y;
	for (auto* layer = sector.layers.first(); layer != nullptr; layer = sector.layers.next(layer))
		for (CView* view : layer->value)
		{
			const CViewArea* area = view->viewArea();
			if (area == nullptr || !area->effectiveVisible() || view->getEffectiveOpacity() < 0.005 ||
				area->totalRect().width <= 0.1 || area->totalRect().height <= 0.1)
				continue;
			const CDrawRegion* region = view->getDrawRegion(0);
			if (region == nullptr)
				continue;
			// Region and pass are both in window coordinates here. The clip test comes before
			// prepareOnce, so views outside the pass cost no preparation.
			CIntRect clip = region->rect.intersect(pass);
			if (clip.isEmpty())
				continue;
			if (!prepareOnce(*view, paintCount))
				continue;
			clip.x -= sector.windowRect.x;
			clip.y -= sector.windowRect.y;
			if (sectorMap != nullptr)
			{
				// Widened before the multiplication, so a large clip can't overflow 32 bits.
				sectorMap->paintArea += std::int64_t{clip.width} * clip.height;
				++sectorMap->paintDraws;
			}
			// The three lists share one index: renderSector reads clip and opaque rectangle i for
			// view i.
			sector.renderList.add(view);
			sector.renderClips.add(clip);
			sector.renderOpaque.add(opaqueRectOf(*view, sector));
		}
}

// For static S1, dynamic D and static S2, the first pass draws S1, saves the backdrop, then draws
// D and S2. The next pass restores the backdrop, skips S1 and draws D and S2 again.
void CWindowRenderer::renderSector(CSector& sector)
{
	CLinearBitmap& bitmap = *sector.dc;
	sector.target = sector.dc;
	bool cacheSaved = !sector.cachedViews.isEmpty();
	bool skipCached = cacheSaved;
	if (cacheSaved)
		bitmap.copyFrom(sector.backdrop, sector.passRect);
	const int count = sector.renderList.count();
	for (int i = 0; i < count; ++i)
	{
		CView* view = sector.renderList[i];
		if (view->isDynamic())
		{
			if (!cacheSaved)
			{
				sector.backdrop.copyBitmap(bitmap);
				cacheSaved = true;
			}
			// Static views above a dynamic one are drawn even when they are cached.
			skipCached = false;
			// A dynamic view is drawn over its full clip, even where an opaque view above will
			// cover it.
			sector.clip = sector.renderClips[i];
			view->renderView(sector);
			continue;
		}
		if (skipCached && sector.isCached(view))
			continue;
		// Reached only in a pass over the whole sector, so a view listed as cached is complete in
		// the backdrop.
		if (!cacheSaved)
			sector.cachedViews.add(view);
		// Opaque views above hide parts of this one, up to the next dynamic view.
		sector.visibleParts.clear();
		sector.visibleParts.add(sector.renderClips[i]);
		// Stopping at a dynamic view keeps the backdrop saved there complete, even under static
		// views that lie above the dynamic one.
		for (int j = i + 1; j < count && !sector.renderList[j]->isDynamic(); ++j)
		{
			const CIntRect& cover = sector.renderOpaque[j];
			if (cover.width == 0 && cover.height == 0)
				continue;
			// A part 100 wide with a full-height cover from 20 to 50 leaves 0 to 20 and 50 to 100.
			// If no part is left, the view isn't drawn.
			sector.partsScratch.clear();
			for (const CIntRect& part : sector.visibleParts)
				subtractRect(part, cover, sector.partsScratch);
			std::swap(sector.visibleParts, sector.partsScratch);
		}
		for (const CIntRect& part : sector.visibleParts)
		{
			sector.clip = part;
			view->renderView(sector);
		}
	}
	if (!cacheSaved && !sector.cachedViews.isEmpty())
		sector.backdrop.copyBitmap(bitmap);
	sector.dirtyRect = {};
}

// False means nothing is left to take, either because the queue was empty or because this call
// took the last sector. With three queued it draws one and returns true.
bool CWindowRenderer::renderNextSector()
{
	CSector* sector;
	bool more;
	{
		CUnfairLockGuard guard(sectorMap->jobLock);
		CArray<CSector*>& queue = sectorMap->renderQueue;
		if (queue.isEmpty())
			return false;
		sector = queue.last();
		more = queue.count() >= 2;
		queue.removeAt(queue.count() - 1);
	}
	renderSector(*sector);
	return more;
}

void CWindowRenderer::renderQueuedSectors(int jobs)
{
	if (jobs < 1)
	{
		while (renderNextSector())
		{
		}
		return;
	}
	CWorkerThreadPool pool;
	for (int i = 0; i < jobs; ++i)
	{
		CWorkerThread* job = zemNew<CWindowRendererThread>(*this);
		if (CErrorChain* error = renderThreadAdder != nullptr ? renderThreadAdder(pool, job) : pool.addThread(job))
		{
			CErrorChain::logAndRelease(error);
			break;
		}
	}
	for (int i = 0; i < pool.threadCount(); ++i)
		pool.thread(i)->startJob();
	// The calling thread drains the queue too: sectors a missing thread would have taken are
	// drawn here rather than left stale.
	while (renderNextSector())
	{
	}
	// An empty queue doesn't mean that the sectors taken by other threads are finished. The wait
	// keeps this renderer and the pool in place until they are.
	if (CErrorChain* error = pool.waitAll(true))
		CErrorChain::logAndRelease(error);
}

int CWindowRenderer::renderThreadLimit(int processors)
{
	// The calling thread is subtracted: 8 processors give ceil(2.96) - 1 = 2 extra threads, one or
	// two give 0, and the upper limit is 8.
	const int threads = std::min(static_cast<int>(std::ceil(0.37 * std::max(processors, 1))), 9) - 1;
	return std::max(threads, 0);
}

int CWindowRenderer::renderJobCount(int extraThreads, std::int64_t pixelArea, std::int32_t viewDraws)
{
	// A draw weighs as much as 400 pixels, and each 600000 of cost earns a job, rounded: 800000
	// pixels with 250 draws cost 900000, so 2 jobs if extraThreads allows. The cap below keeps the
	// conversion to int in range.
	const double cost = static_cast<double>(pixelArea) + 400.0 * viewDraws;
	const double byCost = std::floor(cost / 600000.0 + 0.5);
	return std::max(0, std::min(extraThreads, byCost >= 1e9 ? 1'000'000'000 : static_cast<int>(byCost)));
}

} // namespace zem
