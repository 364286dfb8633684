/*
 * Checks how a view turns its fractional area into whole-pixel draw regions, when it announces
 * area changes, and how its gradient timer and debug overlay behave. CWindow loads a small view
 * tree from markup and opens a headless window on the view "main"; the tests that use it feed
 * rectangles straight to handleViewAreaUpdate and read back the result. A test has to assert that
 * error is empty before it touches the views or the harness, because a failed load leaves them
 * null.
 */
#include "UI/CView.h"

#include "Core/CErrorChain.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CColorSlotTable.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/RasterTestSupport.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CIntRect;
using zem::CObject;
using zem::CString;
using zem::CView;

namespace {

// Counts the events it hears.
class CEventCounter : public CObject
{
public:
	int heard = 0;
};

// The CWindow constructor calls this for each window, so the registry lookup lets repeat calls
// return before the tag is registered a second time.
void registerCounter()
{
	zem_test::registerViewTreeTags();
	if (zem::CClassRegistry::findCreator(CString("test:event-counter")) != nullptr)
		return;
	zem_test::registerTag("test:event-counter", &zem_test::createObject<CEventCounter>, [](zem::CClassDescriptor& d) {
		d.bindEvent("heard", [](CObject* o) -> zem::CErrorChain* {
			++static_cast<CEventCounter*>(o)->heard;
			return nullptr;
		});
	});
}

// Owns the loaded tree and the harness on it. It cannot be copied, since the destructor releases
// root and a copy would release it twice.
struct CWindow
{
	CWindow(const std::string& name, const std::string& body, double width, double height)
	{
		registerCounter();
		root = zem_test::loadViewTree(name, body, error);
		if (root == nullptr || !error.empty())
			return;
		view = zem_test::findIn(root, "main");
		harness = std::make_unique<zem_test::CViewPaintHarness>(view, 0);
		harness->openWindow(width, height, 1.0);
	}
	~CWindow()
	{
		// The harness was built on a view of this tree, so it is destroyed while that view still
		// exists.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CWindow(const CWindow&) = delete;
	CWindow& operator=(const CWindow&) = delete;
	CView* find(const char* path) const { return zem_test::findIn(root, path); }

	// Declared first, so it is constructed before the tree is loaded and destroyed after the
	// destructor body has released the tree.
	zem_test::CSharedObjectScope shared;
	CObject* root = nullptr;
	CView* view = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	std::string error;
};

} // namespace

TEST(CViewDrawing, IntegerRectangles)
{
	struct CCase
	{
		double x, y, width, height;
		CIntRect expected;
	};
	// The expected values fit rounding both edges, halves away from zero, and subtracting: 10.4
	// gives 10, its right edge 30.7 gives 31, so the width is 21. Huge values are limited to
	// ±2^30, and as both edges land on the same limit the size becomes 0.
	const CCase cases[] = {
		{10.4, 0, 20.3, 1, {10, 0, 21, 1}},
		{10.5, -10.5, 1, 1, {11, -11, 1, 1}},
		{-10.5, 0, 0.2, 0, {-11, 0, 1, 0}},
		{0.0039, 0, 0.99, 1, {0, 0, 1, 1}},
		{1e300, -1e300, 1, 1, {1 << 30, -(1 << 30), 0, 0}},
	};
	for (const CCase& c : cases)
		EXPECT_EQ(CView::integerRect(c.x, c.y, c.width, c.height), c.expected) << c.x << " " << c.width;
	EXPECT_EQ(CView::clipRect({50, 60, 10, 10}, {0, 0, 20, 20}), (CIntRect{50, 60, 0, 0})) << "empty keeps its origin";
	// The columns 5 to 15 are cut at 8, which leaves 3; the rows end at 15, inside the limit of
	// 20, so the height stays 10.
	EXPECT_EQ(CView::clipRect({5, 5, 10, 10}, {0, 0, 8, 20}), (CIntRect{5, 5, 3, 10}));
}

TEST(CViewDrawing, RegionsFollowTheArea)
{
	CWindow window("test/drawing/regions.xml",
		"<ui:view name='main'><ui:view name='v'><ui:view name='inner'/></ui:view></ui:view>", 300, 200);
	ASSERT_EQ(window.error, "");
	CView* v = window.find("main.v");
	CView* inner = window.find("main.v.inner");
	zem_test::placeView(v, 10, 20, 20, 30);
	// The position is relative to v, which is only 20 wide, so an x of 40 puts inner entirely
	// beyond its parent.
	zem_test::placeView(inner, 40, 0, 10, 10);
	v->viewArea()->setOpaqueBorder(true, 1, 2, 3, 4);
	EXPECT_EQ(window.harness->layout(), "");
	const zem::CAreaRect exact{10.4, 20, 20.3, 30};
	EXPECT_EQ(zem_test::takeText(v->handleViewAreaUpdate(exact, exact)), "");
	EXPECT_EQ(v->getDrawRegion(0)->rect, (CIntRect{10, 20, 21, 30}));
	EXPECT_EQ(v->getDrawRegion(1)->rect, (CIntRect{10, 20, 21, 30}));
	EXPECT_TRUE(v->getDrawRegion(1)->hasOpaqueRect);
	// The border is taken as left 1, top 2, right 3, bottom 4: x is 10 + 1, y is 20 + 2, the width
	// 21 - 1 - 3 = 17 and the height 30 - 2 - 4 = 24.
	EXPECT_EQ(v->getDrawRegion(1)->opaqueRect, (CIntRect{11, 22, 17, 24}));
	EXPECT_EQ(inner->getDrawRegion(1)->rect.width, 0) << "wholly outside its clip";
	EXPECT_EQ(inner->getDrawRegion(1)->rect.height, 0);

	const int extra = v->addDrawRegion();
	ASSERT_EQ(extra, 2);
	// Coordinates are relative to the view's origin, so 15, 5 becomes 25, 25. Region 0 ends at x =
	// 31, which leaves 6 of the 20 columns in rect, while setRect keeps the size asked for.
	v->setDrawRegion(extra, 15, 5, 20, 5);
	EXPECT_EQ(v->getDrawRegion(2)->setRect, (CIntRect{25, 25, 20, 5}));
	EXPECT_EQ(v->getDrawRegion(2)->rect, (CIntRect{25, 25, 6, 5})) << "clipped to region 0";
	// Regions 0 and 1 follow the view's area; setting or clearing them by index has to leave them
	// unchanged.
	for (int index : {0, 1})
	{
		const CIntRect before = v->getDrawRegion(index)->rect;
		v->setDrawRegion(index, 0, 0, 1, 1);
		v->clearDrawRegion(index);
		EXPECT_EQ(v->getDrawRegion(index)->rect, before);
	}
	v->clearDrawRegion(2);
	EXPECT_TRUE(v->getDrawRegion(2)->rect.isEmpty());

	// An opaque border larger than the view leaves no opaque rectangle.
	v->viewArea()->setOpaqueBorder(true, 20, 20, 20, 20);
	// Two borders of 20 exceed both the width 21 and the height 30. The rectangles are the same as
	// in the first call, yet the new border has to be taken up.
	EXPECT_EQ(zem_test::takeText(v->handleViewAreaUpdate(exact, exact)), "");
	EXPECT_FALSE(v->getDrawRegion(1)->hasOpaqueRect);
}

TEST(CViewDrawing, AutoRatioAndAreaUpdateEvents)
{
	CWindow window("test/drawing/ratio.xml",
		"<ui:view name='main'><ui:view name='v' is-scrollable='1' is-auto-ratio-x='1' offset-x='0.4'/>"
		"<test:event-counter name='counter'/></ui:view>",
		300, 200);
	ASSERT_EQ(window.error, "");
	CView* v = window.find("main.v");
	auto* counter = dynamic_cast<CEventCounter*>(window.root->findObject(CString("main.counter")));
	ASSERT_NE(counter, nullptr);
	counter->listenObject(v->getFullName(), CString("view-area-update"), CString("heard"));
	// The view has to be asked for area updates first; the request sets the flag checked next.
	EXPECT_EQ(zem_test::takeText(v->runEvent(CString("request-view-area-updates"))), "");
	ASSERT_TRUE(v->isViewAreaUpdateRequested);
	ASSERT_TRUE(counter->isListening(v->getFullName(), CString("view-area-update"))) << zem_test::text(v->getFullName());

	struct CCase
	{
		double content, ratio, offset;
	};
	// The view is 300 wide. Content of 400 gives a ratio of 300 / 400 = 0.75 and limits the offset
	// to 1 - 0.75 = 0.25. Content of 301.5 overflows by so little that it counts as fitting, with
	// ratio 1 and offset 0.
	const CCase cases[] = {{400, 0.75, 0.25}, {301.5, 1.0, 0.0}, {0.5, 1.0, 0.0}};
	for (const CCase& c : cases)
	{
		// The previous case may have pulled the offset down, so each one starts again from 0.4.
		EXPECT_EQ(zem_test::takeText(v->setAttrDouble(CString("offset-x"), 0.4, true)), "");
		zem_test::placeView(v, 0, 0, 300, 100);
		v->viewArea()->setCompactWidth(c.content);
		EXPECT_EQ(window.harness->layout(), "");
		zem::CErrorChain::release(v->handleViewAreaUpdate(v->viewArea()->totalRect(), v->viewArea()->clipRect()));
		EXPECT_DOUBLE_EQ(v->getAttrDouble("ratio-x"), c.ratio) << c.content;
		EXPECT_DOUBLE_EQ(v->getAttrDouble("offset-x"), c.ratio < 1 ? c.offset : 0.4 > 1 - c.ratio ? 0.0 : 0.4)
			<< c.content;
	}

	const int heard = counter->heard;
	EXPECT_GT(heard, 0);
	// Feeding back the stored rectangles must not raise the event; moving x by 1 below raises it
	// exactly once.
	zem::CErrorChain::release(v->handleViewAreaUpdate(v->lastTotalRect, v->lastClipRect));
	EXPECT_EQ(counter->heard, heard) << "the same rectangles again";
	zem::CAreaRect moved = v->lastClipRect;
	moved.x += 1;
	zem::CErrorChain::release(v->handleViewAreaUpdate(moved, moved));
	EXPECT_EQ(counter->heard, heard + 1);
}

TEST(CViewDrawing, GradientPhaseAndDebugOverlay)
{
	CWindow window("test/drawing/gradient.xml",
		"<ui:view name='main'><ui:view name='v'><ui:view name='child'/></ui:view></ui:view>", 240, 144);
	ASSERT_EQ(window.error, "");
	CView* v = window.find("main.v");
	zem::CWindowSharedData& data = *v->getSharedData();
	// Set before the animation is switched on, because the start time is taken from frameTime.
	data.frameTime = 10.0;
	EXPECT_EQ(zem_test::takeText(v->setAttr(CString("is-gradient-animated"), CString("1"), true)), "");
	EXPECT_TRUE(window.find("main.v.child")->isGradientAnimated) << "the subtree animates together";
	EXPECT_EQ(v->gradientStartTime, 10.0);
	struct CCase
	{
		double time, phase;
	};
	// About 0.987. The phase starts at 0, passes 0.5 after a quarter of the period and reaches 1
	// after half of it.
	const double period = std::numbers::pi * std::numbers::pi / 10.0;
	for (const CCase& c : {CCase{10.0, 0.0}, CCase{10.0 + period / 2, 1.0}, CCase{10.0 + period / 4, 0.5}})
	{
		data.frameTime = c.time;
		EXPECT_EQ(zem_test::takeText(v->runEvent(CString("gradient-timer"))), "");
		EXPECT_NEAR(v->getColorSlots()->gradientPhase, c.phase, 1e-12) << c.time;
	}
	EXPECT_EQ(zem_test::takeText(v->setAttr(CString("is-gradient-animated"), CString("0"), true)), "");
	// The phase is back at 0 once the timer event has run with the animation off.
	EXPECT_EQ(zem_test::takeText(v->runEvent(CString("gradient-timer"))), "");
	EXPECT_EQ(v->getColorSlots()->gradientPhase, 0.0);

	// The debug overlay XORs region 1 within the sector.
	zem::CAreaRect rect{4, 4, 8, 6};
	EXPECT_EQ(zem_test::takeText(v->handleViewAreaUpdate(rect, rect)), "");
	zem::CSector& sector = *window.view->getSectorMap()->sectorAt(0, 0);
	zem_test::fillWord(*sector.dc, zem_test::word(1, 2, 3, 255));
	sector.target = sector.dc;
	// The region covers columns 4 to 11, but the clip ends before column 6, so only columns 4 and
	// 5 may change.
	sector.clip = {0, 0, 6, 144};
	v->drawDebugRegion(sector, 1);
	// The mask is 255, 255, 64, 255, so alpha 255 turns into 0.
	EXPECT_EQ(sector.dc->pixelWord(4, 4), zem_test::word(1 ^ 255, 2 ^ 255, 3 ^ 64, 0));
	EXPECT_EQ(sector.dc->pixelWord(6, 4), zem_test::word(1, 2, 3, 255)) << "outside the sector's clip";
	EXPECT_EQ(sector.dc->pixelWord(3, 4), zem_test::word(1, 2, 3, 255));
}

} // namespace
} // namespace ZEM_UNITY_ID
