#pragma once

// A headless paint for tests and benchmarks: layout, the repaint queue turned into sector
// invalidations, then the window renderer's own sector collection, image preparation and
// sector drawing on the calling thread and the given number of render threads.
#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CLayoutGraph.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace zem_test {

class CViewPaintHarness
{
public:
	// workers: render threads besides the calling one.
	CViewPaintHarness(zem::CView* root, int workers) : m_root(root), m_workers(workers)
	{
		m_renderer = zem::zemNew<zem::CWindowRenderer>();
		m_renderer->rootView = root;
		m_renderer->sectorMap = root->getSectorMap();
	}
	~CViewPaintHarness() { zem::zemDelete(m_renderer); }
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
		layout();
		m_root->getSectorMap()->setupViewSurface(m_root, width * viewScale, height * viewScale, 1.0);
	}

	// Every sector is painted again, whole, with the next frame.
	void invalidateAll()
	{
		zem::CSectorMap& map = *m_root->getSectorMap();
		for (zem::CSector* sector : map.sectors)
			sector->dropBackdrop();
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
		++m_renderer->paintCount;
		map.renderQueue.clear();
		map.paintArea = 0;
		map.paintDraws = 0;
		for (auto* node = map.dirtySectors.first(); node != nullptr; node = map.dirtySectors.next(node))
			if (zem::CSector* sector = map.sectorOfKey(node->key))
			{
				m_renderer->collectSectorViews(*sector);
				map.renderQueue.add(sector);
			}
		map.clearDirty();
		m_root->getSharedData()->prepareImages(m_workers);
		// The window's background under a sector drawn whole (its cache holds it otherwise).
		for (zem::CSector* sector : map.renderQueue)
			if (sector->cachedViews.isEmpty())
				for (int y = 0; y < sector->bounds.height; ++y)
					zem::pixel::fillRow(sector->dc->pixelAt(0, y), background, sector->bounds.width);
		const int painted = map.renderQueue.count();
		m_renderer->renderQueuedSectors(m_workers);
		return painted;
	}

	// The window's pixels, the sectors put together.
	void compose(zem::CLinearBitmap& window) const
	{
		const zem::CSectorMap& map = *m_root->getSectorMap();
		zem::CErrorChain::release(window.resize(map.windowRect.width, map.windowRect.height, true));
		for (const zem::CSector* sector : map.sectors)
			window.copyRect(*sector->dc, sector->windowRect.x, sector->windowRect.y, sector->bounds);
	}

	zem::CWindowRenderer& renderer() { return *m_renderer; }

	// Layout run until it settles (views that lay out again after their neighbours), then the
	// whole window painted and put together.
	void settle(int passes = 4)
	{
		for (int i = 0; i < passes; ++i)
			layout();
	}
	void paintWhole(zem::CLinearBitmap& window)
	{
		settle();
		invalidateAll();
		paint();
		compose(window);
	}

	// The window's background, drawn before the views of a sector.
	std::uint32_t background = 0xFF000000u;

private:
	zem::CView* m_root;
	int m_workers;
	zem::CWindowRenderer* m_renderer = nullptr;
};

} // namespace zem_test
