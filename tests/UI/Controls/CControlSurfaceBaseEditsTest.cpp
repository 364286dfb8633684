// Edits of the curve control surface over a headless tree whose recording client keeps every
// "change-param" and undo command: removal, queued moves written as runs inside one undo step,
// the simple-xy re-sort, held echoes, and the lookups the other parts ask.
#include "UI/Controls/CControlSurfaceBase.h"

#include "UI/CUIParam.h"
#include "support/ControlSurfaceTree.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;
using CPendingMove = zem::CControlSurfaceStructs::CPendingMove;

// One "change-param" of a parameter: first element, count and the values sent.
struct CWrite
{
	std::int32_t first = 0;
	std::int32_t count = 0;
	std::vector<double> values;
	// Member-wise and exact on the doubles, which is why writesOf rounds the values before they
	// are stored here.
	bool operator==(const CWrite& other) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CWrite. Without it a failed comparison of runs would not show the numbers in this readable form.
void PrintTo(const CWrite& write, std::ostream* out)
{
	*out << "{" << write.first << ", " << write.count << ", {";
	for (double value : write.values)
		*out << value << " ";
	*out << "}}";
}

// Values to 1e-9, so that sums like 0.9 + 0.3 compare as written.
std::vector<double> rounded(const std::vector<double>& values)
{
	// Rounding to the nearest multiple of 1e-9 makes a computed value and a typed literal the same
	// double: 0.05 * 3 is 0.15000000000000002 and comes out as 0.15. Differences below half of
	// 1e-9 are therefore invisible to the tests.
	std::vector<double> made;
	for (double value : values)
		made.push_back(std::round(value * 1e9) / 1e9);
	return made;
}

// The writes of one parameter in the order they were sent, picked by the parameter's listener id.
// The param argument is the short name the connector knows, such as "x", not the "ui-param-x" of
// the layer. Everything still in the sent list counts, so a test clears that list right before the
// action it measures.
std::vector<CWrite> writesOf(const CControlSurfaceTree& tree, const std::string& param)
{
	std::vector<CWrite> writes;
	const std::int32_t listener = tree.tree->connector->listenerOf(param);
	for (const zem_test::CSentCommand& sent : tree.tree->connector->sent)
		if (sent.command == "change-param" && sent.id == listener)
			writes.push_back(CWrite{sent.element, sent.elementCount, rounded(sent.values)});
	return writes;
}

// Labels of the submitted undo steps, oldest first. The "(1)" at their end is part of the text
// that was sent, so the expected strings have to include it.
std::vector<std::string> undoLabelsOf(const CControlSurfaceTree& tree)
{
	std::vector<std::string> labels;
	for (const zem_test::CSentCommand& sent : tree.tree->connector->sent)
		if (sent.command == "submit-undo-data")
			labels.push_back(sent.text);
	return labels;
}

// Rows for the tree in which count is independent of the number of x values: five rows with a
// count of 0 is a legal setup. Each mode is the index plus one, so a band can be recognised after
// it moved; the band at index 4 carries mode 5.
zem_test::CBandRows bands(double count, std::vector<double> x)
{
	zem_test::CBandRows rows;
	rows.count = count;
	rows.x = x;
	rows.y.assign(x.size(), 0.5);
	rows.bw.assign(x.size(), 0.25);
	rows.mode.resize(x.size());
	for (std::size_t i = 0; i < x.size(); ++i)
		rows.mode[i] = static_cast<double>(i + 1);
	return rows;
}

// First component of one element of a parameter in the "main" layer. The joined path is a
// temporary that lives until the end of the full expression, so its c_str() is valid for the whole
// call to param.
double valueOf(const CControlSurfaceTree& tree, const char* param, int element)
{
	return tree.tree->param(("main.plot.cs.main." + std::string(param)).c_str())->getValue(element)[0];
}

// Bands are unordered here, so a hole is filled by copying the last band into it and lowering the
// count. Removing index 2 of 5 puts x 0.5 and mode 5 of index 4 into index 2. Removing index 4 has
// nothing to copy and changes only the count, and with a count of 0 nothing is changed or
// submitted.
TEST(CControlSurfaceBase, RemovingABandMovesTheLastIntoTheHole)
{
	struct CCase
	{
		const char* name;
		double count;
		int removed;
		// A double because it is compared with a parameter value; the point count of the record is
		// compared with its integer cast.
		double countAfter;
		// Element 2's x after the removal; the x writes made; the undo step (the group names a
		// step that changed one parameter after it).
		double xOfTwo;
		// Zero also means that no band was moved, which switches off the checks of the copied mode
		// and of the point record.
		std::size_t xWrites;
		std::vector<std::string> undo;
	};
	const CCase cases[] = {
		{"band 2 of 5", 5, 2, 4, 0.5, 1, {"Control point remove (1)"}},
		{"the last band", 5, 4, 4, 0.3, 0, {"Count change (1)"}},
		{"no bands", 0, 0, 0, 0.3, 0, {}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"), bands(c.count, {0.1, 0.2, 0.3, 0.4, 0.5}));
		ASSERT_EQ(tree.error(), "");
		// Drops what building the tree sent, so that only the removal's commands are counted
		// below.
		tree.tree->connector->sent.clear();
		ASSERT_EQ(zem_test::takeText(tree.surface->removePoints(CPointRef{0, c.removed}, false, -1, true)), "");
		EXPECT_EQ(valueOf(tree, "ui-param-count", 0), c.countAfter);
		EXPECT_EQ(tree.record()->pointCount, static_cast<int>(c.countAfter));
		EXPECT_NEAR(valueOf(tree, "ui-param-x", 2), c.xOfTwo, 1e-9);
		EXPECT_EQ(writesOf(tree, "x").size(), c.xWrites);
		if (c.xWrites > 0)
		{
			EXPECT_EQ(valueOf(tree, "ui-param-filter-mode", 2), 5.0) << "band 4's type came along";
			EXPECT_NEAR(tree.point(2)->x, 0.5, 1e-9) << "the point follows its parameters";
		}
		EXPECT_EQ(undoLabelsOf(tree), c.undo);
	}
}

// Three elements are marked out of order and a fourth is moved by a queued offset. The commit has
// to sort them by element and join neighbours: 5, 2, 3 and 0 become the runs 0, 2..3 and 5.
TEST(CControlSurfaceBase, MovedElementsAreWrittenAsRunsInOneStep)
{
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"), bands(6, {0.9, 0.2, 0.3, 0.4, 0.5, 0.6}));
	ASSERT_EQ(tree.error(), "");
	tree.tree->connector->sent.clear();
	ASSERT_EQ(zem_test::takeText(tree.surface->commitPendingMoves()), "");
	EXPECT_TRUE(tree.tree->connector->sent.empty()) << "an empty commit writes nothing";

	for (int moved : {5, 2, 3})
	{
		zem::CControlSurfaceStructs::CPointData* point = tree.surface->getPoint(CPointRef{0, moved});
		ASSERT_NE(point, nullptr);
		// Both positions are set to the new place: 0.1, 0.15 and 0.25 for elements 2, 3 and 5, the
		// values expected in the x runs.
		point->rawX = point->x = 0.05 * moved;
		tree.surface->markPointMoved(CPointRef{0, moved});
	}
	// Adds 0.3 to the x of point 0 and leaves its y alone. The sum 1.2 is limited to 1.0, and
	// element 0 must be absent from the y writes checked below.
	tree.surface->addPendingMove(CPendingMove{0.3, 0.0, true, false, 0, 0});
	ASSERT_EQ(zem_test::takeText(tree.surface->commitPendingMoves()), "");
	EXPECT_EQ(writesOf(tree, "x"), (std::vector<CWrite>{{0, 1, {1.0}}, {2, 2, {0.1, 0.15}}, {5, 1, {0.25}}}))
		<< "+0.3 on 0.9 is 1.0; 2..3 and 5 are two runs";
	EXPECT_EQ(writesOf(tree, "y"), (std::vector<CWrite>{{2, 2, {0.5, 0.5}}, {5, 1, {0.5}}}));
	// The commit of the moves only gathers changes in the group; the step is closed here by the
	// caller. Exactly one label afterwards shows that the separate runs did not submit steps of
	// their own.
	tree.surface->getUndoGroup().commit(zem::CString("Control point position change"));
	EXPECT_EQ(undoLabelsOf(tree), (std::vector<std::string>{"Control point position change (1)"}));
	// The record has to hold the limited value too, not the 1.2 of the plain sum.
	EXPECT_NEAR(tree.point(0)->x, 1.0, 1e-9);
}

// A run the parameter cannot take is said with the parameter's and the surface's names; the
// other runs are written.
TEST(CControlSurfaceBase, AnUnwrittenRunIsLoggedAndTheRestWritten)
{
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"), bands(3, {0.1, 0.2, 0.3}));
	ASSERT_EQ(tree.error(), "");
	// From here on the bw parameter has no description, so its run is the one that cannot be
	// written, while the x run of the same point still can.
	ASSERT_EQ(tree.tree->connector->sendNoDescription("bw"), "");
	tree.tree->connector->sent.clear();
	zem_test::CLogCapture log;
	tree.surface->getPoint(CPointRef{0, 1})->rawX = 0.7;
	tree.surface->markPointMoved(CPointRef{0, 1});
	// The commit itself still succeeds: a run that could not be written is reported through the
	// log, not as a returned error.
	ASSERT_EQ(zem_test::takeText(tree.surface->commitPendingMoves()), "");
	EXPECT_EQ(writesOf(tree, "x"), (std::vector<CWrite>{{1, 1, {0.7}}}));
	std::string logged;
	for (const std::string& line : log.lines)
		logged += line + "\n";
	EXPECT_NE(logged.find("main.plot.cs.main.ui-param-bw"), std::string::npos) << logged;
	EXPECT_NE(logged.find("main.plot.cs"), std::string::npos) << logged;
}

// While the layer is held, values arriving from the host reach the parameter but not the point
// records. Two different elements are sent, so the release has to catch up on both and not just on
// the latest change.
TEST(CControlSurfaceBase, HeldEchoesWaitForTheRelease)
{
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"), bands(3, {0.1, 0.2, 0.3}));
	ASSERT_EQ(tree.error(), "");
	tree.surface->holdLayerParams();
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 0, {0.6}), "");
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 2, {0.8}), "");
	EXPECT_NEAR(tree.point(0)->x, 0.1, 1e-9);
	EXPECT_NEAR(tree.point(2)->x, 0.3, 1e-9);
	ASSERT_EQ(zem_test::takeText(tree.surface->unholdLayerParams()), "");
	EXPECT_NEAR(tree.point(0)->x, 0.6, 1e-9);
	EXPECT_NEAR(tree.point(2)->x, 0.8, 1e-9);
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 1, {0.4}), "");
	EXPECT_NEAR(tree.point(1)->x, 0.4, 1e-9) << "released: echoes arrive at once";
}

// Indices are zero-based while filter types and labels are what the parameter and the user see:
// index 1 has mode 2 from bands() and the label "2". Layers, groups and names that do not exist
// answer -1.
TEST(CControlSurfaceBase, LookupsOfPointsAndLayers)
{
	CControlSurfaceTree tree("max-point-number-shown='0'", zem_test::boundLayerXml("is-editable='true'"), bands(3, {0.1, 0.2, 0.3}));
	ASSERT_EQ(tree.error(), "");
	EXPECT_EQ(tree.surface->getPointFilterType(CPointRef{0, 1}), 2);
	EXPECT_EQ(tree.surface->getPointFilterType(CPointRef{1, 0}), -1);
	EXPECT_EQ(tree.surface->getLayerGroup(0), 0);
	EXPECT_EQ(tree.surface->getLayerGroup(3), -1);
	EXPECT_EQ(tree.surface->findLayerByName(zem::CString("main")), 0);
	EXPECT_EQ(tree.surface->findLayerByName(zem::CString("other")), -1);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(zem_test::text(tree.surface->getPointLabel(CPointRef{0, i})), "") << i;

	// With a limit of 2, index 1 is labelled "2", and index 2 would be "3" and stays empty. The
	// limit of 0 above empties the labels of all three points.
	CControlSurfaceTree shown("max-point-number-shown='2' max-point-number-shown-groups='1'",
		zem_test::boundLayerXml("is-editable='true'"), bands(3, {0.1, 0.2, 0.3}));
	ASSERT_EQ(shown.error(), "");
	EXPECT_EQ(zem_test::text(shown.surface->getPointLabel(CPointRef{0, 1})), "2");
	EXPECT_EQ(zem_test::text(shown.surface->getPointLabel(CPointRef{0, 2})), "") << "past the shown numbers";
}

// The nearest view whose hit rectangle contains the position wins, and a tie goes to the later
// view: x = 50 is 5 pixels from both centres, so view 1 is found. At x = 10 the distances are 35
// and 45, so view 0 is found. The left and top edges belong to the rectangle, the right and bottom
// edges at 90 do not.
TEST(CControlSurfaceBase, PointViewHitTests)
{
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"), bands(3, {0.1, 0.2, 0.3}));
	ASSERT_EQ(tree.error(), "");
	zem::CArray<zem::CControlSurfaceStructs::CPointView> views;
	// Two views centred 5 pixels either side of x = 50, hit rectangles 10..90.
	for (int i = 0; i < 2; ++i)
		*views.add() = zem::CControlSurfaceStructs::CPointView{45.0 + 10.0 * i, 50.0, 10.0, 10.0, 80.0, 80.0, 0, i};
	tree.surface->setPointViews(views);
	struct CCase
	{
		double x;
		double y;
		// Index into the views, or -1 for none.
		int found;
	};
	const CCase cases[] = {
		{50.0, 50.0, 1},
		{10.0, 50.0, 0},
		{50.0, 10.0, 1},
		{90.0, 50.0, -1},
		{50.0, 90.0, -1},
	};
	for (const CCase& c : cases)
		EXPECT_EQ(tree.surface->findPointViewAt(true, false, false, c.x, c.y, 1e10), c.found) << c.x << "," << c.y;
	// With only x compared, y = 500 neither leaves the rectangle nor adds distance. View 0 is 1
	// pixel away, inside the limit of 3, and view 1 is 11 away.
	EXPECT_EQ(tree.surface->findPointViewAt(true, true, false, 44.0, 500.0, 3.0), 0) << "x only";
	EXPECT_EQ(tree.surface->findPointViewAt(true, false, false, 50.0, 50.0, 4.0), -1) << "beyond the distance";
}

// Reads the parameter, not the point records, as one normalised {x, y} pair per element. The
// number of pairs follows the element count, so a comparison also catches an element that was
// added or dropped.
std::vector<std::vector<double>> xyValuesOf(const CControlSurfaceTree& tree)
{
	std::vector<std::vector<double>> values;
	zem::CUIParam* xy = tree.tree->param("main.plot.cs.main.ui-param-xy");
	for (int i = 0; i < xy->getElementCount(); ++i)
		values.push_back({xy->getNormValue(i)[0], xy->getNormValue(i)[1]});
	return values;
}

// The list is flat: x and y of the first point, then of the second, and so on.
zem_test::CBandRows xyRows(std::vector<double> xy)
{
	zem_test::CBandRows rows;
	rows.xy = std::move(xy);
	return rows;
}

// The points start out of order at x 0.5, 0.2 and 0.8 and are marked without being moved, so the
// new order comes from the commit alone. The point at 0.5 goes from index 0 to 1, and the hovered
// reference has to change with it or it would name another point.
TEST(CControlSurfaceBase, SimpleXYPointsAreWrittenInAscendingX)
{
	CControlSurfaceTree tree("is-simple-xy-param-mode='true'", zem_test::simpleXYLayerXml(), xyRows({0.5, 0.1, 0.2, 0.2, 0.8, 0.3}));
	ASSERT_EQ(tree.error(), "");
	ASSERT_EQ(tree.record()->pointCount, 3);
	tree.surface->setPointDragState(true, false);
	tree.surface->setHoveredPoint(CPointRef{0, 0});
	for (int i = 0; i < 3; ++i)
		tree.surface->markPointMoved(CPointRef{0, i});
	ASSERT_EQ(zem_test::takeText(tree.surface->commitPendingMoves()), "");
	EXPECT_EQ(xyValuesOf(tree), (std::vector<std::vector<double>>{{0.2, 0.2}, {0.5, 0.1}, {0.8, 0.3}}));
	EXPECT_EQ(tree.surface->getHoveredPoint(), (CPointRef{0, 1})) << "the hovered point followed its element";
	EXPECT_NEAR(tree.point(0)->x, 0.2, 1e-9);
	EXPECT_NEAR(tree.point(1)->y, 0.1, 1e-9);
}

// The y values 0.1, 0.2 and 0.9 tell the three points at x 0.5 apart. The sort must be stable, and
// the added point has to land behind those already there.
TEST(CControlSurfaceBase, EqualXKeepTheirOrderAndANewPointGoesAfter)
{
	CControlSurfaceTree tree("is-simple-xy-param-mode='true'", zem_test::simpleXYLayerXml(), xyRows({0.5, 0.1, 0.5, 0.2}));
	ASSERT_EQ(tree.error(), "");
	zem::CControlSurfaceStructs::CPointData added;
	added.rawX = 0.5;
	added.rawY = 0.9;
	ASSERT_EQ(zem_test::takeText(tree.surface->sortSimpleXYPoints(0, true, -1, &added)), "");
	EXPECT_EQ(xyValuesOf(tree), (std::vector<std::vector<double>>{{0.5, 0.1}, {0.5, 0.2}, {0.5, 0.9}}));
}

// An inner point is taken out and the later ones move down, so index 3 of six leaves five without
// x 0.4. The first and the last point cannot go: the count stays six, x stays in place and y
// becomes 0.3.
TEST(CControlSurfaceBase, RemovingSimpleXYPointsShiftsOrResetsThem)
{
	struct CCase
	{
		int removed;
		std::vector<double> xs;
		std::vector<double> ys;
	};
	const CCase cases[] = {
		{3, {0.1, 0.2, 0.3, 0.5, 0.6}, {0.5, 0.5, 0.5, 0.5, 0.5}},
		{0, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0.3, 0.5, 0.5, 0.5, 0.5, 0.5}},
		{5, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.3}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.removed);
		std::vector<double> xy;
		for (int i = 1; i <= 6; ++i)
			xy.insert(xy.end(), {0.1 * i, 0.5});
		CControlSurfaceTree tree("is-simple-xy-param-mode='true'", zem_test::simpleXYLayerXml(), xyRows(xy));
		ASSERT_EQ(tree.error(), "");
		tree.tree->connector->sent.clear();
		ASSERT_EQ(zem_test::takeText(tree.surface->removePoints(CPointRef{0, c.removed}, false, -1, true)), "");
		const std::vector<std::vector<double>> values = xyValuesOf(tree);
		// Has to stop the test on a mismatch, because the loop below indexes the expected lists by
		// the size of the read values.
		ASSERT_EQ(values.size(), c.xs.size());
		for (std::size_t i = 0; i < values.size(); ++i)
		{
			EXPECT_NEAR(values[i][0], c.xs[i], 1e-9) << i;
			EXPECT_NEAR(values[i][1], c.ys[i], 1e-9) << i;
		}
		EXPECT_EQ(tree.record()->pointCount, static_cast<int>(c.xs.size()));
		EXPECT_EQ(undoLabelsOf(tree), (std::vector<std::string>{"XY change (1)"})) << "one step, of the one parameter";
	}
}

// A drag of every one of 32 bands: one write per parameter, never one per element.
TEST(CControlSurfaceBase, AThirtyTwoBandStepIsOneWritePerParameter)
{
	// x runs from 0 to 31/40, and the two steps bring the last band to 32/40 and 33/40. It stays
	// below 1, so the limit seen in the run test never changes a value here.
	std::vector<double> x;
	for (int i = 0; i < 32; ++i)
		x.push_back(i / 40.0);
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"), bands(32, x));
	ASSERT_EQ(tree.error(), "");
	ASSERT_EQ(tree.record()->pointCount, 32);
	// The second round shows that the first commit emptied its queue and that the next drag step
	// is again a single write.
	for (int step = 0; step < 2; ++step)
	{
		tree.tree->connector->sent.clear();
		// Marked from the last to the first, so one run can only result if the commit sorts the
		// elements.
		for (int i = 31; i >= 0; --i)
		{
			tree.surface->getPoint(CPointRef{0, i})->rawX = (i + step + 1) / 40.0;
			tree.surface->markPointMoved(CPointRef{0, i});
		}
		ASSERT_EQ(zem_test::takeText(tree.surface->commitPendingMoves()), "");
		// Only x was changed, but a marked point is written with its y and bw as well.
		for (const char* param : {"x", "y", "bw"})
		{
			const std::vector<CWrite> writes = writesOf(tree, param);
			ASSERT_EQ(writes.size(), 1u) << param;
			EXPECT_EQ(writes[0].first, 0);
			EXPECT_EQ(writes[0].count, 32);
		}
		EXPECT_NEAR(tree.point(31)->x, (32 + step) / 40.0, 1e-9);
	}
}

// The selection and hide-points parameters, the selection key, and a change of two elements.
TEST(CControlSurfaceBase, PointsFollowTheirSelectionAndHideParameters)
{
	// The two parameters are inserted before the last closing tag, which makes them children of
	// the layer.
	std::string layer = zem_test::boundLayerXml("is-editable='true'");
	layer.insert(layer.rfind("</ui:control-surface-layer>"),
		"<ui:ui-param name='ui-param-sel' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='0'/>"
		"<ui:ui-param name='ui-param-hide-points' is-simple-attr='true' simple-min-value='0' simple-max-value='1' simple-def-value='0'/>");
	CControlSurfaceTree tree("", layer, bands(5, {0.1, 0.2, 0.3, 0.4, 0.5}));
	ASSERT_EQ(tree.error(), "");
	EXPECT_EQ(zem_test::text(tree.surface->getSelectionKey()), "Group=0,Bridge=ui.x-bridge");
	zem::CUIParam* sel = tree.tree->param("main.plot.cs.main.ui-param-sel");
	zem::CUIParam* hide = tree.tree->param("main.plot.cs.main.ui-param-hide-points");
	ASSERT_NE(sel, nullptr);
	ASSERT_NE(hide, nullptr);
	zem::CControlSurfaceSelection* selection = tree.surface->getSelection();
	// The selection parameter is one-based with 0 for none: 2 stands for the point at index 1. A
	// change from outside first shows up as the pending point, and the current point is set
	// explicitly before 0 clears it.
	sel->setValue(0, -1, zem::CUIParamValues(2.0));
	EXPECT_EQ(selection->getPendingPoint(), (CPointRef{0, 1}));
	ASSERT_EQ(zem_test::takeText(selection->setCurrentPoint(CPointRef{0, 1})), "");
	sel->setValue(0, -1, zem::CUIParamValues(0.0));
	EXPECT_TRUE(selection->getCurrentPoint().isNone());

	// Something has to be selected before hiding, otherwise the empty selection below would prove
	// nothing.
	selection->add(CPointRef{0, 0});
	hide->setValue(0, -1, zem::CUIParamValues(1.0));
	EXPECT_TRUE(tree.record()->hidePoints);
	EXPECT_TRUE(selection->getPoints().isEmpty());
	hide->setValue(0, -1, zem::CUIParamValues(0.0));
	EXPECT_FALSE(tree.record()->hidePoints);
	EXPECT_TRUE(selection->getPoints().isEmpty()) << "showing the points again selects nothing";

	// Only elements 2..3 are read again: a stale record elsewhere stays as it was.
	tree.surface->getPoint(CPointRef{0, 0})->x = 0.99;
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 2, {0.7, 0.8}), "");
	EXPECT_NEAR(tree.point(2)->x, 0.7, 1e-9);
	EXPECT_NEAR(tree.point(3)->x, 0.8, 1e-9);
	// Compared exactly: reading the whole layer again would have put 0.1 back from the parameter.
	EXPECT_EQ(tree.point(0)->x, 0.99);
}

// A normal layer needs its count parameter and fails with an error naming the surface. In
// simple-xy mode the count is the number of xy elements instead, here 3, with a maximum of 999.
TEST(CControlSurfaceBase, CountingWithoutACountParameter)
{
	const std::string xOnly = "<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys'>"
							  "<ui:ui-param name='ui-param-x' bridge='ui.x-bridge' element='0' group-selector='0'/></ui:control-surface-layer>";
	CControlSurfaceTree tree("", xOnly);
	ASSERT_EQ(tree.error(), "");
	std::int32_t count = -1;
	std::int32_t maximum = -1;
	const std::string error = zem_test::takeText(tree.surface->getPointCount(0, count, maximum, -1), true);
	EXPECT_NE(error.find("UIParamCount not defined."), std::string::npos) << error;
	EXPECT_NE(error.find("main.plot.cs"), std::string::npos) << error;

	CControlSurfaceTree simple("is-simple-xy-param-mode='true' is-simple-xy-ignore-minmax='true'", zem_test::simpleXYLayerXml());
	ASSERT_EQ(simple.error(), "");
	ASSERT_EQ(zem_test::takeText(simple.surface->getPointCount(0, count, maximum, -1)), "");
	EXPECT_EQ(count, 3);
	EXPECT_EQ(maximum, 999);
	// With the min-max ignored both conversions return their input unchanged, also outside 0..1,
	// so neither may limit -0.5 or 1.5.
	for (double p : {-0.5, 0.0, 0.37, 1.0, 1.5})
	{
		EXPECT_EQ(simple.surface->positionToNorm(0, 0, p), p);
		EXPECT_EQ(simple.surface->normToPosition(1, 0, p), p);
	}
}

// A segment is hit within 6 pixels of its line but not within 11 pixels of an end, which leaves
// room for grabbing the points. At (50, 24) the distance is 4 and segment 0 is found; at (50, 27)
// it is 7 and nothing is. (95, 20) and (5, 20) lie on the line but only 5 pixels from an end.
TEST(CControlSurfaceBase, SegmentHitTests)
{
	CControlSurfaceTree tree("max-dist-to-segment='6' min-dist-to-segment-vertex='11'", zem_test::boundLayerXml("is-editable='true'"),
		bands(3, {0.1, 0.2, 0.3}));
	ASSERT_EQ(tree.error(), "");
	double originX = 0.0;
	double originY = 0.0;
	// Segments are stored in window pixels while the positions asked for are relative to the
	// surface, so the origin is added to the segments and taken off the projected results.
	tree.surface->getWindowOrigin(originX, originY);
	zem::CArray<zem::CControlSurfaceStructs::CSegment> segments;
	// Two horizontal segments in window pixels: 0..100 at y 20 and 100..200 at y 20 (view frame).
	for (int i = 0; i < 2; ++i)
	{
		zem::CControlSurfaceStructs::CSegment* segment = segments.add();
		*segment = zem::CControlSurfaceStructs::CSegment{CPointRef{0, i}, CPointRef{0, i + 1},
			{originX + 100.0 * i, originX + 100.0 * (i + 1)}, {originY + 20.0, originY + 20.0}};
	}
	tree.surface->setSegments(segments);
	struct CCase
	{
		double x;
		double y;
		int found;
	};
	const CCase cases[] = {{50.0, 24.0, 0}, {150.0, 16.0, 1}, {50.0, 27.0, -1}, {95.0, 20.0, -1}, {5.0, 20.0, -1}};
	for (const CCase& c : cases)
		EXPECT_EQ(tree.surface->findSegmentAt(true, c.x, c.y), c.found) << c.x << "," << c.y;
	double outX = 0.0;
	double outY = 0.0;
	// Returns the fraction along the segment and writes the foot of the perpendicular: (25, 40)
	// falls on (25, 20), a quarter of the 100 pixels.
	EXPECT_NEAR(tree.surface->projectOnSegment(segments[0], outX, outY, 25.0, 40.0), 0.25, 1e-12);
	EXPECT_NEAR(outX - originX, 25.0, 1e-12);
	EXPECT_NEAR(outY - originY, 20.0, 1e-12);
	// The fraction is limited at the start, so x = -30 gives exactly 0 and not -0.3.
	EXPECT_EQ(tree.surface->projectOnSegment(segments[0], outX, outY, -30.0, 0.0), 0.0);
	EXPECT_NEAR(outX - originX, 0.0, 1e-12) << "before the start: the start";
}

} // namespace
} // namespace ZEM_UNITY_ID
