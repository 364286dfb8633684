// The curve surface's point selection over a headless tree: which points may be selected, the
// click and segment selection, stepping by pixel x, the current and pending band and their link to
// the layer's selection parameter, and the carry-over between the selections of two keys.
#include "UI/Controls/CControlSurfaceSelection.h"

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

// The value is one-based: 0 says no band and n names point n - 1, so 3 stands for point 2. Each
// group has its own value, unlike with the bridged parameter below.
constexpr const char* kSimpleSelection =
	"<ui:ui-param name='ui-param-sel' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='0'/>";
// The fixed group selector makes every group read the same element of the bridge, which is what
// lets clicked points follow into another group's selection.
constexpr const char* kBridgedSelection = "<ui:ui-param name='ui-param-sel' bridge='ui.sel-bridge' element='0' group-selector='0'/>";

// Puts extra child elements inside the layer, just before its last closing tag. The text from
// boundLayerXml() must contain that tag: without it rfind() gives npos and insert() throws.
std::string layerWith(const std::string& extra, const std::string& attrs = "is-editable='true'")
{
	std::string layer = zem_test::boundLayerXml(attrs);
	layer.insert(layer.rfind("</ui:control-surface-layer>"), extra);
	return layer;
}

// Four bands make points 0 to 3 valid, so {0, 4} is the first reference past the count.
zem_test::CBandRows fourBands()
{
	zem_test::CBandRows rows;
	rows.count = 4.0;
	return rows;
}

// One 10 x 10 view per point, centred at (x, 50) view pixels, in list order.
zem::CArray<CPointView> viewsAt(const std::vector<std::pair<double, int>>& centres)
{
	// Each pair is a pixel x and a point index of layer 0. A centre at 20 gives a hit rectangle
	// from 15 to 25 in x and from 45 to 55 in y, which the click positions in the tests rely on.
	zem::CArray<CPointView> views;
	for (const auto& [x, point] : centres)
		*views.add() = CPointView{x, 50.0, x - 5.0, 45.0, 10.0, 10.0, 0, point};
	return views;
}

// Keeps the order of the selection's list. A point of any layer but 0 is folded into a negative
// number, so point 2 of another layer becomes -102 and cannot pass for an expected point.
std::vector<int> selectedPoints(const zem::CControlSurfaceSelection& selection)
{
	std::vector<int> made;
	for (const CPointRef& ref : selection.getPoints())
		made.push_back(ref.layer == 0 ? ref.point : -100 - ref.point);
	return made;
}

struct CSelectionTree
{
	// The constructor only builds; each test checks tree.error() itself where a failed build would
	// blur its result. The segment distance of 5 is what the segment click test measures against.
	explicit CSelectionTree(const std::string& selectionXml = kSimpleSelection)
		: tree("max-dist-to-segment='5'", layerWith(selectionXml), fourBands())
	{
	}

	// Looked up anew on each call, because switchSelectionSet() puts another object in its place.
	// A test that needs the earlier selection has to keep its address before the switch.
	zem::CControlSurfaceSelection& selection() const { return *tree.surface->getSelection(); }
	zem::CUIParam* param(const char* name) const { return tree.tree->param(("main.plot.cs.main." + std::string(name)).c_str()); }
	double selectionParam() const { return param("ui-param-sel")->getValue(0)[0]; }

	CControlSurfaceTree tree;
};

TEST(CControlSurfaceSelection, OnlySelectablePointsAreAddedAndEachOnce)
{
	struct CCase
	{
		const char* name;
		double hidePoints;
		bool isInactive;
		bool isFreeform;
		CPointRef ref;
		std::vector<int> expected;
	} cases[] = {
		{"a point", 0.0, false, false, {0, 1}, {1}},
		{"past the count", 0.0, false, false, {0, 4}, {}},
		{"no such layer", 0.0, false, false, {1, 0}, {}},
		{"hidden points", 1.0, false, false, {0, 1}, {}},
		{"inactive layer", 0.0, true, false, {0, 1}, {}},
		{"drawn freehand", 0.0, false, true, {0, 1}, {}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CSelectionTree fixture(std::string(kSimpleSelection) +
			"<ui:ui-param name='ui-param-hide-points' is-simple-attr='true' simple-min-value='0' simple-max-value='1' simple-def-value='0'/>");
		ASSERT_EQ(fixture.tree.error(), "");
		// The flag is set through the parameter after the build, while the two layer flags below
		// are written straight into the layer data. All three must be in place before the first
		// add().
		fixture.param("ui-param-hide-points")->setValue(0, -1, zem::CUIParamValues(c.hidePoints));
		zem::CControlSurfaceStructs::CLayerData* layer = fixture.tree.surface->getLayer(0);
		layer->inactive = c.isInactive;
		layer->freeformOn = c.isFreeform;
		fixture.selection().add(c.ref, true);
		// The second add of the same reference must change nothing: an accepted point stays at one
		// entry in both lists, a refused one at none.
		fixture.selection().add(c.ref, true);
		EXPECT_EQ(selectedPoints(fixture.selection()), c.expected);
		EXPECT_EQ(fixture.selection().getClickedPoints().count(), static_cast<int>(c.expected.size()));
	}

	CSelectionTree fixture;
	fixture.selection().add(CPointRef{0, 2}, true);
	// Adding the point again without the click flag keeps its single entry in the selection but
	// takes it out of the clicked points.
	fixture.selection().add(CPointRef{0, 2});
	EXPECT_EQ(selectedPoints(fixture.selection()), std::vector<int>{2});
	EXPECT_TRUE(fixture.selection().getClickedPoints().isEmpty()) << "added without a click it is no clicked point";
}

// Views at x 50, 10, 30, 10 (points 0..3): by pixel x the order is 1, 3 (equal x in list order),
// 2, 0, wrapping at both ends.
TEST(CControlSurfaceSelection, SelNextAndSelPrevStepByPixelXWithWrap)
{
	struct CCase
	{
		int current;
		int direction;
		int expected;
	} cases[] = {
		{-1, 1, 0},
		{-1, -1, 0},
		{0, 1, 1},
		{1, -1, 0},
		{1, 1, 3},
		{3, 1, 2},
		{3, -1, 1},
		{2, 1, 0},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "from " << c.current << " by " << c.direction);
		CSelectionTree fixture;
		ASSERT_EQ(fixture.tree.error(), "");
		fixture.tree.surface->setPointViews(viewsAt({{50.0, 0}, {10.0, 1}, {30.0, 2}, {10.0, 3}}));
		// With no current point either direction lands on point 0, the first in the list, and not
		// on point 1, which is the leftmost at x 10.
		if (c.current >= 0)
		{
			ASSERT_EQ(zem_test::takeText(fixture.selection().setCurrentPoint(CPointRef{0, c.current})), "");
		}
		// An extra selected point makes it visible that a step replaces the selection instead of
		// adding to it.
		fixture.selection().add(CPointRef{0, 2}, true);
		// Traced in the order 1, 3, 2, 0: from point 3 forward comes point 2, and from point 0
		// forward the step wraps to point 1.
		ASSERT_EQ(zem_test::takeText(c.direction > 0 ? fixture.tree.surface->onSelNext() : fixture.tree.surface->onSelPrev()), "");
		EXPECT_EQ(selectedPoints(fixture.selection()), std::vector<int>{c.expected}) << "the step replaces the selection";
		EXPECT_EQ(fixture.selectionParam(), c.expected + 1.0);
		EXPECT_EQ(fixture.tree.surface->getPendingPoint(), (CPointRef{0, c.expected})) << "current at the next drawing";
		// A step only leaves a pending point. The commit, which otherwise comes with the drawing,
		// moves it to the current point, so the check after it would fail without this call.
		fixture.selection().commitPendingPoint();
		EXPECT_EQ(fixture.tree.surface->getCurrentPoint(), (CPointRef{0, c.expected}));
	}
}

TEST(CControlSurfaceSelection, SimpleXYCurvesHaveNoBandToStepThrough)
{
	CControlSurfaceTree tree("is-simple-xy-param-mode='true'", zem_test::simpleXYLayerXml());
	ASSERT_EQ(tree.error(), "");
	// Two views at different x would give a step a target for a layer with bands. Here the call
	// has to succeed and still leave the selection empty.
	tree.surface->setPointViews(viewsAt({{50.0, 0}, {10.0, 1}}));
	ASSERT_EQ(zem_test::takeText(tree.surface->onSelNext()), "");
	EXPECT_TRUE(tree.surface->getSelection()->getPoints().isEmpty());
}

// Clicks: a click selects and names the band; a toggle click on the current band deselects it and
// the selection parameter says no band, which also ends the current band.
TEST(CControlSurfaceSelection, AToggleClickOnTheCurrentPointDeselectsIt)
{
	CSelectionTree fixture;
	ASSERT_EQ(fixture.tree.error(), "");
	fixture.tree.surface->setPointViews(viewsAt({{20.0, 0}, {40.0, 1}, {60.0, 2}}));
	// The first argument is the toggle flag and the third allows segments. The position (61, 52)
	// is off the centre of point 2 but inside its rectangle, 55 to 65 by 45 to 55.
	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(false, true, false, 61.0, 52.0)), "");
	EXPECT_EQ(selectedPoints(fixture.selection()), std::vector<int>{2});
	EXPECT_EQ(fixture.selection().getClickedPoints().count(), 1);
	EXPECT_EQ(fixture.selectionParam(), 3.0);
	fixture.selection().commitPendingPoint();
	ASSERT_EQ(fixture.tree.surface->getCurrentPoint(), (CPointRef{0, 2}));
	// This attribute is zero-based with -1 for none, while the selection parameter is one-based
	// with 0 for none: point 2 reads as 2 here and as 3 there.
	EXPECT_EQ(fixture.tree.surface->getAttrInt("curpos-band-sel"), 2);

	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(true, true, false, 38.0, 50.0)), "");
	EXPECT_EQ(selectedPoints(fixture.selection()), (std::vector<int>{2, 1})) << "a toggle click adds another point";
	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(true, true, false, 40.0, 50.0)), "");
	// A toggle click deselects the band that is current, so point 2 has to be named again before
	// the click at 60 can take it out.
	ASSERT_EQ(zem_test::takeText(fixture.selection().setCurrentPoint(CPointRef{0, 2})), "");
	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(true, true, false, 60.0, 50.0)), "");
	EXPECT_TRUE(fixture.selection().getPoints().isEmpty());
	EXPECT_EQ(fixture.selectionParam(), 0.0);
	// Ending the current band takes effect at once. Naming one waits for commitPendingPoint(),
	// which is why no commit stands before this check.
	EXPECT_TRUE(fixture.tree.surface->getCurrentPoint().isNone());
	EXPECT_EQ(fixture.tree.surface->getAttrInt("curpos-band-sel"), -1);

	// The rightmost rectangle ends at 65, so 90 hits no view.
	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(false, true, false, 90.0, 50.0)), "");
	EXPECT_TRUE(fixture.selection().getPoints().isEmpty()) << "a click beside every point selects nothing";
	// There is a view at 60, but its point is no longer selected; both are needed for a hit.
	EXPECT_FALSE(fixture.selection().isSelectedPointViewAt(60.0, 50.0));
}

// The host (or another control) names band 3: point 2 becomes current at the next drawing; 0 ends
// it. Nothing selected: every element counts as selected; otherwise the level of the selected bands.
TEST(CControlSurfaceSelection, TheSelectionParameterNamesTheCurrentPoint)
{
	CSelectionTree fixture;
	ASSERT_EQ(fixture.tree.error(), "");
	zem::CUIParam* sel = fixture.param("ui-param-sel");
	zem::CUIParam* x = fixture.param("ui-param-x");
	zem::CUIParam* y = fixture.param("ui-param-y");
	// With an empty selection the elements of x and y all count as selected, so a value control
	// works on every band.
	for (int e = 0; e < 4; ++e)
		EXPECT_TRUE(fixture.tree.surface->isSelectedParamElement(y, e) && fixture.tree.surface->isSelectedParamElement(x, e));

	sel->setValue(0, -1, zem::CUIParamValues(3.0));
	EXPECT_TRUE(fixture.tree.surface->getCurrentPoint().isNone()) << "not before the drawing";
	fixture.selection().commitPendingPoint();
	EXPECT_EQ(fixture.tree.surface->getCurrentPoint(), (CPointRef{0, 2}));
	// The commit empties the pending point as it fills the current one, so a further drawing has
	// nothing left to apply.
	EXPECT_TRUE(fixture.tree.surface->getPendingPoint().isNone());
	EXPECT_EQ(fixture.tree.surface->getAttrInt("curpos-band-sel"), 2);
	EXPECT_EQ(selectedPoints(fixture.selection()), std::vector<int>{2});
	EXPECT_TRUE(fixture.tree.surface->isSelectedParamElement(y, 2));
	EXPECT_FALSE(fixture.tree.surface->isSelectedParamElement(y, 1));
	EXPECT_FALSE(fixture.tree.surface->isSelectedParamElement(x, 2)) << "a value control scales the level only";

	// A value of 0 clears the current point directly, with no commit in between.
	sel->setValue(0, -1, zem::CUIParamValues(0.0));
	EXPECT_TRUE(fixture.tree.surface->getCurrentPoint().isNone());
	EXPECT_EQ(fixture.tree.surface->getAttrInt("curpos-band-sel"), -1);
}

// A segment click selects both its ends; the release puts back what was selected at the press.
TEST(CControlSurfaceSelection, ASegmentClickSelectsBothEnds)
{
	CSelectionTree fixture;
	ASSERT_EQ(fixture.tree.error(), "");
	fixture.tree.surface->setPointViews(viewsAt({{20.0, 0}, {80.0, 1}}));
	zem::CArray<zem::CControlSurfaceStructs::CSegment> segments;
	zem::CControlSurfaceStructs::CSegment* made = segments.add();
	// The segment runs from point 1 on the right to point 0 on the left. Its points are selected
	// start first, which gives the 1, 0 at the end of the expected list.
	made->start = CPointRef{0, 1};
	made->end = CPointRef{0, 0};
	made->x[0] = 80.0;
	// The segment lies at y 20 and the views at y 50, so a click at y 22 misses every view but is
	// 2 pixels from the segment, within the limit of 5.
	made->y[0] = 20.0;
	made->x[1] = 20.0;
	made->y[1] = 20.0;
	fixture.tree.surface->setSegments(segments);
	fixture.selection().add(CPointRef{0, 3}, true);
	// The snapshot holds point 3 alone. It must be taken before the clicks, since
	// restorePressSnapshot() puts back exactly this state and empties the segment points.
	fixture.selection().savePressSnapshot();
	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(false, true, false, 50.0, 22.0)), "");
	EXPECT_EQ(fixture.selection().getSegment(), -1) << "without the segment flag";
	ASSERT_EQ(zem_test::takeText(fixture.selection().selectAt(false, true, true, 50.0, 22.0)), "");
	EXPECT_EQ(fixture.selection().getSegment(), 0);
	// Point 3 is still there: neither the click that hit nothing nor the segment click cleared the
	// earlier selection.
	EXPECT_EQ(selectedPoints(fixture.selection()), (std::vector<int>{3, 1, 0}));
	ASSERT_EQ(fixture.selection().getSegmentPoints().count(), 2);
	EXPECT_EQ(fixture.selection().getSegmentPoints()[0], (CPointRef{0, 1}));
	EXPECT_EQ(fixture.selection().getSegmentPoints()[1], (CPointRef{0, 0}));
	fixture.selection().restorePressSnapshot();
	EXPECT_EQ(selectedPoints(fixture.selection()), std::vector<int>{3});
	EXPECT_TRUE(fixture.selection().getSegmentPoints().isEmpty());
}

// Another group's selection: with a selection parameter every group shares, the clicked points
// follow; points added otherwise and selections of group-own parameters stay behind.
TEST(CControlSurfaceSelection, ClickedPointsOfASharedSelectionParameterCarryOver)
{
	struct CCase
	{
		const char* selectionXml;
		std::vector<int> carried;
	} cases[] = {
		{kBridgedSelection, {1}},
		{kSimpleSelection, {}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.selectionXml);
		CSelectionTree fixture(c.selectionXml);
		ASSERT_EQ(fixture.tree.error(), "");
		// One point is added with the click flag and one without; only the first may show up in
		// the other group's selection.
		fixture.selection().add(CPointRef{0, 1}, true);
		fixture.selection().add(CPointRef{0, 2});
		zem::CControlSurfaceSelection* before = &fixture.selection();
		// The request only notes the key; the selection is exchanged in switchSelectionSet(). The
		// old object lives on under its key, so the pointer kept above stays usable.
		fixture.tree.surface->requestSelectionKey(zem::CString("Group=1,Bridge=ui.x-bridge"));
		ASSERT_EQ(zem_test::takeText(fixture.tree.surface->switchSelectionSet()), "");
		ASSERT_NE(&fixture.selection(), before);
		EXPECT_EQ(selectedPoints(fixture.selection()), c.carried);
		EXPECT_EQ(selectedPoints(*before), (std::vector<int>{1, 2})) << "the other group keeps its own";
		fixture.tree.surface->requestSelectionKey(zem::CString("Group=0,Bridge=ui.x-bridge"));
		ASSERT_EQ(zem_test::takeText(fixture.tree.surface->switchSelectionSet()), "");
		EXPECT_EQ(&fixture.selection(), before) << "each key keeps its selection";
	}
}

TEST(CControlSurfaceSelection, ADragSnapshotRestoresTheSelectionAndTheCurrentBand)
{
	CSelectionTree fixture;
	ASSERT_EQ(fixture.tree.error(), "");
	ASSERT_EQ(zem_test::takeText(fixture.selection().setCurrentPoint(CPointRef{0, 1})), "");
	fixture.selection().add(CPointRef{0, 3}, true);
	// The snapshot covers the list {1, 3} and the current band 1. selectOnly() then changes both,
	// and the restore has to bring the parameter back to 2 along with the list.
	fixture.selection().saveForDrag();
	fixture.selection().selectOnly(CPointRef{0, 0});
	EXPECT_EQ(fixture.selectionParam(), 1.0);
	fixture.selection().restoreAfterDrag();
	EXPECT_EQ(selectedPoints(fixture.selection()), (std::vector<int>{1, 3}));
	EXPECT_EQ(fixture.selectionParam(), 2.0);

	// Points past a lowered count are dropped.
	fixture.param("ui-param-count")->setValue(0, -1, zem::CUIParamValues(2.0));
	// A count of 2 leaves points 0 and 1 valid, so point 3 goes and point 1 stays.
	fixture.selection().dropInvalid();
	EXPECT_EQ(selectedPoints(fixture.selection()), std::vector<int>{1});
}

} // namespace
} // namespace ZEM_UNITY_ID
