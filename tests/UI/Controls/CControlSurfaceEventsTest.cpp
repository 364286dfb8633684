// The curve surface's left button and commands over a headless tree whose recording client
// keeps every command: clicks and rubber bands, the drag arithmetic, the undo step a gesture
// makes, the update timer and the pointer a gesture hides.
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Platform/CMainLoop.h"
#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "support/ControlSurfaceDrawing.h"
#include "support/ControlSurfaceTree.h"
#include "support/PngWriter.h"
#include "support/VizExchangeFixture.h"
#include "support/ErrorText.h"
#include "support/AllocationHook.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;

// The plot: 160 x 80 pixels at (20, 10), so one eighth of its height is 10 pixels.
constexpr double kPlotX = 20.0;
constexpr double kPlotY = 10.0;
// The drag distances in the tests come from this size: 16 pixels to the right are 0.1 in x, and 8
// pixels up are 0.1 in y. A change of either constant changes the expected values that are written
// out as plain numbers, such as 0.6 or 0.625.
constexpr double kPlotWidth = 160.0;
constexpr double kPlotHeight = 80.0;

// Puts the selection parameter just before the layer's closing tag, so it becomes the last child
// of the layer. If the tag were missing, rfind would give npos and the insert would throw. The
// range 0 to 32 leaves 0 for "no point", with band i stored as i + 1.
std::string layerWithSelection(const std::string& attrs)
{
	std::string layer = zem_test::boundLayerXml(attrs);
	layer.insert(layer.rfind("</ui:control-surface-layer>"),
		"<ui:ui-param name='ui-param-sel' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='0'/>");
	return layer;
}

// The number of bands is the length of x, and y must have the same length, which is not checked
// here. Each band gets the bandwidth 0.25, the start value that the bandwidth tests count from,
// and the mode 1, which is not the off mode 0.
zem_test::CBandRows rowsOf(std::vector<double> x, std::vector<double> y)
{
	zem_test::CBandRows rows;
	rows.count = static_cast<double>(x.size());
	rows.x = x;
	rows.y = y;
	rows.bw.assign(x.size(), 0.25);
	rows.mode.assign(x.size(), 1.0);
	return rows;
}

// A surface with a plot and point views, driven by pointer events as the window routes them.
// Opened in a painting window, the drawing lays out the plot and the point views; otherwise the
// plot is the fixed one above.
struct CDragSurface
{
	// With every band parameter the layer has the previous filter types and the dynamics too.
	CDragSurface(const std::string& surfaceAttrs, const std::string& layerAttrs, const zem_test::CBandRows& rows, bool isPainted = false,
		bool hasEveryParam = false)
		: drawn(std::make_unique<zem_test::CDrawnSurface>("timer-tag='ui:update-timer' is-selection-area-enabled='true' " + surfaceAttrs,
			  hasEveryParam ? zem_test::fullLayerXml(layerAttrs) : layerWithSelection(layerAttrs), rows))
		, tree(drawn->tree)
	{
		// Without a surface the constructor stops here, and the tests find the reason in
		// tree.error(), which they assert to be empty before they use any helper. The helpers
		// themselves go through tree.surface without a check.
		if (tree.surface == nullptr)
			return;
		if (isPainted)
			drawn->open(1.0, 240.0, 120.0);
		else
		{
			// The plot comes first, because xOf() and yOf() and the places of the point views have
			// to agree on the same rectangle; otherwise a press on a computed centre could miss
			// its point.
			tree.surface->setPlot(kPlotX, kPlotY, kPlotWidth, kPlotHeight);
			tree.surface->placePointViews();
		}
		// The window well inside the screen, so that no drag step wraps the pointer around.
		zem::CWindowRenderer* window = tree.surface->getWindowRenderer();
		window->isCreated = true;
		window->actualX = window->actualY = 300.0;
		ignoreError(window->setAttrDouble(zem::CString("actual-x"), 300.0, false));
		ignoreError(window->setAttrDouble(zem::CString("actual-y"), 300.0, false));
	}
	static void ignoreError(zem::CErrorChain* error) { zem_test::takeText(error); }
	// The pointer in view pixels.
	void pointerInView(double& x, double& y) const
	{
		// Undoes the sum that send() makes: window origin plus view offset plus view pixel. It
		// reads the pointer position and not the event position, since the caller wants to know
		// where the surface left the pointer after a drag.
		const zem::CHIDInfo* pointer = tree.surface->getHIDInfo();
		double originX = 0.0;
		double originY = 0.0;
		tree.surface->getWindowOrigin(originX, originY);
		const zem::CAreaRect& total = tree.surface->viewArea()->totalRect();
		x = pointer->pointerX - originX - total.x;
		y = pointer->pointerY - originY - total.y;
	}
	zem::CControlSurfaceEvents* surface() const { return tree.surface; }
	// Point i's centre in view pixels.
	double xOf(int i) const { return tree.surface->getPlotX() + tree.point(i)->x * tree.surface->getPlotWidth(); }
	// The value y grows upwards while pixels grow downwards, hence 1 - y: in the fixed plot y =
	// 0.75 lies at 10 + 0.25 * 80 = 30. Both helpers read the surface's present point, so after a
	// drag they give its new place.
	double yOf(int i) const { return tree.surface->getPlotY() + (1.0 - tree.point(i)->y) * tree.surface->getPlotHeight(); }

	// Delivers one pointer event and returns its error text, empty on success. The shared pointer
	// data is set before the event runs and holds window pixels, while the event's own x and y are
	// view pixels. Modifiers that are not named are left out of the parameters rather than set to
	// 0.
	std::string send(const char* event, double x, double y, std::vector<const char*> modifiers = {}, bool isLeft = true)
	{
		zem::CHIDInfo* pointer = tree.surface->getHIDInfo();
		double originX = 0.0;
		double originY = 0.0;
		tree.surface->getWindowOrigin(originX, originY);
		const zem::CAreaRect& total = tree.surface->viewArea()->totalRect();
		pointer->eventX = pointer->pointerX = originX + total.x + x;
		pointer->eventY = pointer->pointerY = originY + total.y + y;
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		params.findOrInsertCStr("button")->value.setInt(76);
		// A release passes isLeft as false, so the event says that the left button is no longer
		// down.
		params.findOrInsertCStr("is-button-l")->value.setInt(isLeft ? 1 : 0);
		for (const char* modifier : modifiers)
			params.findOrInsertCStr(modifier)->value.setInt(1);
		// The next moveBy() and release() start from here. This is the last position sent, not the
		// pointer's: if the surface itself moves the pointer, these two do not follow.
		lastX = x;
		lastY = y;
		std::string error = zem_test::takeText(tree.surface->runEvent(zem::CString(event), params), true);
		// The drawing's next frame makes a newly selected band the current one.
		tree.surface->getSelection()->commitPendingPoint();
		return error;
	}
	std::string press(double x, double y, std::vector<const char*> modifiers = {}) { return send("mouse-press", x, y, modifiers); }
	std::string release(std::vector<const char*> modifiers = {}) { return send("mouse-release", lastX, lastY, modifiers, false); }
	// Pixel by pixel from the last position, as a real pointer reports a slow movement.
	std::string moveBy(double dx, double dy, std::vector<const char*> modifiers = {})
	{
		// The longer of the two distances, cut to whole pixels, gives the number of events: (16,
		// -8) becomes 16 moves of (1, -0.5). A distance below one pixel, such as 0.4, still sends
		// one event instead of none.
		const int steps = std::max(1, static_cast<int>(std::max(std::abs(dx), std::abs(dy))));
		// The start is copied because send() overwrites lastX and lastY. Each step is computed
		// from this start, so the last one lands on x0 + dx without summed rounding errors.
		const double x0 = lastX;
		const double y0 = lastY;
		std::string errors;
		for (int i = 1; i <= steps; ++i)
			errors += send("mouse-move", x0 + dx * i / steps, y0 + dy * i / steps, modifiers);
		return errors;
	}
	// A whole gesture from the point's present centre, with the modifiers held from the press to
	// the release. The error texts are joined, so an empty result means that no event of the
	// gesture failed.
	std::string drag(int point, double dx, double dy, std::vector<const char*> modifiers = {})
	{
		std::string errors = press(xOf(point), yOf(point), modifiers);
		errors += moveBy(dx, dy, modifiers);
		return errors + release(modifiers);
	}
	// A copy in the selection's own order. The tests compare it as a vector, so the order of the
	// points counts as well as which ones they are.
	std::vector<CPointRef> selected() const
	{
		std::vector<CPointRef> refs;
		for (const CPointRef& ref : tree.surface->getSelection()->getPoints())
			refs.push_back(ref);
		return refs;
	}
	// Reads the published selection: 0 when no point is published, otherwise the index of the band
	// plus 1, so band 1 reads as 2.0.
	double selectionParam() const { return tree.tree->param("main.plot.cs.main.ui-param-sel")->getValue(0)[0]; }
	// The labels of the undo steps submitted since the connector's record was last cleared. Tests
	// that count steps after some preparation clear that record first.
	std::vector<std::string> undoLabels() const
	{
		std::vector<std::string> labels;
		for (const zem_test::CSentCommand& sent : tree.tree->connector->sent)
			if (sent.command == "submit-undo-data")
				labels.push_back(sent.text);
		return labels;
	}
	// Counts the change-param commands sent to this parameter's listener, whatever element they
	// carry. With a single band, as in the timer tests, this equals the number of times the drag
	// wrote its value.
	int writesOf(const char* param) const
	{
		int writes = 0;
		const std::int32_t listener = tree.tree->connector->listenerOf(param);
		for (const zem_test::CSentCommand& sent : tree.tree->connector->sent)
			writes += sent.command == "change-param" && sent.id == listener ? 1 : 0;
		return writes;
	}
	// The value held by the parameter, as opposed to tree.point(), which is the surface's own
	// working copy. During a drag the two can differ, because movements reach the parameter at a
	// timer tick or at the release.
	double norm(const char* param, int element) const
	{
		return tree.tree->param(("main.plot.cs.main.ui-param-" + std::string(param)).c_str())->getNormValue(element)[0];
	}

	// Must stay declared before tree: members are initialised in the order of their declaration,
	// and tree is a reference taken out of this object.
	std::unique_ptr<zem_test::CDrawnSurface> drawn;
	CControlSurfaceTree& tree;
	double lastX = 0.0;
	double lastY = 0.0;
};

// The three points lie at x 52, 100 and 148 and y 50, so the empty place (100, 85) is 35 pixels
// below point 1 and still inside the plot. Each case builds its own surface, so no selection
// carries over to the next.
TEST(CControlSurfaceEvents, ClicksSelectPointsAndWriteTheSelectionParameter)
{
	struct CCase
	{
		const char* name;
		// Points selected before the press, where the press lands (a point or empty space at
		// (100, 85)), its modifiers.
		std::vector<int> before;
		int pressed;
		std::vector<const char*> modifiers;
		std::vector<CPointRef> after;
		double param;
		bool isRubberBand;
	};
	const CCase cases[] = {
		{"a point", {}, 1, {}, {{0, 1}}, 2.0, false},
		{"empty space", {0, 2}, -1, {}, {}, 0.0, true},
		{"the only selected point", {1}, 1, {}, {{0, 1}}, 2.0, false},
		{"shift on a selected point", {0, 1}, 1, {"is-shift"}, {{0, 0}}, 0.0, false},
		// The band keeps the lone point, which is published as no point is current.
		{"shift on empty space", {0}, -1, {"is-shift"}, {{0, 0}}, 1.0, true},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CDragSurface s("", "is-editable='true'", rowsOf({0.2, 0.5, 0.8}, {0.5, 0.5, 0.5}));
		ASSERT_EQ(s.tree.error(), "");
		for (int i : c.before)
			s.surface()->getSelection()->add(CPointRef{0, i});
		const double x = c.pressed >= 0 ? s.xOf(c.pressed) : 100.0;
		const double y = c.pressed >= 0 ? s.yOf(c.pressed) : 85.0;
		ASSERT_EQ(s.press(x, y, c.modifiers), "");
		// Looked at between press and release, since the release ends the rubber band and would
		// hide the difference between the cases.
		EXPECT_EQ(s.surface()->isRubberBandActive(), c.isRubberBand);
		ASSERT_EQ(s.release(c.modifiers), "");
		EXPECT_EQ(s.selected(), c.after);
		EXPECT_EQ(s.selectionParam(), c.param);
		EXPECT_FALSE(s.surface()->isGestureRunning());
		EXPECT_TRUE(s.undoLabels().empty()) << "a click moves nothing";
	}
}

TEST(CControlSurfaceEvents, ARubberBandTakesPointsUpTo7PixelsOutside)
{
	// Centres at x 44, 78, 116 and y 40.
	CDragSurface s("", "is-editable='true'", rowsOf({0.15, 0.3625, 0.6}, {0.625, 0.625, 0.625}));
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(s.press(50.0, 30.0), "");
	ASSERT_TRUE(s.surface()->isRubberBandActive());
	ASSERT_EQ(s.moveBy(19.0, 19.0), "");
	// The press at (50, 30) and the move by 19 give a band of 20 x 20 pixels, as the pixel under
	// the pointer counts too. With 7 pixels more on each side it covers x from 43 up to but not
	// including 77, and y from 23 up to 57. The centre at 44 is therefore taken and the one at 78
	// is not.
	EXPECT_TRUE(s.surface()->isInRubberBand(43.0, 23.0)) << "7 pixels before the corner";
	EXPECT_FALSE(s.surface()->isInRubberBand(42.9, 40.0));
	EXPECT_TRUE(s.surface()->isInRubberBand(76.9, 56.9));
	EXPECT_FALSE(s.surface()->isInRubberBand(77.0, 40.0));
	// Held by reference, so the check after the release sees the surface's present state and not a
	// copy from the middle of the gesture.
	const zem::CControlSurfaceVisual::CDrawInputs& drawn = s.tree.surface->drawInputs;
	EXPECT_TRUE(drawn.isRubberBandActive) << "the picture shows the band";
	EXPECT_EQ(drawn.rubberX, 50.0);
	EXPECT_EQ(drawn.rubberWidth, 20.0);
	EXPECT_EQ(drawn.rubberHeight, 20.0);
	ASSERT_EQ(s.release(), "");
	EXPECT_FALSE(drawn.isRubberBandActive);
	EXPECT_EQ(s.selected(), (std::vector<CPointRef>{{0, 0}})) << "44 is inside, 78 is not";
	EXPECT_EQ(s.selectionParam(), 1.0) << "a lone point of a band is published";

	// A band of no width does not grow, and selects nothing.
	ASSERT_EQ(s.press(100.0, 30.0), "");
	ASSERT_EQ(s.moveBy(0.0, 19.0), "");
	// The same position is sent once more: an event without movement must not widen the band
	// either.
	ASSERT_EQ(s.send("mouse-move", 100.0, 49.0), "");
	EXPECT_FALSE(s.surface()->isInRubberBand(100.0, 40.0));
	// Here x 96 is 4 pixels from the band, well within the usual margin of 7. The nearest point
	// lies at 116, so the empty selection below would not show a grown band; these two checks do.
	EXPECT_FALSE(s.surface()->isInRubberBand(96.0, 40.0));
	ASSERT_EQ(s.release(), "");
	EXPECT_TRUE(s.selected().empty());
	EXPECT_EQ(s.selectionParam(), 0.0);
}

TEST(CControlSurfaceEvents, ADragIsOneUndoStepNamedByTheNumberOfPoints)
{
	CDragSurface s("", "is-editable='true'", rowsOf({0.2, 0.5, 0.8}, {0.5, 0.5, 0.5}));
	ASSERT_EQ(s.tree.error(), "");
	// 16 pixels right are +0.1 in x and 8 pixels up are +0.1 in y, which takes the point from
	// (0.5, 0.5) to (0.6, 0.6).
	ASSERT_EQ(s.drag(1, 16.0, -8.0), "");
	EXPECT_NEAR(s.norm("x", 1), 0.6, 1e-9);
	EXPECT_NEAR(s.norm("y", 1), 0.6, 1e-9);
	EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{"Control point position change (1)"}));

	// Two selected: pressing one of them moves both.
	s.tree.tree->connector->sent.clear();
	// Point 1 is still selected from the drag before, so adding point 0 makes a group of two.
	s.surface()->getSelection()->add(CPointRef{0, 0});
	s.tree.surface->placePointViews();
	ASSERT_EQ(s.drag(0, 8.0, 0.0), "");
	EXPECT_NEAR(s.norm("x", 0), 0.25, 1e-9);
	EXPECT_NEAR(s.norm("x", 1), 0.65, 1e-9);
	EXPECT_NEAR(s.norm("x", 2), 0.8, 1e-9) << "not selected";
	// The wording tells a group from a single point. The number in brackets is 1 for one point and
	// for two, so it does not count the points.
	EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{"Control points group position change (1)"}));
}

TEST(CControlSurfaceEvents, DragArithmetic)
{
	struct CCase
	{
		const char* name;
		std::string surfaceAttrs;
		// With a min-distance of 0.1 the neighbours at 0.1 and 0.7 stop the middle point at 0.2
		// and at 0.6. The 64 pixels of these cases are 0.4, which would otherwise carry it from
		// 0.4 to 0.0 or to 0.8.
		std::string layerAttrs;
		std::vector<double> x;
		std::vector<double> y;
		// Selected points, the grabbed one first; the movement in pixels and its modifiers.
		std::vector<int> selected;
		double dx;
		double dy;
		std::vector<const char*> modifiers;
		std::vector<double> xAfter;
		std::vector<double> yAfter;
	};
	const CCase cases[] = {
		{"under a pixel", "", "", {0.5}, {0.5}, {0}, 0.6, 0.6, {}, {0.5}, {0.5}},
		{"plain", "", "", {0.5}, {0.5}, {0}, 16.0, 8.0, {}, {0.6}, {0.4}},
		{"ctrl keeps x", "", "", {0.5}, {0.5}, {0}, 16.0, 8.0, {"is-ctrl"}, {0.5}, {0.4}},
		{"ctrl+alt keeps y", "", "", {0.5}, {0.5}, {0}, 16.0, 8.0, {"is-ctrl", "is-alt"}, {0.6}, {0.5}},
		{"group scaling", "is-scale-multiple-points='true'", "", {0.3, 0.6}, {0.75, 0.6}, {0, 1}, 0.0, 10.0, {},
			{0.3, 0.6}, {0.625, 0.55}},
		{"group without scaling", "", "", {0.3, 0.6}, {0.75, 0.6}, {0, 1}, 0.0, 10.0, {}, {0.3, 0.6}, {0.625, 0.475}},
		{"group scaled onto the middle line", "is-scale-multiple-points='true'", "", {0.3, 0.6}, {0.75, 0.6}, {0, 1}, 0.0, 20.0, {},
			{0.3, 0.6}, {0.5, 0.5}},
		{"min-distance", "", "min-distance='0.1'", {0.1, 0.4, 0.7}, {0.5, 0.5, 0.5}, {1}, -64.0, 0.0, {},
			{0.1, 0.2, 0.7}, {0.5, 0.5, 0.5}},
		{"min-distance on the right", "", "min-distance='0.1'", {0.1, 0.4, 0.7}, {0.5, 0.5, 0.5}, {1}, 64.0, 0.0, {},
			{0.1, 0.6, 0.7}, {0.5, 0.5, 0.5}},
		{"the plot's edge", "", "", {0.9}, {0.5}, {0}, 40.0, 0.0, {}, {1.0}, {0.5}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CDragSurface s(c.surfaceAttrs, "is-editable='true' " + c.layerAttrs, rowsOf(c.x, c.y));
		ASSERT_EQ(s.tree.error(), "");
		zem::CControlSurfaceSelection* selection = s.surface()->getSelection();
		for (int i : c.selected)
			selection->add(CPointRef{0, i});
		// The first selected point is both the current one and the one pressed below, so the
		// scaling is measured on the point that the pointer holds.
		ASSERT_EQ(zem_test::takeText(selection->setCurrentPoint(CPointRef{0, c.selected[0]})), "");
		ASSERT_EQ(s.drag(c.selected[0], c.dx, c.dy, c.modifiers), "");
		for (std::size_t i = 0; i < c.xAfter.size(); ++i)
		{
			// The surface's point and the written parameter are both compared, for the neighbours
			// that must not move as well. A drag that moved the picture without writing, or the
			// other way round, would fail here.
			EXPECT_NEAR(s.tree.point(static_cast<int>(i))->x, c.xAfter[i], 1e-9) << i;
			EXPECT_NEAR(s.tree.point(static_cast<int>(i))->y, c.yAfter[i], 1e-9) << i;
			EXPECT_NEAR(s.norm("x", static_cast<int>(i)), c.xAfter[i], 1e-9) << i;
			EXPECT_NEAR(s.norm("y", static_cast<int>(i)), c.yAfter[i], 1e-9) << i;
		}
	}
}

// A press on the curve between two points takes both; the segment moves only up and down unless
// ctrl is held.
TEST(CControlSurfaceEvents, AGrabbedSegmentMovesOnlyVerticallyUnlessCtrl)
{
	for (bool isCtrl : {false, true})
	{
		SCOPED_TRACE(isCtrl ? "ctrl" : "plain");
		CDragSurface s("max-dist-to-segment='6' min-dist-to-segment-vertex='11'", "is-editable='true'", rowsOf({0.2, 0.6}, {0.5, 0.5}));
		ASSERT_EQ(s.tree.error(), "");
		double originX = 0.0;
		double originY = 0.0;
		s.surface()->getWindowOrigin(originX, originY);
		// Segment ends in window pixels, as the drawing gives them.
		zem::CArray<zem::CControlSurfaceStructs::CSegment> segments;
		*segments.add() = zem::CControlSurfaceStructs::CSegment{
			CPointRef{0, 0}, CPointRef{0, 1}, {originX + s.xOf(0), originX + s.xOf(1)}, {originY + s.yOf(0), originY + s.yOf(1)}};
		// This surface is not painted, so no drawing has supplied any segments; without this call
		// the press between the points would find no curve to grab.
		s.surface()->setSegments(segments);
		std::vector<const char*> modifiers;
		if (isCtrl)
			modifiers.push_back("is-ctrl");
		// The middle lies at x 84, 32 pixels from either end and on the line itself. That is more
		// than the 11 pixels required from a vertex and less than the 6 allowed from the segment,
		// so the press takes the segment and not a point.
		ASSERT_EQ(s.press((s.xOf(0) + s.xOf(1)) / 2.0, s.yOf(0), modifiers), "");
		EXPECT_EQ(s.selected(), (std::vector<CPointRef>{{0, 0}, {0, 1}}));
		ASSERT_EQ(s.moveBy(16.0, -8.0, modifiers), "");
		ASSERT_EQ(s.release(modifiers), "");
		const double dx = isCtrl ? 0.1 : 0.0;
		EXPECT_NEAR(s.norm("x", 0), 0.2 + dx, 1e-9);
		EXPECT_NEAR(s.norm("x", 1), 0.6 + dx, 1e-9);
		EXPECT_NEAR(s.norm("y", 0), 0.6, 1e-9);
		EXPECT_NEAR(s.norm("y", 1), 0.6, 1e-9);
		// The release gives back the selection of before the press, and names the step by it.
		EXPECT_TRUE(s.selected().empty());
		EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{"Control point position change (1)"}));
	}
}

TEST(CControlSurfaceEvents, ABandwidthDragStopsAtOneAndComesBackAtOnce)
{
	CDragSurface s("", "is-editable='true'", rowsOf({0.5}, {0.5}));
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(s.press(s.xOf(0), s.yOf(0), {"is-alt"}), "");
	ASSERT_EQ(s.moveBy(40.0, 0.0, {"is-alt"}), "");
	EXPECT_TRUE(s.surface()->isBandwidthDragActive());
	EXPECT_NEAR(s.tree.point(0)->bandwidth, 0.25 + 39.0 / 160.0, 1e-9) << "counted from the first move";
	EXPECT_NEAR(s.tree.point(0)->x, 0.5, 1e-9) << "the point stays";
	// From 0.49375 another 200 pixels would add 1.25, so the value stops at 1.0.
	ASSERT_EQ(s.moveBy(200.0, 0.0, {"is-alt"}), "");
	EXPECT_EQ(s.tree.point(0)->bandwidth, 1.0);
	ASSERT_EQ(s.moveBy(-16.0, 0.0, {"is-alt"}), "");
	// Of the 16 pixels back 15 count: 1 - 15 / 160 = 0.90625. What the pointer travelled beyond
	// the limit is forgotten; if it were kept, the value would still be about 1.64 before limiting
	// and the bandwidth would not move at all.
	EXPECT_NEAR(s.tree.point(0)->bandwidth, 0.9 + 1.0 / 160.0, 1e-9) << "back from where it stopped";
	ASSERT_EQ(s.release({"is-alt"}), "");
	EXPECT_FALSE(s.surface()->isBandwidthDragActive());
	EXPECT_NEAR(s.norm("bw", 0), 0.9 + 1.0 / 160.0, 1e-9);
	EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{"Control point position change (1)"}));
}

// Both buttons change the bandwidth too; with ctrl they change the dynamics instead. Letting go
// of what drives a value drag stops it.
TEST(CControlSurfaceEvents, BothButtonsDragTheBandwidthAndWithCtrlTheDynamics)
{
	struct CCase
	{
		const char* name;
		std::vector<const char*> modifiers;
		double bandwidth;
		double dynamics;
	};
	// The drag is 16 pixels long and its first move only starts the value drag, so 15 / 160 =
	// 0.09375 is added. The bandwidth grows from 0.25 and the dynamics from 0; the one that is not
	// driven must keep its value.
	const CCase cases[] = {
		{"both buttons", {"is-button-r"}, 0.25 + 15.0 / 160.0, 0.0},
		{"ctrl and both buttons", {"is-button-r", "is-ctrl"}, 0.25, 15.0 / 160.0},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CDragSurface s("", "is-editable='true'", rowsOf({0.5}, {0.5}));
		ASSERT_EQ(s.tree.error(), "");
		// The gesture begins as a plain left press on the point. The right button and ctrl arrive
		// with the moves, so the switch to a value drag happens inside a running gesture.
		ASSERT_EQ(s.press(s.xOf(0), s.yOf(0)), "");
		ASSERT_EQ(s.moveBy(16.0, 0.0, c.modifiers), "");
		EXPECT_NEAR(s.tree.point(0)->bandwidth, c.bandwidth, 1e-9);
		EXPECT_NEAR(s.tree.point(0)->dynamics, c.dynamics, 1e-9);
		EXPECT_NEAR(s.tree.point(0)->x, 0.5, 1e-9);
		ASSERT_EQ(s.moveBy(8.0, 0.0), "") << "the left button alone moves the point again";
		EXPECT_FALSE(s.surface()->isBandwidthDragActive());
		// The change made so far is kept when the value drag stops; it is not taken back.
		EXPECT_NEAR(s.tree.point(0)->bandwidth, c.bandwidth, 1e-9);
		ASSERT_EQ(s.release(), "");
	}
}

// A ctrl+double-click puts the selected bands' gains back to their defaults as one step; its
// release changes nothing more.
TEST(CControlSurfaceEvents, ACtrlDoubleClickResetsTheSelectedGains)
{
	CDragSurface s("", "is-editable='true'", rowsOf({0.2, 0.5, 0.8}, {0.9, 0.7, 0.8}));
	ASSERT_EQ(s.tree.error(), "");
	s.surface()->getSelection()->add(CPointRef{0, 0});
	s.surface()->getSelection()->add(CPointRef{0, 2});
	s.tree.tree->connector->sent.clear();
	ASSERT_EQ(s.press(100.0, 85.0, {"is-ctrl", "is-double-click"}), "");
	std::vector<std::int32_t> elements;
	for (const zem_test::CSentCommand& sent : s.tree.tree->connector->sent)
		if (sent.command == "reset-param")
			elements.push_back(sent.element);
	// Band 1 is not selected, so it gets no reset. The press lands on empty space, and the
	// selection must survive it for bands 0 and 2 to be found.
	EXPECT_EQ(elements, (std::vector<std::int32_t>{0, 2}));
	EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{"Y change (1)"}));
	ASSERT_EQ(s.release(), "");
	EXPECT_EQ(s.selected(), (std::vector<CPointRef>{{0, 0}, {0, 2}})) << "the release selects nothing anew";
	// Still the one step of the press: the release adds no second one.
	EXPECT_EQ(s.undoLabels().size(), 1u);
}

TEST(CControlSurfaceEvents, AnOffBandIsSwitchedOnByItsFirstMovement)
{
	for (bool isGlued : {false, true})
	{
		SCOPED_TRACE(isGlued ? "glued" : "plain");
		zem_test::CBandRows rows = rowsOf({0.5, 0.7}, {0.8, 0.5});
		// Band 0 starts in mode 0, which is off. Band 1 is on, with a mode different from the 3
		// expected later, so the restored mode cannot have been taken from it.
		rows.mode = {0.0, 2.0};
		CDragSurface s(isGlued ? "is-glued-mode='true'" : "", "is-editable='true'", rows, false, true);
		ASSERT_EQ(s.tree.error(), "");
		// Switched off before as a Hi-shelf.
		s.tree.tree->param("main.plot.cs.main.ui-param-prev-filter-mode")->setValue(0, -1, zem::CUIParamValues(3.0));
		s.tree.tree->connector->sent.clear();
		// The glued weights of a graph's summary curve place the points anew.
		s.surface()->setGluedReposition(isGlued);
		ASSERT_EQ(s.press(s.xOf(0), s.yOf(0)), "");
		ASSERT_EQ(s.moveBy(0.4, 0.0), "");
		// A move of 0.4 pixels stays below the one pixel that a drag needs to begin. A click on a
		// band that is off must therefore not switch it on.
		EXPECT_EQ(s.tree.tree->param("main.plot.cs.main.ui-param-filter-mode")->getValue(0)[0], 0.0) << "no movement yet";
		ASSERT_EQ(s.moveBy(8.0, 0.0), "");
		ASSERT_EQ(s.release(), "");
		EXPECT_EQ(s.tree.tree->param("main.plot.cs.main.ui-param-filter-mode")->getValue(0)[0], 3.0);
		if (!isGlued)
		{
			// The 0.4 pixels from before are not lost: the point has moved by the whole 8.4 pixels
			// from the press, which makes 0.5525.
			EXPECT_NEAR(s.norm("x", 0), 0.5 + 8.4 / kPlotWidth, 1e-9);
		}
		EXPECT_NEAR(s.norm("y", 0), isGlued ? 0.5 : 0.8, 1e-9);
		// The switch is a step of its own before the movement's.
		const std::vector<std::string> labels = s.undoLabels();
		ASSERT_EQ(labels.size(), 2u);
		EXPECT_EQ(labels[1], "Control point position change (1)");
	}
}

TEST(CControlSurfaceEvents, UpdateFPSMakesRetunesAndRemovesTheUpdateTimer)
{
	CDragSurface s("update-fps='30'", "is-editable='true'", rowsOf({0.5}, {0.5}));
	ASSERT_EQ(s.tree.error(), "");
	// Looks the timer up again at each call, because the attribute changes below can remove it and
	// a kept pointer would then be left dangling.
	const auto timer = [&s] { return s.tree.tree->get<zem::CUpdateTimer>("main.plot.cs.update-timer"); };
	ASSERT_NE(timer(), nullptr);
	EXPECT_EQ(timer()->getAttrInt("fps"), 30);
	EXPECT_EQ(s.surface()->getUpdateTimer(), timer());
	ASSERT_EQ(zem_test::takeText(s.surface()->setAttrInt(zem::CString("update-fps"), 60, true)), "");
	ASSERT_NE(timer(), nullptr);
	EXPECT_EQ(timer()->getAttrInt("fps"), 60);
	// 1000 / 60 is 16.67 and becomes 17, the nearest whole millisecond; 30 a second give the 33 ms
	// used in the next test.
	EXPECT_EQ(timer()->getPeriodMs(), 17);
	ASSERT_EQ(zem_test::takeText(s.surface()->setAttrInt(zem::CString("update-fps"), 0, true)), "");
	EXPECT_EQ(timer(), nullptr);
	EXPECT_EQ(s.surface()->getUpdateTimer(), nullptr);

	// Without a timer a drag writes at its release only.
	s.tree.tree->connector->sent.clear();
	ASSERT_EQ(s.press(s.xOf(0), s.yOf(0)), "");
	ASSERT_EQ(s.moveBy(30.0, 0.0), "");
	EXPECT_EQ(s.writesOf("x"), 0);
	ASSERT_EQ(s.release(), "");
	EXPECT_EQ(s.writesOf("x"), 1);
}

// 200 pointer events in one second at 30 ticks a second: at most 31 writes, 30 at the ticks
// and one at the release. The ticks come where a 33-ms timer would fire between the events.
TEST(CControlSurfaceEvents, ADragWritesAtTheTimersRateAndOnceMoreAtTheRelease)
{
	CDragSurface s("update-fps='30'", "is-editable='true'", rowsOf({0.1}, {0.5}));
	ASSERT_EQ(s.tree.error(), "");
	zem::CUpdateTimer* timer = s.tree.tree->get<zem::CUpdateTimer>("main.plot.cs.update-timer");
	ASSERT_NE(timer, nullptr);
	s.tree.tree->connector->sent.clear();
	ASSERT_EQ(zem_test::takeText(timer->tick()), "");
	EXPECT_EQ(s.writesOf("x"), 0) << "no gesture: the tick is not heard";
	ASSERT_EQ(s.press(s.xOf(0), s.yOf(0)), "");
	int ticks = 0;
	for (int event = 1; event <= 200; ++event)
	{
		ASSERT_EQ(s.send("mouse-move", s.lastX + 0.5, s.lastY), "");
		// The events are 5 ms apart, so this is the number of whole timer periods passed: the
		// first tick falls due at event 7 (35 / 33) and the 30th at event 198 (990 / 33). The last
		// two events come after it, which leaves a movement for the release to write.
		const int due = event * 5 / timer->getPeriodMs();
		for (; ticks < due; ++ticks)
			ASSERT_EQ(zem_test::takeText(timer->tick()), "");
	}
	EXPECT_EQ(ticks, 30);
	EXPECT_EQ(s.writesOf("x"), 30);
	ASSERT_EQ(s.release(), "");
	EXPECT_EQ(s.writesOf("x"), 31);
	// 200 moves of half a pixel are 100 pixels, so nothing is lost by writing at a lower rate than
	// the events come in.
	EXPECT_NEAR(s.norm("x", 0), 0.1 + 100.0 / kPlotWidth, 1e-9);
	EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{"Control point position change (1)"})) << "still one step";
	ASSERT_EQ(zem_test::takeText(timer->tick()), "");
	EXPECT_EQ(s.writesOf("x"), 31) << "released: the timer is not heard";
}

// What the audio side echoes of the dragged values waits until 0.2 s after the release (the
// interval timer rides on the window's frames; the main loop's clock is moved by hand).
TEST(CControlSurfaceEvents, EchoesReachTheSurfaceOnlyAfterTheUnholdTime)
{
	zem_test::CFakeLoopClock clock;
	zem::CMainLoop loop{clock};
	// Set before the surface is built, and taken back only after the inner block has destroyed it,
	// so the surface never outlives the loop and clock it uses.
	zem::CMainLoop::setMain(&loop);
	{
		CDragSurface s("interval-timer-tag='ui:interval-timer' unhold-time='0.2'", "is-editable='true'", rowsOf({0.5, 0.7}, {0.5, 0.5}));
		ASSERT_EQ(s.tree.error(), "");
		zem::CObject* window = s.tree.tree->find("main.window-renderer");
		// Moves the clock, given in seconds and stored in nanoseconds, and then renders one frame.
		// Both are needed: the time alone wakes nothing, as the interval timer is served by the
		// window's frames.
		const auto frameAt = [&](double seconds) {
			clock.now = static_cast<std::int64_t>(seconds * 1e9);
			EXPECT_EQ(zem_test::takeText(window->raiseEvent(zem::CString("render"), false)), "");
		};
		frameAt(1.0);
		// The release happens at 1.0 s, so the hold of 0.2 s ends at 1.2 s. The frames at 1.19 and
		// 1.21 lie just on either side of it.
		ASSERT_EQ(s.drag(0, 16.0, 0.0), "");
		EXPECT_TRUE(s.surface()->isUnholdTimerRunning());
		// The engine answers the drag's write late, and with its own rounding.
		ASSERT_EQ(s.tree.tree->connector->sendValues("x", 0, 0, {0.6004}), "");
		ASSERT_EQ(s.tree.tree->connector->sendValues("x", 0, 1, {0.25}), "");
		frameAt(1.19);
		EXPECT_NEAR(s.tree.point(0)->x, 0.6, 1e-9) << "held";
		EXPECT_NEAR(s.tree.point(1)->x, 0.7, 1e-9) << "held too: every band of the layer waits";
		frameAt(1.21);
		EXPECT_FALSE(s.surface()->isUnholdTimerRunning());
		EXPECT_NEAR(s.tree.point(0)->x, 0.6004, 1e-9);
		EXPECT_NEAR(s.tree.point(1)->x, 0.25, 1e-9);
	}
	zem::CMainLoop::setMain(nullptr);
}

// The pointer a drag hides is shown again however the gesture ends.
TEST(CControlSurfaceEvents, ACancelledOrClosedDragShowsThePointerAgain)
{
	for (const char* end : {"mouse-release", "mouse-cancel", "release of the editor"})
	{
		SCOPED_TRACE(end);
		auto s = std::make_unique<CDragSurface>("", "is-editable='true'", rowsOf({0.5}, {0.5}));
		ASSERT_EQ(s->tree.error(), "");
		// Fetched while the surface still exists, since one of the endings releases the surface
		// before the count is read.
		zem::CHIDInfo* pointer = s->surface()->getHIDInfo();
		ASSERT_EQ(s->press(s->xOf(0), s->yOf(0)), "");
		ASSERT_EQ(s->moveBy(10.0, 5.0), "");
		// Ten moves were sent and the count is still 1: the pointer is hidden once for the gesture
		// and not once for each move, so a single show is enough to bring it back.
		EXPECT_EQ(pointer->cursorHideCount, 1) << "hidden while dragging";
		const std::string endText(end);
		if (endText == "mouse-release")
			ASSERT_EQ(s->release(), "");
		else if (endText == "mouse-cancel")
			ASSERT_EQ(zem_test::takeText(s->surface()->runEvent(zem::CString("mouse-cancel"))), "");
		else
		{
			zem::CView* plot = s->tree.tree->get<zem::CView>("main.plot");
			zem::CObject* surface = s->surface();
			// The shared data outlives the surface: the count is read after the surface is gone.
			surface->release();
			// Leaves no pointer to the released surface in the tree. The checks after this branch
			// go through that pointer, which is why this case continues with the next ending.
			s->tree.surface = nullptr;
			EXPECT_EQ(pointer->cursorHideCount, 0);
			EXPECT_NE(plot, nullptr);
			continue;
		}
		EXPECT_EQ(pointer->cursorHideCount, 0);
		EXPECT_FALSE(s->surface()->isGestureRunning());
		EXPECT_NEAR(s->norm("x", 0), 0.5 + 10.0 / kPlotWidth, 1e-9) << "what moved is written";
		EXPECT_EQ(s->undoLabels().size(), 1u);
		// Back where the point is: its centre plus the grab offset.
		double x = 0.0;
		double y = 0.0;
		s->pointerInView(x, y);
		EXPECT_NEAR(x, s->xOf(0), 1e-9);
		EXPECT_NEAR(y, s->yOf(0), 1e-9);
	}
}

TEST(CControlSurfaceEvents, DoubleAndShiftClicksOnEmptySpaceAddABandBelowTheMaximum)
{
	struct CCase
	{
		const char* name;
		double count;
		bool isDoubleClick;
		double countAfter;
	};
	const CCase cases[] = {
		{"shift-click", 2, false, 3},
		{"double click", 2, true, 3},
		{"shift-click at the maximum", 32, false, 32},
		{"double click at the maximum", 32, true, 32},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The bands present all sit at x 0.1, which is pixel 36, far from the press at 100. The
		// click therefore lands on empty space even with 32 bands.
		std::vector<double> x(static_cast<std::size_t>(c.count), 0.1);
		zem_test::CBandRows rows = rowsOf(x, std::vector<double>(x.size(), 0.5));
		CDragSurface s("is-dblclick-add-point='true'", "is-editable='true'", rows);
		ASSERT_EQ(s.tree.error(), "");
		s.tree.tree->connector->sent.clear();
		if (c.isDoubleClick)
		{
			ASSERT_EQ(s.press(100.0, 30.0, {"is-double-click"}), "");
			ASSERT_EQ(s.release(), "");
		}
		else
		{
			ASSERT_EQ(s.press(100.0, 30.0, {"is-shift"}), "");
			ASSERT_EQ(s.release({"is-shift"}), "");
		}
		EXPECT_EQ(s.tree.tree->param("main.plot.cs.main.ui-param-count")->getValue(0)[0], c.countAfter);
		if (c.countAfter > c.count)
		{
			// The new band is appended, so its index is the old count. The press at (100, 30)
			// gives x = 80 / 160 = 0.5 and y = 1 - 20 / 80 = 0.75.
			EXPECT_NEAR(s.norm("x", static_cast<int>(c.count)), 0.5, 1e-9);
			EXPECT_NEAR(s.norm("y", static_cast<int>(c.count)), 0.75, 1e-9);
		}
	}
}

TEST(CControlSurfaceEvents, AResetIsOneNamedUndoStep)
{
	struct CCase
	{
		const char* title;
		std::string label;
	};
	for (const CCase& c : {CCase{"Key filter", "Key filter (1) reset"}, CCase{"", "Control surface reset"}})
	{
		CDragSurface s("", "is-editable='true'", rowsOf({0.2, 0.5}, {0.5, 0.5}));
		ASSERT_EQ(s.tree.error(), "");
		s.tree.tree->connector->sent.clear();
		zem::CAttrMap params;
		params.findOrInsertCStr("title")->value.setFromString(zem::CString(c.title));
		// The group is counted from 0 here and from 1 in the label, so group 0 reads as "(1)".
		// Without a title the label names neither the filter nor the group.
		params.findOrInsertCStr("group")->value.setInt(0);
		ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("reset"), params)), "");
		EXPECT_EQ(s.undoLabels(), (std::vector<std::string>{c.label}));
		int resets = 0;
		for (const zem_test::CSentCommand& sent : s.tree.tree->connector->sent)
			if (sent.command == "reset-param")
			{
				++resets;
				EXPECT_EQ(sent.element, -1) << "every element";
			}
		// The layer also carries the selection parameter, but a reset does not touch it.
		EXPECT_EQ(resets, 5) << "count, x, y, bw, mode";
	}
}

TEST(CControlSurfaceEvents, ColorizedBandsStayOffInSimpleXYMode)
{
	for (bool isSimpleXY : {false, true})
	{
		SCOPED_TRACE(isSimpleXY ? "simple-xy" : "bands");
		CControlSurfaceTree tree(isSimpleXY ? "is-simple-xy-param-mode='true'" : "",
			isSimpleXY ? zem_test::simpleXYLayerXml() : zem_test::boundLayerXml("is-editable='true'"));
		ASSERT_EQ(tree.error(), "");
		const std::size_t before = tree.events()->events.size();
		ASSERT_EQ(zem_test::takeText(tree.surface->setAttrInt(zem::CString("colorized-bands-enable"), 1, true)), "");
		EXPECT_EQ(tree.surface->isColorizedBandsEnabled(), !isSimpleXY);
		// In simple-xy mode the request returns no error yet changes nothing and raises no event;
		// otherwise the change is announced by exactly one event.
		EXPECT_EQ(tree.events()->events.size(), before + (isSimpleXY ? 0u : 1u));
	}
}

TEST(CControlSurfaceEvents, CopyGroupMinMaxAndPaletteEvents)
{
	CDragSurface s("", "is-editable='true'", rowsOf({0.2, 0.5}, {0.5, 0.5}));
	ASSERT_EQ(s.tree.error(), "");
	zem_test::CLogCapture log;
	zem::CAttrMap missing;
	missing.findOrInsertCStr("sender")->value.setFromString(zem::CString("ui.nowhere"));
	// A sender that cannot be found is logged and is not an error, so the event itself succeeds.
	ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("min-max-update"), missing)), "");
	ASSERT_FALSE(log.lines.empty());
	EXPECT_EQ(log.lines.back(), "Unable to find min/max object: ui.nowhere // main.plot.cs");

	// A moved range re-reads the layers placed on it.
	s.tree.surface->getPoint(CPointRef{0, 1})->x = 0.9;
	s.tree.surface->changes.clear();
	zem::CAttrMap xs;
	xs.findOrInsertCStr("sender")->value.setFromString(zem::CString("ui.xs"));
	ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("min-max-update"), xs)), "");
	// The point was set to 0.9 behind the parameter's back, while the parameter still holds 0.5.
	// Getting 0.5 back shows that the layer was read again, and the change list shows that this
	// happened for x and not for the other parameters.
	EXPECT_NEAR(s.tree.point(1)->x, 0.5, 1e-9);
	EXPECT_EQ(s.tree.surface->changes, (std::vector<std::pair<std::string, std::int32_t>>{{"ui-param-x", 0}}));

	s.tree.tree->connector->sent.clear();
	zem::CAttrMap copy;
	copy.findOrInsertCStr("text")->value.setInt(2);
	ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("copy-group"), copy)), "");
	std::vector<std::int32_t> groups;
	for (const zem_test::CSentCommand& sent : s.tree.tree->connector->sent)
		if (sent.command == "change-param")
			groups.push_back(sent.group);
	// The event's text counts groups from 1, and the command counts them from 0, so 2 is sent as
	// 1.
	EXPECT_EQ(groups, (std::vector<std::int32_t>{1})) << "the count only, into group 2";

	ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("dynamic-palette-updated"))), "");
}

// A drag step of 32 selected bands moves and limits them without touching the heap once the
// first step has sized the surface's queues.
TEST(CControlSurfaceEvents, ADragStepOfThirtyTwoBandsAllocatesNothingAfterTheFirst)
{
	std::vector<double> x;
	for (int i = 0; i < 32; ++i)
		x.push_back(0.1 + i * 0.025);
	CDragSurface s("", "is-editable='true'", rowsOf(x, std::vector<double>(32, 0.5)));
	ASSERT_EQ(s.tree.error(), "");
	for (int i = 0; i < 32; ++i)
		s.surface()->getSelection()->add(CPointRef{0, i});
	ASSERT_EQ(s.press(s.xOf(0), s.yOf(0)), "");
	ASSERT_EQ(s.moveBy(2.0, 2.0), "");
	// Writes out what the first two moves left waiting, so the measured steps start with empty
	// queues that already have their size.
	ASSERT_EQ(zem_test::takeText(s.surface()->commitPendingMoves()), "");
	zem::CHIDInfo* pointer = s.surface()->getHIDInfo();
	zem_test::CAllocationCounts counts;
	{
		zem_test::CAllocationScope scope;
		for (int step = 0; step < 20; ++step)
		{
			pointer->eventX += step % 2 == 0 ? 1.0 : -0.5;
			pointer->eventY += 0.5;
			// Called directly, because send() builds a parameter map and strings of its own, and
			// their allocations would be counted along with those of the drag step.
			zem::CErrorChain* error = s.surface()->dragPoints(false, false);
			EXPECT_EQ(error, nullptr);
		}
		counts = scope.counts();
	}
	if (zem_test::allocationHookActive())
	{
		// Without the hook the counts say nothing, so they are compared only when it is active.
		// The movement below is checked in both cases.
		EXPECT_EQ(counts.heapCalls, 0u);
	}
	// Ten steps of +1 and ten of -0.5 are 5 pixels, and the 2 pixels moved before make 7.
	EXPECT_NEAR(s.tree.point(31)->x, x[31] + 7.0 / kPlotWidth, 1e-9) << "the band moved with the group";
	ASSERT_EQ(s.release(), "");
}

// A rubber band near the edge of a scrolled view: every rendered frame covers 15 % of the way to
// where the pointer lies 20 pixels inside the visible half.
TEST(CControlSurfaceEvents, ARubberBandNearTheEdgeScrollsAStepPerFrame)
{
	CDragSurface s("scroller-base-view-x='main.plot.scroller'", "is-editable='true'", rowsOf({0.5}, {0.5}));
	ASSERT_EQ(s.tree.error(), "");
	zem::CObject* plot = s.tree.tree->find("main.plot");
	zem::CAttrMap attrs;
	for (const auto& [name, value] : {std::pair<const char*, const char*>{"placement", "overlay"}, {"width", "200"}, {"height", "100"},
			 {"is-scrollable", "true"}, {"ratio-x", "0.5"}})
		attrs.findOrInsertCStr(name)->value.setFromString(zem::CString(value));
	zem::CView* scroller = nullptr;
	ASSERT_EQ(zem_test::takeText(plot->createChild(scroller, zem::CString("ui:view"), zem::CString("scroller"), false, nullptr, &attrs)), "");
	// The scroller was added after the tree was laid out, so its width is known only after this
	// new layout; the target below is computed from it.
	ASSERT_EQ(zem_test::takeText(s.tree.tree->get<zem::CView>("main")->updateLayout()), "");
	const double size = scroller->viewArea()->totalRect().width;
	const double width = s.surface()->viewArea()->totalRect().width;
	ASSERT_GT(size, 100.0);
	ASSERT_GT(width, 100.0);

	ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("auto-scroll-timer"))), "");
	EXPECT_EQ(scroller->getAttrDouble("offset-x"), 0.0) << "no rubber band, nothing selected";
	ASSERT_EQ(s.press(40.0, 30.0), "");
	ASSERT_TRUE(s.surface()->isRubberBandActive());
	ASSERT_EQ(s.moveBy(width - 45.0, 0.0), "");
	// Where the target lies: 20 pixels past the pointer beyond the visible half, at most 1 - 0.5.
	const double target = std::min(0.5, ((width - 5.0) / width * size + 20.0 - 0.5 * size) / size);
	double expected = 0.0;
	for (int frame = 0; frame < 3; ++frame)
	{
		ASSERT_EQ(zem_test::takeText(s.surface()->runEvent(zem::CString("auto-scroll-timer"))), "");
		// Each frame covers 15 % of what remains, so the steps shrink: with a target of 0.5 the
		// offsets are 0.075, 0.13875 and about 0.193.
		expected += 0.15 * (target - expected);
		EXPECT_NEAR(scroller->getAttrDouble("offset-x"), expected, 1e-9) << frame;
	}
	ASSERT_EQ(s.release(), "");
}

// build/test-output/control-surface-drag.png: a rubber band drawn over bands 1 and 2 (left), then
// the two taken and dragged up together (right).
TEST(CControlSurfaceEvents, PictureOfARubberBandAndAGroupDrag)
{
	zem::CLinearBitmap sheet;
	ASSERT_EQ(sheet.resize(480, 120, true), nullptr);
	CDragSurface s("", "is-editable='true' color='1'", rowsOf({0.15, 0.4, 0.55, 0.8}, {0.5, 0.4, 0.6, 0.5}), true);
	ASSERT_EQ(s.tree.error(), "");
	s.drawn->harness->background = 0xFF22201Cu;
	// Starts 15 pixels left of band 1 and 15 above band 2, which is the higher one. The move ends
	// 15 pixels right of band 2 and 15 below band 1, so the rectangle encloses both centres and
	// leaves bands 0 and 3 outside.
	ASSERT_EQ(s.press(s.xOf(1) - 15.0, s.yOf(2) - 15.0), "");
	ASSERT_EQ(s.moveBy(s.xOf(2) - s.xOf(1) + 30.0, s.yOf(1) - s.yOf(2) + 30.0), "");
	zem::CLinearBitmap window;
	s.drawn->settle();
	s.drawn->paint(window);
	sheet.copyRect(window, 0, 0, {0, 0, window.width, window.height});
	const double ox = s.surface()->viewArea()->totalRect().x;
	const double oy = s.surface()->viewArea()->totalRect().y;
	// The sample lies 10 pixels left of band 1's centre, inside the band's margin of 15. The
	// view's offset is added because the bitmap holds the whole window.
	EXPECT_NE(zem_test::rgbAt(window, static_cast<int>(ox + s.xOf(1) - 10.0), static_cast<int>(oy + s.yOf(1))), 0x22201Cu)
		<< "the band's fill";
	ASSERT_EQ(s.release(), "");
	EXPECT_EQ(s.selected(), (std::vector<CPointRef>{{0, 1}, {0, 2}}));

	ASSERT_EQ(s.press(s.xOf(1), s.yOf(1)), "");
	ASSERT_EQ(s.moveBy(0.0, -24.0), "");
	ASSERT_EQ(s.release(), "");
	// The painted window lays out its own plot, so the height is asked for here instead of using
	// the fixed 80 pixels.
	EXPECT_NEAR(s.norm("y", 1), 0.4 + 24.0 / s.tree.surface->getPlotHeight(), 1e-9);
	EXPECT_NEAR(s.norm("y", 2), 0.6 + 24.0 / s.tree.surface->getPlotHeight(), 1e-9);
	s.drawn->settle();
	s.drawn->paint(window);
	// The second picture goes into the right half of the 480-pixel sheet, beside the first window
	// of 240 pixels.
	sheet.copyRect(window, 240, 0, {0, 0, window.width, window.height});
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/control-surface-drag.png", sheet));
}

} // namespace
} // namespace ZEM_UNITY_ID
