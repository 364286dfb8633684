#pragma once

// A headless window renderer for tests and benchmarks. It keeps the renderer's contract with
// the views: layout, the repaint queue turned into sector invalidations, once per frame and
// view the disabled flag, the colour states and prepareDraw, then the dirty sectors painted in
// z-order on worker threads and the calling thread, skipping invisible, transparent, tiny and
// covered views.
#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "UI/CLayoutGraph.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowSharedData.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zem_test {

class CViewPaintHarness
{
public:
	// workers: threads besides the calling one.
	CViewPaintHarness(zem::CView* root, int workers) : m_root(root)
	{
		for (int i = 0; i < workers; ++i)
			m_threads.emplace_back([this] { workerLoop(); });
	}
	~CViewPaintHarness()
	{
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_stop = true;
		}
		m_wake.notify_all();
		for (std::thread& thread : m_threads)
			thread.join();
	}
	CViewPaintHarness(const CViewPaintHarness&) = delete;
	CViewPaintHarness& operator=(const CViewPaintHarness&) = delete;

	// A window of width × height points at the view scale (X11: backing scale 1).
	void openWindow(double width, double height, double viewScale)
	{
		zem::CViewArea* area = m_root->viewArea();
		zem::CViewScale& scales = *area->viewScale();
		scales.pixelScale = viewScale;
		scales.inversePixelScale = 1.0 / viewScale;
		area->setScales(viewScale, 1.0);
		area->setWidth(width * viewScale);
		area->setHeight(height * viewScale);
		m_width = width * viewScale;
		m_height = height * viewScale;
		m_scale = viewScale;
		layout();
		m_root->getSectorMap()->setupViewSurface(m_root, m_width, m_height, 1.0);
	}

	// Every sector is painted again with the next frame.
	void invalidateAll()
	{
		zem::CSectorMap& map = *m_root->getSectorMap();
		map.invalidateArea({0, 0, double(map.windowRect.width), double(map.windowRect.height)}, nullptr);
	}

	// Layout and repaint requests; returns the layout's error text ("" when none).
	std::string layout()
	{
		std::string text;
		if (zem::CErrorChain* error = m_root->updateLayout())
		{
			text = zem::CErrorChain::getText(error).toNarrow().c_str();
			zem::CErrorChain::release(error);
		}
		zem::CSectorMap* map = m_root->getSectorMap();
		if (zem::CLayoutGraph::CQueue* queue = m_root->viewArea()->graph()->takeRepaintQueue())
		{
			for (zem::CViewArea* area : *queue)
				if (auto* view = dynamic_cast<zem::CView*>(area->handler()))
					map->invalidateArea(area->clipRect(), view);
			zem::CLayoutGraph::releaseQueue(queue);
		}
		return text;
	}

	// Paints every dirty sector; returns how many were painted.
	int paint()
	{
		layout();
		zem::CSectorMap& map = *m_root->getSectorMap();
		m_root->getSharedData()->recycleImageBlits();
		prepareTree(m_root, false);
		m_queue.clear();
		for (auto* node = map.dirtySectors.last(); node != nullptr; node = map.dirtySectors.previous(node))
			if (zem::CSector* sector = map.sectorOfKey(node->key))
				m_queue.push_back(sector);
		map.clearDirty();
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_next = 0;
			m_busy = static_cast<int>(m_threads.size());
			++m_generation;
		}
		m_wake.notify_all();
		drawQueued();
		std::unique_lock<std::mutex> lock(m_mutex);
		m_idle.wait(lock, [this] { return m_busy == 0; });
		return static_cast<int>(m_queue.size());
	}

	// The window's pixels, the sectors put together.
	void compose(zem::CLinearBitmap& window) const
	{
		const zem::CSectorMap& map = *m_root->getSectorMap();
		zem::CErrorChain::release(window.resize(map.windowRect.width, map.windowRect.height, true));
		for (const zem::CSector* sector : map.sectors)
			window.copyRect(*sector->dc, sector->windowRect.x, sector->windowRect.y, sector->bounds);
	}

	// The window's background, drawn before the views of a sector.
	std::uint32_t background = 0xFF000000u;

private:
	void prepareTree(zem::CView* view, bool disabledAbove)
	{
		view->isDisabledInTree = disabledAbove || view->isDisabled();
		view->prepareColorStates();
		view->hasDrawContent = view->prepareDraw();
		for (int i = 0; i < view->getChildCount(); ++i)
			if (auto* child = dynamic_cast<zem::CView*>(view->getChild(i)))
				prepareTree(child, view->isDisabledInTree);
	}

	static bool isDrawn(const zem::CView& view, const zem::CSector& sector, zem::CIntRect& clip)
	{
		const zem::CViewArea* area = view.viewArea();
		if (area == nullptr || !area->effectiveVisible() || !view.hasDrawContent)
			return false;
		if (view.getEffectiveOpacity() < 0.005 || area->clipRect().width <= 0.1 || area->clipRect().height <= 0.1)
			return false;
		const zem::CDrawRegion* region = view.getDrawRegion(0);
		if (region == nullptr)
			return false;
		zem::CIntRect local = region->rect;
		local.x -= sector.windowRect.x;
		local.y -= sector.windowRect.y;
		clip = local.intersect(sector.bounds);
		return !clip.isEmpty();
	}

	static bool covers(const zem::CView& view, const zem::CSector& sector, zem::CIntRect& cover)
	{
		const zem::CDrawRegion* region = view.getDrawRegion(1);
		if (region == nullptr || !region->hasOpaqueRect || view.getEffectiveOpacity() < 0.99 ||
			view.getEffectiveDrawOpacity() < 0.99 || view.getOpaqueCoverage() < 0.99)
			return false;
		cover = region->opaqueRect;
		cover.x -= sector.windowRect.x;
		cover.y -= sector.windowRect.y;
		return true;
	}

	static bool inside(const zem::CIntRect& inner, const zem::CIntRect& outer)
	{
		return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
	}

	void drawSector(zem::CSector& sector)
	{
		struct CItem
		{
			zem::CView* view;
			zem::CIntRect clip;
		};
		std::vector<CItem> items;
		std::vector<zem::CIntRect> covered;
		// Top to bottom, so that covering views hide what lies below them.
		for (auto* layer = sector.layers.last(); layer != nullptr; layer = sector.layers.previous(layer))
			for (int i = layer->value.count() - 1; i >= 0; --i)
			{
				zem::CView* view = layer->value[i];
				zem::CIntRect clip;
				if (!isDrawn(*view, sector, clip))
					continue;
				bool hidden = false;
				for (const zem::CIntRect& cover : covered)
					hidden = hidden || inside(clip, cover);
				if (hidden)
					continue;
				items.push_back({view, clip});
				zem::CIntRect cover;
				if (covers(*view, sector, cover))
					covered.push_back(cover);
			}
		sector.target = sector.dc;
		for (int y = 0; y < sector.bounds.height; ++y)
			zem::pixel::fillRow(sector.dc->pixelAt(0, y), background, sector.bounds.width);
		for (auto it = items.rbegin(); it != items.rend(); ++it)
		{
			sector.clip = it->clip;
			it->view->renderView(sector);
		}
		sector.dirtyRect = {};
	}

	void drawQueued()
	{
		for (;;)
		{
			zem::CSector* sector = nullptr;
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				if (m_next < m_queue.size())
					sector = m_queue[m_next++];
			}
			if (sector == nullptr)
				return;
			drawSector(*sector);
		}
	}

	void workerLoop()
	{
		std::uint64_t seen = 0;
		for (;;)
		{
			{
				std::unique_lock<std::mutex> lock(m_mutex);
				m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
				if (m_stop)
					return;
				seen = m_generation;
			}
			drawQueued();
			std::lock_guard<std::mutex> lock(m_mutex);
			if (--m_busy == 0)
				m_idle.notify_all();
		}
	}

	zem::CView* m_root;
	double m_width = 0.0;
	double m_height = 0.0;
	double m_scale = 1.0;
	std::vector<std::thread> m_threads;
	std::vector<zem::CSector*> m_queue;
	std::size_t m_next = 0;
	int m_busy = 0;
	std::uint64_t m_generation = 0;
	bool m_stop = false;
	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::condition_variable m_idle;
};

} // namespace zem_test
