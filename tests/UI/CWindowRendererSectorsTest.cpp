// How the window renderer draws sectors: draw lists, background caches, occlusion, the render
// queue and the thread counts of a paint.
#include "UI/CWindowRenderer.h"

#include "Other/CLinearBitmap.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/PaletteColors.h"
#include "support/TestViews.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using zem::CWindowRenderer;
using zem_test::CTestFillView;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A fill view whose prepareDraw answer is set by the test and counted.
class CPreparedFillView : public CTestFillView
{
public:
	bool prepareDraw() override
	{
		++prepares;
		return drawable;
	}
	bool drawable = true;
	int prepares = 0;
};

struct CScene
{
	CScene(const std::string& children, double width, double height, int workers = 0)
	{
		zem_test::registerTestViews();
		zem_test::registerViewTag<CPreparedFillView>("test:prepared-fill-view");
		std::string error;
		root = zem_test::loadViewTree("test/sectors/scene.xml", "<ui:view name='main'>" + children + "</ui:view>", error);
		EXPECT_EQ(error, "");
		main = zem_test::findIn(root, "main");
		zem::CDynamicPalette& palette = *zem_test::paletteOf(root);
		zem_test::setLinearPaletteColor(palette, "Back", 40, 80, 120);
		zem_test::setLinearPaletteColor(palette, "Mid", 200, 30, 30);
		zem_test::setLinearPaletteColor(palette, "Top", 30, 200, 60);
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, workers);
		harness->openWindow(width, height, 1.0);
	}
	~CScene()
	{
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	template <typename T = CTestFillView>
	T* view(const char* name) const
	{
		return dynamic_cast<T*>(zem_test::findIn(root, (std::string("main.") + name).c_str()));
	}
	void place(const char* name, double x, double y, double w, double h, bool opaque = false)
	{
		zem_test::placeView(view(name), x, y, w, h);
		if (opaque)
		{
			view(name)->viewArea()->setOpaqueBorder(true, 0, 0, 0, 0);
			view(name)->coverage = 1.0;
		}
	}
	Bytes pixels() const
	{
		zem::CLinearBitmap window;
		harness->compose(window);
		return Bytes(window.pixels, window.pixels + static_cast<std::size_t>(window.stride) * window.height);
	}
	void resetDraws(std::initializer_list<const char*> names)
	{
		for (const char* name : names)
			view(name)->draws = 0;
	}

	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	zem::CView* main = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

} // namespace

TEST(CWindowRenderer, SectorsStartFromTheirBackgroundCacheWhenOnlyDynamicViewsChanged)
{
	CScene scene("<test:fill-view name='back' color='Back'/>"
				 "<test:fill-view name='mid' color='Mid'/>"
				 "<test:fill-view name='dyn' color='Top' is-dynamic='1' opacity='0.5'/>"
				 "<test:fill-view name='top' color='Mid' opacity='0.5'/>",
		100, 60);
	scene.place("back", 0, 0, 100, 60);
	scene.place("mid", 10, 10, 50, 30);
	scene.place("dyn", 20, 5, 20, 20);
	scene.place("top", 30, 15, 40, 30);
	EXPECT_EQ(scene.harness->paint(), 1);
	zem::CSector& sector = *scene.main->getSectorMap()->sectorAt(0, 0);
	EXPECT_EQ(sector.cachedViews.count(), 3) << "the root and the static views below the dynamic one";
	const Bytes first = scene.pixels();

	// A change of the dynamic view alone: the cached views are not drawn again, the dynamic
	// one and the views above it inside the dirty part are.
	scene.resetDraws({"back", "mid", "dyn", "top"});
	scene.view("dyn")->invalidate();
	EXPECT_EQ(scene.harness->paint(), 1);
	EXPECT_EQ(sector.passRect.width, 20);
	EXPECT_EQ(scene.view("back")->draws, 0);
	EXPECT_EQ(scene.view("mid")->draws, 0);
	EXPECT_EQ(scene.view("dyn")->draws, 1);
	EXPECT_EQ(scene.view("top")->draws, 1);
	EXPECT_EQ(scene.pixels(), first);

	// A change of a cached view drops the cache: the whole sector is drawn and cached again.
	scene.resetDraws({"back", "mid", "dyn", "top"});
	scene.view("mid")->invalidate();
	EXPECT_EQ(scene.harness->paint(), 1);
	EXPECT_EQ(sector.passRect.width, 100);
	EXPECT_EQ(scene.view("back")->draws, 1);
	EXPECT_EQ(sector.cachedViews.count(), 3);
	EXPECT_EQ(scene.pixels(), first);
}

TEST(CWindowRenderer, OpaqueViewsHideStaticViewsBelowButNotAcrossADynamicView)
{
	struct CCase
	{
		const char* between;
		int lowDraws;
	};
	const CCase cases[] = {
		{"", 0},
		{"<test:fill-view name='gap' color='Top'/>", 0},
		{"<test:fill-view name='gap' color='Top' is-dynamic='1'/>", 1},
	};
	for (const CCase& c : cases)
	{
		CScene scene(std::string("<test:fill-view name='low' color='Mid'/>") + c.between +
				"<test:fill-view name='cover' color='Back'/>",
			100, 60);
		scene.place("low", 10, 10, 40, 20);
		scene.place("cover", 5, 5, 60, 40, true);
		if (scene.view("gap") != nullptr)
			scene.place("gap", 70, 0, 10, 10);
		EXPECT_EQ(scene.harness->paint(), 1);
		EXPECT_EQ(scene.view("low")->draws, c.lowDraws) << c.between;
	}

	// Partly covered: drawn once per visible band.
	CScene scene("<test:fill-view name='low' color='Mid'/><test:fill-view name='cover' color='Back'/>", 100, 60);
	scene.place("low", 10, 10, 40, 20);
	scene.place("cover", 20, 0, 10, 60, true);
	EXPECT_EQ(scene.harness->paint(), 1);
	EXPECT_EQ(scene.view("low")->draws, 2);
}

TEST(CWindowRenderer, ViewsArePreparedOncePerPaintAndSkippedWhenNothingIsDrawn)
{
	// 500 × 200 holds three sector columns and two rows.
	CScene scene("<test:prepared-fill-view name='wide' color='Mid'/>"
				 "<test:prepared-fill-view name='none' color='Top'/>"
				 "<test:prepared-fill-view name='faint' color='Top' opacity='0.004'/>",
		500, 200);
	for (const char* name : {"wide", "none", "faint"})
		scene.place(name, 0, 0, 500, 200);
	auto* none = scene.view<CPreparedFillView>("none");
	none->drawable = false;
	scene.harness->invalidateAll();
	EXPECT_EQ(scene.harness->paint(), 6);
	EXPECT_EQ(scene.view<CPreparedFillView>("wide")->prepares, 1);
	EXPECT_EQ(scene.view("wide")->draws, 6);
	EXPECT_EQ(none->prepares, 1);
	EXPECT_EQ(none->draws, 0) << "prepareDraw false: drawn in no sector";
	EXPECT_EQ(scene.view<CPreparedFillView>("faint")->prepares, 0) << "not even prepared";
	EXPECT_EQ(scene.view("wide")->preparedFrame, scene.harness->renderer().paintCount);
}

TEST(CWindowRenderer, EachQueuedSectorIsTakenOnceAndTheLastTakeReportsNoMoreWork)
{
	CScene scene("<test:fill-view name='back' color='Back'/>", 500, 200);
	scene.place("back", 0, 0, 500, 200);
	scene.harness->paint();
	zem::CSectorMap& map = *scene.main->getSectorMap();
	CWindowRenderer& renderer = scene.harness->renderer();
	for (int i = 0; i < 3; ++i)
	{
		map.sectors[i]->dropBackdrop();
		map.renderQueue.add(map.sectors[i]);
	}
	EXPECT_TRUE(renderer.renderNextSector());
	EXPECT_TRUE(renderer.renderNextSector());
	EXPECT_FALSE(renderer.renderNextSector());
	EXPECT_FALSE(renderer.renderNextSector());
	EXPECT_EQ(scene.view("back")->draws, 6 + 3);
}

TEST(CWindowRenderer, ConcurrentSectorsPaintTheSamePixelsAsOneThread)
{
	const std::string children = "<test:fill-view name='back' color='Back'/>"
								 "<test:fill-view name='low' color='Mid'/>"
								 "<test:fill-view name='fade' color='Top' opacity='0.4' is-dynamic='1'/>"
								 "<test:fill-view name='panel' color='Mid'/>";
	std::vector<Bytes> frames;
	for (int workers : {0, 1, 8})
	{
		CScene scene(children, 700, 400, workers);
		scene.place("back", 0, 0, 700, 400, true);
		scene.place("low", 40, 30, 600, 300);
		scene.place("fade", 100, 50, 400, 300);
		scene.place("panel", 300, 100, 300, 250, true);
		zem::CViewStateRecord& fade = scene.view("fade")->ensureStateRecord();
		fade.isMorphRunning = true;
		fade.morphPhase = 0.3;
		scene.harness->invalidateAll();
		EXPECT_EQ(scene.harness->paint(), 9);
		scene.view("fade")->invalidate();
		scene.harness->paint();
		frames.push_back(scene.pixels());
	}
	EXPECT_EQ(frames[1], frames[0]);
	EXPECT_EQ(frames[2], frames[0]);
}

TEST(CWindowRenderer, RenderThreadsFollowTheProcessorsAndTheWork)
{
	const std::pair<int, int> limits[] = {{1, 0}, {2, 0}, {4, 1}, {8, 2}, {16, 5}, {24, 8}, {64, 8}};
	for (const auto& [processors, threads] : limits)
		EXPECT_EQ(CWindowRenderer::renderThreadLimit(processors), threads) << processors;

	struct CCase
	{
		int extra;
		std::int64_t area;
		int draws;
		int jobs;
	};
	const CCase cases[] = {
		{2, 600'000, 40, 1},
		{2, 600'000, 800, 2},
		{8, 600'000, 800, 2},
		{0, 600'000, 800, 0},
		{2, 299'999, 0, 0},
		{8, 300'000, 0, 1},
	};
	for (const CCase& c : cases)
		EXPECT_EQ(CWindowRenderer::renderJobCount(c.extra, c.area, c.draws), c.jobs) << c.area << " " << c.draws;
}
