// How the window renderer draws sectors: draw lists, background caches, occlusion, the render
// queue and the thread counts of a paint.
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"

#include "Other/CLinearBitmap.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CViewScale.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/AllocationHook.h"
#include "support/LogCapture.h"
#include "support/NativeEventRecorder.h"
#include "support/PaletteColors.h"
#include "support/TestViews.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

// Checks sector painting by counting draws and comparing pixels, using small view trees built for
// each test. A scene loads the tree, fixes three palette colours and hands the main view to a
// paint harness, which owns the renderer the tests reach into. The usual path is to place views,
// invalidate, paint, then read the draw counters or the composed bitmap. Other tests call the
// renderer's own steps directly or attach a headless window, to cover thread counts, dirty
// rectangles, partial presents and allocation-free frames. Counters add up over paints, so a test
// resets them or allows for earlier draws.
ZEM_ERROR_SOURCE("tests/UI/CWindowRendererSectorsTest");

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
		// Counted before the answer is given, so a refused prepare shows up too: a view can end
		// with one prepare and no draws.
		++prepares;
		return drawable;
	}
	bool drawable = true;
	int prepares = 0;
};

struct CScene
{
	// With 0 workers the scene is the single-threaded reference. The tree is wrapped in a root
	// view called main, so the names in the children string are looked up below it.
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
		// The harness was built on the main view, which belongs to the tree, so it has to go
		// before the tree is released. Left to member destruction, it would go only after this
		// body had run.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	template <typename T = CTestFillView>
	T* view(const char* name) const
	{
		// Null when the name is missing or the view is not a T. The occlusion test relies on this
		// to see whether a case has a gap view; place and resetDraws need names that exist.
		return dynamic_cast<T*>(zem_test::findIn(root, (std::string("main.") + name).c_str()));
	}
	void place(const char* name, double x, double y, double w, double h, bool opaque = false)
	{
		zem_test::placeView(view(name), x, y, w, h);
		if (opaque)
		{
			// Opaque takes both settings: the border of zero on all sides declares the whole area
			// opaque, and full coverage goes with it on the view itself.
			view(name)->viewArea()->setOpaqueBorder(true, 0, 0, 0, 0);
			view(name)->coverage = 1.0;
		}
	}
	Bytes pixels() const
	{
		zem::CLinearBitmap window;
		harness->compose(window);
		// Copied out because the bitmap is local. The copy runs over stride times height, so
		// comparing two results compares whole rows.
		return Bytes(window.pixels, window.pixels + static_cast<std::size_t>(window.stride) * window.height);
	}
	void resetDraws(std::initializer_list<const char*> names)
	{
		for (const char* name : names)
			view(name)->draws = 0;
	}

	// Declared first, so it is in place before the constructor body loads the tree and is
	// destroyed only after the destructor body has released it.
	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	zem::CView* main = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

} // namespace

// The whole 100 × 60 scene is a single sector, so each paint returns 1 and the draw counters tell
// directly which views were taken from the cache.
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
	// The pass is narrowed to the dynamic view's width of 20, not the sector's 100. The top view
	// spans x 30 to 70 and the dynamic one 20 to 40, so they overlap and top must be blended again
	// over the new content.
	EXPECT_EQ(sector.passRect.width, 20);
	EXPECT_EQ(scene.view("back")->draws, 0);
	EXPECT_EQ(scene.view("mid")->draws, 0);
	EXPECT_EQ(scene.view("dyn")->draws, 1);
	EXPECT_EQ(scene.view("top")->draws, 1);
	// Equal pixels show that starting from the cache and redrawing only a part gives the same
	// picture as the full paint, with no half-transparent view blended twice.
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
	// Low spans 10 to 50 by 10 to 30 and lies wholly inside cover, 5 to 65 by 5 to 45. The gap
	// view at x 70 touches neither, so the third case differs only because a dynamic view stands
	// between them in drawing order.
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
	// Cover takes x 20 to 30 over the full height out of low's 10 to 50, which leaves the bands 10
	// to 20 and 30 to 50.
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
	// Set before the paint, because the answer is taken once per paint and then holds for all six
	// sectors.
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
		// Without dropping the backdrop, the static back view would come from the cache and its
		// draw counter would not move.
		map.sectors[i]->dropBackdrop();
		map.renderQueue.add(map.sectors[i]);
	}
	EXPECT_TRUE(renderer.renderNextSector());
	EXPECT_TRUE(renderer.renderNextSector());
	// The third take still draws its sector: false means that nothing is left afterwards, not that
	// nothing was done. The fourth call finds the queue empty and also returns false. The count
	// proves it, with 6 draws from the first paint and 3 from the queue.
	EXPECT_FALSE(renderer.renderNextSector());
	EXPECT_FALSE(renderer.renderNextSector());
	EXPECT_EQ(scene.view("back")->draws, 6 + 3);
}

ZEM_THREAD_TEST(CWindowRenderer, ConcurrentSectorsPaintTheSamePixelsAsOneThread)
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
		// The morph is held at a fixed phase so that every scene draws the same state and any
		// difference in pixels comes from the threading.
		fade.isMorphRunning = true;
		fade.morphPhase = 0.3;
		scene.harness->invalidateAll();
		EXPECT_EQ(scene.harness->paint(), 9);
		// The second paint changes only the dynamic view, so the compared frame also covers
		// sectors that start from their background caches.
		scene.view("fade")->invalidate();
		scene.harness->paint();
		frames.push_back(scene.pixels());
	}
	EXPECT_EQ(frames[1], frames[0]);
	EXPECT_EQ(frames[2], frames[0]);
}

namespace {

// The system has no thread to give: the pool's contract, the job is deleted.
zem::CErrorChain* refuseThread(zem::CWorkerThreadPool&, zem::CWorkerThread* job)
{
	// The adder owns the job even when it refuses it, so the caller must not use or delete the job
	// after an error.
	zem::zemDelete(job);
	return ZEM_ERROR(nullptr, "@zemstr_Test_addThread_NoThread No thread available.");
}

} // namespace

TEST(CWindowRenderer, SectorsARefusedRenderThreadWouldHaveTakenAreDrawnOnTheMainThread)
{
	CScene scene("<test:fill-view name='back' color='Back'/>", 700, 400, 2);
	scene.place("back", 0, 0, 700, 400);
	scene.harness->paint();
	const Bytes expected = scene.pixels();
	scene.harness->renderer().renderThreadAdder = &refuseThread;
	scene.harness->background = 0xFF102030u;
	scene.harness->invalidateAll();
	scene.view("back")->draws = 0;
	// Opened after the reference paint, so it holds only lines from the paint whose threads are
	// refused.
	zem_test::CLogCapture log;
	EXPECT_EQ(scene.harness->paint(), 9);
	EXPECT_EQ(scene.view("back")->draws, 9);
	EXPECT_EQ(scene.pixels(), expected);
	EXPECT_TRUE(scene.main->getSectorMap()->renderQueue.isEmpty());
	// Logged once: the first refusal ends the adding.
	std::string text;
	for (const std::string& line : log.lines)
		text += line + "\n";
	// This check has to come with the next one: if the message were absent, find and rfind would
	// both return npos and compare equal.
	EXPECT_NE(std::string::npos, text.find("No thread available.")) << text;
	EXPECT_EQ(text.find("No thread available."), text.rfind("No thread available.")) << text;
}

TEST(CWindowRenderer, RenderThreadsFollowTheProcessorsAndTheWork)
{
	// The expected values fit a third of the processors, rounded down and capped at 8: 16 gives 5,
	// 24 gives 8, and 64 stays at 8.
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
	// The work sets the count and the extra threads limit it: 600'000 with 800 draws gives 2 jobs
	// whether 2 or 8 threads are available, but 0 when there are none. With no draws, 300'000 is
	// the smallest area here that earns a job, and one less earns none.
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

TEST(CWindowRenderer, DirtyRectanglesWidenToWholePointsAndRedrawRequestsAreInPoints)
{
	CScene scene("<test:fill-view name='back' color='Back'/>", 100, 60);
	CWindowRenderer& renderer = scene.harness->renderer();
	zem::CSectorMap& map = *scene.main->getSectorMap();
	map.scale = 2.0;
	map.dirtyRect = {10.3, 5.2, 20, 10};
	const zem::CIntRect dirty = renderer.getDirtyRect();
	// At scale 2 a point is two pixels, so edges move outwards to even numbers: 10.3 to 30.3
	// becomes 10 to 32, and 5.2 to 15.2 becomes 4 to 16.
	EXPECT_EQ((std::vector<int>{dirty.x, dirty.y, dirty.width, dirty.height}), (std::vector<int>{10, 4, 22, 12}));
	map.dirtyRect = {90.5, 50, 30, 30};
	const zem::CIntRect clipped = renderer.getDirtyRect();
	// Widened first, then cut to the 100 × 60 area: the left edge goes from 90.5 to 90, while the
	// right edge stops at 100 and the bottom at 60.
	EXPECT_EQ((std::vector<int>{clipped.x, clipped.y, clipped.width, clipped.height}), (std::vector<int>{90, 50, 10, 10}));
	map.dirtyRect = {};
	EXPECT_EQ(renderer.getDirtyRect().width, 0);

	zem::CHeadlessWindow window({0, 0, 100, 60});
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	renderer.nativeWindow = &window;
	scene.main->viewArea()->viewScale()->backingScale = 2.0;
	renderer.requestRedraw({10, 4, 22, 12}, 1, 1);
	renderer.requestRedraw({0, 0, 40, 0}, 1, 1); // nothing to paint
	// The window is a local declared after the scene and dies before it, so the renderer must not
	// keep the pointer.
	renderer.nativeWindow = nullptr;
	ASSERT_TRUE(window.paintInvalidated());
	ASSERT_EQ(recorder.events.size(), 1u);
	const auto& params = recorder.events[0].params;
	// The pixel rectangle 10, 4, 22, 12 is halved by the backing scale of 2.
	EXPECT_EQ(params.at("x"), 5);
	EXPECT_EQ(params.at("y"), 2);
	EXPECT_EQ(params.at("width"), 11);
	EXPECT_EQ(params.at("height"), 6);
}

TEST(CWindowRenderer, TheFirstPaintSetsUpAndLaterPaintsDrawAndPresentTheDirtySectors)
{
	CScene scene("<test:fill-view name='back' color='Back'/><test:fill-view name='dot' color='Mid'/>", 300, 200);
	scene.place("back", 0, 0, 300, 200, true);
	scene.place("dot", 250, 150, 20, 20);
	CWindowRenderer& renderer = scene.harness->renderer();
	zem::CHeadlessWindow window({0, 0, 300, 200});
	renderer.nativeWindow = &window;
	auto paint = [&](double x, double y, double w, double h) {
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		params.findOrInsertCStr("width")->value.setDouble(w);
		params.findOrInsertCStr("height")->value.setDouble(h);
		EXPECT_EQ(renderer.onPaint(params), nullptr);
	};
	const std::uint32_t cleared = window.presentView()->screen.pixelWord(5, 5);

	// Ticks before the first paint draw nothing; the first paint sets up and logs.
	zem_test::CLogCapture log;
	EXPECT_EQ(renderer.onRenderTimer(), nullptr);
	EXPECT_EQ(renderer.paintCount, 0);
	paint(0, 0, 300, 200);
	EXPECT_EQ(renderer.paintCount, 1);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].rfind("First render time: ", 0), 0u) << log.lines[0];
	EXPECT_EQ(window.presentView()->screen.pixelWord(5, 5), cleared);

	// A full paint draws and presents every sector.
	scene.harness->invalidateAll();
	paint(0, 0, 300, 200);
	// A reference to the live screen, so later reads see later paints, while back and dot are
	// values kept from this one.
	const zem::CLinearBitmap& screen = window.presentView()->screen;
	const std::uint32_t back = screen.pixelWord(5, 5);
	EXPECT_NE(back, cleared);
	const std::uint32_t dot = screen.pixelWord(255, 155);
	EXPECT_NE(dot, back);

	// A dirty union outside the painted rectangle widens the copy, but only sectors meeting
	// the painted rectangle are copied: the dot's sector is not.
	scene.view("dot")->viewArea()->setOuterBorderLeft(260);
	scene.view("dot")->invalidate();
	EXPECT_EQ(renderer.prepareRender(), nullptr);
	zem_test::CNativeEventRecorder recorder;
	window.setSink(&recorder);
	// Flushes the redraws already requested and throws their events away, so the single event
	// counted later can only come from the small paint.
	window.paintInvalidated();
	recorder.events.clear();
	paint(0, 0, 10, 10);
	EXPECT_EQ(screen.pixelWord(255, 155), dot) << "not copied";
	// The dirty rectangle is empty although part of the window is stale: it tracks what is still
	// to be drawn, not what is still to be copied.
	EXPECT_EQ(scene.main->getSectorMap()->dirtyRect.width, 0.0);
	// Drawn but not copied, the rest is asked for: its paint copies it without drawing again.
	ASSERT_TRUE(window.paintInvalidated());
	ASSERT_EQ(recorder.events.size(), 1u);
	const auto& rest = recorder.events[0].params;
	EXPECT_GE(rest.at("x") + rest.at("width"), 270);
	window.setSink(nullptr);
	paint(rest.at("x"), rest.at("y"), rest.at("width"), rest.at("height"));
	EXPECT_NE(screen.pixelWord(255, 155), dot) << "copied by the paint of the rest";
	// The four are the set-up paint, the full paint, the small one and the paint of the rest.
	EXPECT_EQ(renderer.paintCount, 4);

	// Nothing dirty, nothing painted: still counted.
	paint(0, 0, 0, 0);
	EXPECT_EQ(renderer.paintCount, 5);
	renderer.nativeWindow = nullptr;
}

TEST(CWindowRenderer, SteadyFramesAllocateNothingAndStartNoThread)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the sanitizers keep their own allocator";
	CScene scene("<test:fill-view name='back' color='Back'/><test:fill-view name='meter' color='Mid' is-dynamic='1'/>"
				 "<test:fill-view name='fade' color='Top' opacity='0.5'/>",
		1000, 600);
	scene.place("back", 0, 0, 1000, 600, true);
	scene.place("meter", 900, 100, 14, 400);
	scene.place("fade", 100, 100, 600, 300);
	CWindowRenderer& renderer = scene.harness->renderer();
	// Fixes the processor count so that the result does not depend on the machine. Sixteen allow
	// five render threads, but 600'000 of area with few draws uses only one.
	renderer.renderProcessors = 16;
	zem::CHeadlessWindow window({0, 0, 1000, 600});
	renderer.nativeWindow = &window;
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(0);
	params.findOrInsertCStr("y")->value.setDouble(0);
	params.findOrInsertCStr("width")->value.setDouble(1000);
	params.findOrInsertCStr("height")->value.setDouble(600);
	// A full repaint costs one render thread; a meter frame runs on the main thread alone.
	auto fullFrame = [&] {
		scene.harness->invalidateAll();
		return renderer.onPaint(params);
	};
	auto meterFrame = [&] {
		scene.view("meter")->invalidate();
		return renderer.onPaint(params);
	};
	// The first frames do the work that is allowed to allocate: set-up, background caches and
	// starting the render thread, which is parked afterwards.
	for (int warm = 0; warm < 3; ++warm)
	{
		ASSERT_EQ(fullFrame(), nullptr);
		ASSERT_EQ(meterFrame(), nullptr);
	}
	const int parked = zem::CWorkerThreadPool::parkedThreadCount();
	ASSERT_GE(parked, 1);
	const int drawsBefore = scene.view("back")->draws;
	zem_test::CAllocationCounts counts;
	{
		zem_test::CAllocationScope scope;
		for (int frame = 0; frame < 4; ++frame)
		{
			// Errors are released here rather than asserted, so that only the frames run inside
			// the measured scope.
			zem::CErrorChain::release(fullFrame());
			zem::CErrorChain::release(meterFrame());
		}
		counts = scope.counts();
	}
	EXPECT_EQ(counts.heapCalls, 0u);
	// A thread started during the measured frames would raise the parked count, so an unchanged
	// number means the parked one was used again.
	EXPECT_EQ(zem::CWorkerThreadPool::parkedThreadCount(), parked);
	// Guards against an empty success: no allocations would prove nothing if the frames had drawn
	// nothing.
	EXPECT_GT(scene.view("back")->draws, drawsBefore);
	renderer.nativeWindow = nullptr;
}

} // namespace
} // namespace ZEM_UNITY_ID
