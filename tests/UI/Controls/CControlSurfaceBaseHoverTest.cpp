// The pointer over the curve surface: the hovered point or segment, the place a drag acts on (a
// grabbed point or a place on a grabbed segment), and a point edited elsewhere bringing the
// pointer and the selection along.
#include "UI/Controls/CControlSurfaceBase.h"

#include "UI/CUIParam.h"
#include "support/ControlSurfaceTree.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;
using CPointView = zem::CControlSurfaceStructs::CPointView;
using CSegment = zem::CControlSurfaceStructs::CSegment;

std::string editableLayer(const std::string& extra = "")
{
	std::string layer = zem_test::boundLayerXml("is-editable='true'");
	layer.insert(layer.rfind("</ui:control-surface-layer>"),
		"<ui:ui-param name='ui-param-sel' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='0'/>" + extra);
	return layer;
}

// Views of points 0 and 1 at (20, 50) and (40, 50), 10 x 10; a segment from point 0 to point 1
// drawn from (20, 20) to (80, 20).
void placeViewsAndSegment(zem_test::CCountingControlSurface& surface, const CPointRef& segmentStart = {0, 0})
{
	zem::CArray<CPointView> views;
	*views.add() = CPointView{20.0, 50.0, 15.0, 45.0, 10.0, 10.0, 0, 0};
	*views.add() = CPointView{40.0, 50.0, 35.0, 45.0, 10.0, 10.0, 0, 1};
	surface.setPointViews(views);
	zem::CArray<CSegment> segments;
	CSegment* segment = segments.add();
	segment->start = segmentStart;
	segment->end = segmentStart.point == 0 ? CPointRef{0, 1} : CPointRef{0, 0};
	segment->x[0] = 20.0;
	segment->y[0] = 20.0;
	segment->x[1] = 80.0;
	segment->y[1] = 20.0;
	surface.setSegments(segments);
}

TEST(CControlSurfaceBase, TheHoverFindsThePointElseTheSegment)
{
	struct CCase
	{
		double x;
		double y;
		bool isHidden;
		CPointRef point;
		int segment;
	} cases[] = {
		{21.0, 51.0, false, {0, 0}, -1},
		{36.0, 50.0, false, {0, 1}, -1},
		{50.0, 21.0, false, {}, 0},
		{50.0, 30.0, false, {}, -1},
		{21.0, 51.0, true, {}, -1},
		{50.0, 21.0, true, {}, -1},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.isHidden ? " hidden" : ""));
		CControlSurfaceTree tree("max-dist-to-segment='5' is-snap-add-band='true'", editableLayer());
		ASSERT_EQ(tree.error(), "");
		placeViewsAndSegment(*tree.surface);
		tree.surface->getLayer(0)->hidePoints = c.isHidden;
		tree.surface->setMouseOutside(false);
		ASSERT_EQ(zem_test::takeText(tree.surface->updateHover(c.x, c.y)), "");
		EXPECT_EQ(tree.surface->getHoveredPoint(), c.point);
		EXPECT_EQ(tree.surface->getHoveredPoints().count(), c.point.isNone() ? 0 : 1);
		EXPECT_EQ(tree.surface->getHoveredSegment(), c.segment);
		EXPECT_TRUE(tree.surface->getHoveredSlider().isNone());
		EXPECT_TRUE(tree.surface->isReadoutsMarked());
		// The stand-in graph has no curves to snap to.
		EXPECT_EQ(tree.surface->getSnapX(), 0.0);
		EXPECT_EQ(tree.surface->getSnapY(), 0.0);
	}
}

// Plot (10, 5, 200, 100); point 0 at (0.1, 0.5), point 1 at (0.2, 0.6).
TEST(CControlSurfaceBase, TheFocusIsTheGrabbedPointOrThePlaceOnTheGrabbedSegment)
{
	struct CCase
	{
		const char* name;
		CPointRef grabbed;
		bool isGlued;
		int segment;
		CPointRef segmentStart;
		bool expected;
		double x;
		double y;
	} cases[] = {
		{"nothing grabbed", {}, false, -1, {0, 0}, false, 0.0, 0.0},
		{"a point past the count", {0, 3}, false, -1, {0, 0}, false, 0.0, 0.0},
		{"a point", {0, 0}, false, -1, {0, 0}, true, 30.0, 55.0},
		{"a point on the curve", {0, 0}, true, -1, {0, 0}, true, 30.0, 25.0},
		{"a quarter along a segment", {}, false, 0, {0, 0}, true, 35.0, 52.5},
		{"a quarter along a segment drawn backwards", {}, false, 0, {0, 1}, true, 45.0, 47.5},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CControlSurfaceTree tree("max-dist-to-segment='5'", editableLayer());
		ASSERT_EQ(tree.error(), "");
		tree.surface->setPlot(10.0, 5.0, 200.0, 100.0);
		placeViewsAndSegment(*tree.surface, c.segmentStart);
		tree.surface->getPoint(CPointRef{0, 0})->curveValue = 0.8;
		tree.surface->setGluedReposition(c.isGlued);
		tree.surface->setGrabbedPoint(c.grabbed);
		if (c.segment >= 0)
		{
			ASSERT_EQ(zem_test::takeText(tree.surface->getSelection()->selectAt(false, true, true, 50.0, 21.0)), "");
			tree.surface->setGrabbedSegment(c.segment, 0.25);
		}
		double x = -1.0;
		double y = -1.0;
		EXPECT_EQ(tree.surface->getFocusPosition(x, y), c.expected);
		if (c.expected)
		{
			EXPECT_NEAR(x, c.x, 1e-9);
			EXPECT_NEAR(y, c.y, 1e-9);
		}
	}
}

// A point whose edit should bring the pointer along becomes the whole selection once its new
// values arrive; a point outside the changed elements keeps waiting.
TEST(CControlSurfaceBase, AnEditedPointBringsThePointerAndTheSelection)
{
	zem_test::CBandRows rows;
	rows.count = 4.0;
	CControlSurfaceTree tree("", editableLayer(), rows);
	ASSERT_EQ(tree.error(), "");
	tree.surface->getSelection()->add(CPointRef{0, 0}, true);
	tree.surface->getPoint(CPointRef{0, 1})->cursorFollowPending = true;
	tree.surface->getPoint(CPointRef{0, 2})->cursorFollowPending = true;
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 2, {0.65}), "");
	EXPECT_FALSE(tree.point(2)->cursorFollowPending);
	EXPECT_TRUE(tree.point(1)->cursorFollowPending);
	ASSERT_EQ(tree.surface->getSelection()->getPoints().count(), 1);
	EXPECT_EQ(tree.surface->getSelection()->getPoints()[0], (CPointRef{0, 2}));
	EXPECT_EQ(tree.tree->param("main.plot.cs.main.ui-param-sel")->getValue(0)[0], 3.0);
	EXPECT_EQ(zem_test::takeText(tree.surface->onGraphUpdated()), "") << "no graph to sample: nothing to do";
}

// A simple-xy curve whose group holds no points yet shows the points of the first group that
// holds some, as the bridge stores them.
TEST(CControlSurfaceBase, AnEmptySimpleXYGroupShowsTheFirstStoredGroup)
{
	std::string layer = zem_test::simpleXYLayerXml();
	layer.replace(layer.find("group-selector='0'"), 18, "group-selector='1'");
	CControlSurfaceTree tree("is-simple-xy-param-mode='true'", layer);
	ASSERT_EQ(tree.error(), "");
	ASSERT_EQ(tree.tree->param("main.plot.cs.main.ui-param-xy")->getElementCount(), 0);
	tree.surface->refreshLayer(0);
	ASSERT_EQ(tree.record()->pointCount, 3);
	const double expected[][2] = {{0.5, 0.1}, {0.2, 0.2}, {0.8, 0.3}};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NEAR(tree.point(i)->x, expected[i][0], 1e-12);
		EXPECT_NEAR(tree.point(i)->rawY, expected[i][1], 1e-12);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
