// The response graph over a real key-filter response: rows and columns, current band and fades,
// the control surface's queries, colorized and glued fills, and its picture.
#include "UI/Controls/CGraph.h"

#include "Core/CAttrMap.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "support/GraphTree.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CBandValues;
using zem_test::CGraphTree;

std::string graphBody(const std::string& graphExtra = "", int height = 201)
{
	return zem_test::plotXml(zem_test::surfaceXml() + zem_test::graphXml(graphExtra), 501, height);
}

// Curves of the graph by band (-1: the main summary, the last summary in the list).
const CGraphCurve* curveOf(const CGraph& graph, int band)
{
	const CGraphCurve* found = nullptr;
	for (const CGraphCurve* curve : graph.getCurves())
		if (band == -1 ? curve->isSummary && !curve->isAlternative : curve->band == band)
			found = curve;
	return found;
}

std::vector<int> bandsBuilt(const CGraph& graph)
{
	std::vector<int> bands;
	for (const CGraphCurve* curve : graph.getCurves())
		if (curve->band >= 0)
			bands.push_back(curve->band);
	return bands;
}

int lineOps(const CGraph& graph)
{
	int lines = 0;
	for (const CPixelOp& op : graph.getPixelOps())
		lines += op.brush != nullptr ? 1 : 0;
	return lines;
}

TEST(CGraph, RowsFromTheGainRange)
{
	// Bypassed bands: every curve is flat at 0 dB.
	CBandValues flat;
	flat.types = {0.0, 0.0, 0.0};
	CGraphTree tree(graphBody("", 200), flat);
	ASSERT_EQ(tree.error(), "");
	ASSERT_NE(tree.graph, nullptr);
	tree.open();
	CGraph& graph = *tree.graph;
	ASSERT_TRUE(graph.prepareDraw());
	const CAreaRect total = graph.viewArea()->totalRect();
	ASSERT_EQ(total.height, 200.0);
	const CGraphCurve* summary = curveOf(graph, -1);
	ASSERT_NE(summary, nullptr);
	ASSERT_EQ(summary->points.count(), 501);
	for (const CPixelPoint& p : summary->points)
		ASSERT_EQ(p.y, total.y + 100.0);
	EXPECT_EQ(summary->points[0].x, total.x);
	EXPECT_TRUE(curveOf(graph, 0)->isFlat);
	EXPECT_FALSE(summary->isFlat);

	// A range far narrower than the curve: rows stay within four heights above the view.
	auto* gains = tree.get<CObject>("ui.gains");
	ASSERT_EQ(tree.setAttr(gains, "max", "-14.99999"), "");
	ASSERT_TRUE(graph.prepareDraw());
	EXPECT_EQ(curveOf(graph, -1)->points[10].y, total.y - 4.0 * total.height);

	// Equal ends: no curve at all, nothing to draw.
	ASSERT_EQ(tree.setAttr(gains, "max", "-15"), "");
	EXPECT_FALSE(graph.prepareDraw());
	EXPECT_TRUE(graph.getCurves().isEmpty());
}

TEST(CGraph, AnEmptyResponseIsAPlaceholderLineOnlyWhenAsked)
{
	// A grid above half the rate: the response has no point to give.
	for (const bool shown : {true, false})
	{
		SCOPED_TRACE(shown);
		CGraphTree tree(graphBody(std::string("is-empty-filter-response-shown='") + (shown ? "true" : "false") + "'", 200));
		ASSERT_EQ(tree.error(), "");
		ASSERT_EQ(tree.setAttr(tree.get<CObject>("ui.freqs"), "min", "30000"), "");
		ASSERT_EQ(tree.setAttr(tree.get<CObject>("ui.freqs"), "max", "40000"), "");
		tree.open();
		CGraph& graph = *tree.graph;
		EXPECT_EQ(graph.prepareDraw(), shown);
		const CGraphCurve* summary = curveOf(graph, -1);
		ASSERT_NE(summary, nullptr);
		if (!shown)
		{
			EXPECT_EQ(summary->points.count(), 0);
			EXPECT_TRUE(graph.getPixelOps().isEmpty());
			continue;
		}
		const CAreaRect total = graph.viewArea()->totalRect();
		ASSERT_EQ(summary->points.count(), 2);
		EXPECT_FALSE(summary->isColumnOrdered);
		EXPECT_EQ(summary->points[0].x, total.x);
		EXPECT_EQ(summary->points[1].x, total.x + total.width);
		EXPECT_EQ(summary->points[0].y, total.y + 100.0);
		EXPECT_EQ(summary->points[1].y, total.y + 100.0);
	}
}

TEST(CGraph, CurvesFollowEveryBandChange)
{
	CGraphTree tree(graphBody("is-show-all-graphs='true'"));
	ASSERT_EQ(tree.error(), "");
	tree.open();
	CGraph& graph = *tree.graph;
	ASSERT_TRUE(graph.prepareDraw());
	ASSERT_EQ(bandsBuilt(graph), (std::vector<int>{0, 1, 2}));
	const std::int32_t rebuilt = graph.rebuildCount;
	const CAreaRect total = graph.viewArea()->totalRect();
	// Column of 1 kHz on the logarithmic 20..16000 grid of 501 columns.
	const int column = static_cast<int>(std::lround(500.0 * std::log(1000.0 / 20.0) / std::log(800.0)));
	auto rowAt = [&](int band) { return curveOf(graph, band)->points[column].y; };
	EXPECT_NEAR(rowAt(1), total.y + (1.0 - (-6.0 + 15.0) / 30.0) * total.height, 1.0);

	// Band 1 to +12 dB: one rebuild, its curve and the summary move, band 0 stays.
	const double band0 = rowAt(0);
	const double summary = curveOf(graph, -1)->points[column].y;
	ASSERT_EQ(tree.sendGainDb(1, 12.0), "");
	EXPECT_TRUE(tree.response->getCurveRecord(1)->dirty);
	EXPECT_FALSE(tree.response->getCurveRecord(0)->dirty);
	ASSERT_TRUE(graph.prepareDraw());
	EXPECT_EQ(graph.rebuildCount, rebuilt + 1);
	EXPECT_NEAR(rowAt(1), total.y + 0.1 * total.height, 1.0);
	EXPECT_EQ(rowAt(0), band0);
	EXPECT_NEAR(curveOf(graph, -1)->points[column].y, summary - 18.0 / 30.0 * total.height, 1.0);
	// Nothing changed: no rebuild.
	ASSERT_TRUE(graph.prepareDraw());
	EXPECT_EQ(graph.rebuildCount, rebuilt + 1);

	// A factor the design cannot take gives levels that are no numbers: drawn on the bottom edge.
	ASSERT_EQ(tree.sendBand("p.gain", 2, -1.0), "");
	ASSERT_TRUE(graph.prepareDraw());
	ASSERT_TRUE(std::isnan((*tree.response->getCurve(2))[column]));
	for (const CPixelPoint& p : curveOf(graph, 2)->points)
		ASSERT_EQ(p.y, total.y + total.height);
	EXPECT_EQ(curveOf(graph, -1)->points[column].y, total.y + total.height);
}

struct CFadeCase
{
	bool showAll;
	std::vector<int> built;
	double fromOld, toOld, fromNew, toNew;
};

TEST(CGraph, CurrentBandFadesOverTheFadeTime)
{
	const CFadeCase cases[] = {
		{false, {0, 1}, 1.0, 0.0, 0.0, 1.0},
		{true, {0, 1, 2}, 1.0, 0.5, 0.5, 1.0},
	};
	for (const CFadeCase& c : cases)
	{
		SCOPED_TRACE(c.showAll);
		CGraphTree tree(graphBody(std::string("is-show-all-graphs='") + (c.showAll ? "true" : "false") + "'"));
		ASSERT_EQ(tree.error(), "");
		tree.open();
		CGraph& graph = *tree.graph;
		ASSERT_TRUE(graph.prepareDraw());
		tree.setTime(10.0);
		ASSERT_EQ(tree.setAttr(&graph, "current-graph", "1"), "");
		EXPECT_TRUE(graph.getIsFading());
		EXPECT_EQ(graph.getFadeProgress(), 0.0);
		ASSERT_TRUE(graph.prepareDraw());
		EXPECT_EQ(bandsBuilt(graph), c.built);
		EXPECT_EQ(curveOf(graph, 0)->fromOpacity, c.fromOld);
		EXPECT_EQ(curveOf(graph, 0)->toOpacity, c.toOld);
		EXPECT_EQ(curveOf(graph, 1)->fromOpacity, c.fromNew);
		EXPECT_EQ(curveOf(graph, 1)->toOpacity, c.toNew);
		EXPECT_TRUE(curveOf(graph, 1)->isCurrent);
		const std::int32_t rebuilt = graph.rebuildCount;

		// Half-way; the ticks only re-prepare the drawing.
		tree.setTime(10.05);
		ASSERT_EQ(tree.tick(), "");
		EXPECT_NEAR(graph.getFadeProgress(), 0.5, 1e-9);
		EXPECT_TRUE(graph.getIsFading());
		ASSERT_TRUE(graph.prepareDraw());
		EXPECT_EQ(graph.rebuildCount, rebuilt);
		tree.setTime(10.11);
		ASSERT_EQ(tree.tick(), "");
		EXPECT_EQ(graph.getFadeProgress(), 1.0);
		EXPECT_FALSE(graph.getIsFading());
		EXPECT_EQ(graph.getPreviousGraph(), -1);
		EXPECT_TRUE(graph.getPreviousSet().isEmpty());
		ASSERT_TRUE(graph.prepareDraw());
		EXPECT_EQ(graph.rebuildCount, rebuilt);
	}
}

TEST(CGraph, ShowAllLeavesFlatBandsUndrawn)
{
	CBandValues bands;
	bands.types = {1.0, 1.0, 0.0};
	CGraphTree tree(graphBody("is-show-all-graphs='true'"), bands);
	ASSERT_EQ(tree.error(), "");
	tree.open();
	CGraph& graph = *tree.graph;
	ASSERT_TRUE(graph.prepareDraw());
	ASSERT_EQ(bandsBuilt(graph), (std::vector<int>{0, 1, 2}));
	EXPECT_TRUE(curveOf(graph, 2)->isFlat);
	// Bands 0 and 1 and the summary.
	EXPECT_EQ(lineOps(graph), 3);
}

TEST(CGraph, ChangesShowAtOnceWhileSettling)
{
	struct Case
	{
		const char* what;
		const char* fadeTime;
		double changeAt;
		bool groupChangeAt5;
		bool fadingAfterChange;
	};
	const Case cases[] = {
		{"within 0.1 s of init", "0.1", 0.05, false, false},
		{"after settling", "0.1", 0.5, false, true},
		{"within 0.1 s of a group change", "0.1", 5.05, true, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		CGraphTree tree(graphBody(std::string("fade-time='") + c.fadeTime + "'"));
		ASSERT_EQ(tree.error(), "");
		if (c.groupChangeAt5)
		{
			tree.setTime(5.0);
			ASSERT_EQ(zem_test::takeFirstLine(tree.graph->runEvent(CString("group-change"))), "");
			EXPECT_EQ(tree.graph->getCurrentGraph(), 0);
		}
		tree.setTime(c.changeAt);
		ASSERT_EQ(tree.setAttr(tree.graph, "current-graph", "2"), "");
		EXPECT_EQ(tree.graph->getIsFading(), c.fadingAfterChange);
		EXPECT_EQ(tree.graph->getFadeProgress(), c.fadingAfterChange ? 0.0 : 1.0);
		EXPECT_EQ(tree.graph->getCurrentSet().count(), 1);
		EXPECT_EQ(tree.graph->getCurrentSet()[0], 2);
	}

	// A zero fade time completes on the first tick, whenever it comes.
	CGraphTree instant(graphBody("fade-time='0'"));
	ASSERT_EQ(instant.error(), "");
	instant.setTime(3.0);
	ASSERT_EQ(instant.setAttr(instant.graph, "current-graph", "1"), "");
	EXPECT_TRUE(instant.graph->getIsFading());
	ASSERT_EQ(instant.tick(), "");
	EXPECT_FALSE(instant.graph->getIsFading());
	EXPECT_EQ(instant.graph->getFadeProgress(), 1.0);

	// Sweep mode: the last band is current whatever "current-graph" says.
	CGraphTree sweep(graphBody());
	ASSERT_EQ(sweep.error(), "");
	ASSERT_EQ(sweep.setAttr(sweep.graph, "is-sweep-mode", "true"), "");
	EXPECT_EQ(sweep.graph->getCurrentGraph(), 2);
	ASSERT_EQ(sweep.setAttr(sweep.graph, "current-graph", "0"), "");
	EXPECT_EQ(sweep.graph->getCurrentGraph(), 2);
}

TEST(CGraph, AnswersTheSurfacesQueries)
{
	CGraphTree tree(graphBody());
	ASSERT_EQ(tree.error(), "");
	tree.open();
	CGraph& graph = *tree.graph;
	ASSERT_TRUE(graph.prepareDraw());
	EXPECT_GE(tree.surface->graphUpdates, 1);
	const CGraphCurve& summary = *curveOf(graph, -1);
	const CAreaRect total = graph.viewArea()->totalRect();
	const double last = (total.y - summary.points[500].y) / total.height + 1.0;
	struct Case
	{
		int key;
		double p;
		bool found;
		double value;
	};
	const Case cases[] = {
		{-1, 0.0, true, (total.y - summary.points[0].y) / total.height + 1.0},
		{-1, 1.0, true, last},
		{-1, 1.0 + 1e-17, true, last},
		{-1, 1.001, false, -7.0},
		{7, 0.5, false, -7.0},
	};
	for (const Case& c : cases)
	{
		bool found = !c.found;
		EXPECT_NEAR(graph.getCurveValueAt(c.key, c.p, &found, -7.0), c.value, 1e-9) << c.key << " " << c.p;
		EXPECT_EQ(found, c.found) << c.key << " " << c.p;
	}
	// Between points the spline passes through them and stays between its neighbours here.
	bool found = false;
	const double mid = graph.getCurveValueAt(-1, 250.5 / 501.0, &found, -7.0);
	ASSERT_TRUE(found);
	EXPECT_NEAR(mid, (total.y - summary.points[250].y) / total.height + 1.0, 0.02);

	// Nearest point: on the summary near it; nothing within reach gives the bound and (0, 0).
	CPixelPoint nearest{-1.0, -1.0};
	const CPixelPoint onCurve{100.0, summary.points[100].y - total.y - 3.0};
	const double distance = graph.findNearestCurvePoint(onCurve, nearest, false, 12.0);
	EXPECT_LE(distance, 3.0);
	EXPECT_NEAR(nearest.x, 100.0, 3.0);
	const double bound = graph.findNearestCurvePoint({250.0, -400.0}, nearest, false, 12.0);
	EXPECT_EQ(bound, 12.0);
	EXPECT_EQ(nearest.x, 0.0);
	EXPECT_EQ(nearest.y, 0.0);
}

TEST(CGraph, ColorizedBandsFillTowardsTheZeroRow)
{
	CGraphTree tree(graphBody());
	ASSERT_EQ(tree.error(), "");
	tree.surface->isColorized = true;
	tree.surface->hues = {0.0, 0.33, 0.66};
	tree.surface->selection = {0, 2};
	ASSERT_EQ(zem_test::takeFirstLine(tree.graph->runEvent(CString("colorized-bands-enable-changed"))), "");
	EXPECT_EQ(tree.graph->getCurrentSet().count(), 2);
	tree.open();
	CGraph& graph = *tree.graph;
	ASSERT_TRUE(graph.prepareDraw());
	ASSERT_EQ(bandsBuilt(graph), (std::vector<int>{0, 2}));
	EXPECT_EQ(graph.getZeroLevel(), 0.5);
	// The surface keeps its set when the current point moves within it: no rebuild, no fade.
	const std::int32_t rebuilt = graph.rebuildCount;
	tree.setTime(10.0);
	ASSERT_EQ(tree.setAttr(&graph, "current-graph", "2"), "");
	EXPECT_EQ(graph.getCurrentGraph(), 2);
	EXPECT_FALSE(graph.getIsFading());
	ASSERT_TRUE(graph.prepareDraw());
	EXPECT_EQ(graph.rebuildCount, rebuilt);
	// Two fills first, then the two band lines and the summary.
	const CArray<CPixelOp>& ops = graph.getPixelOps();
	ASSERT_EQ(ops.count(), 5);
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(ops[i].function, &fillCurveGradient);
		EXPECT_EQ(ops[i].opacity, 0.5);
		EXPECT_EQ(ops[i].gradientEdge, 1.0);
		EXPECT_EQ(ops[i].gradientPeak, 0.0);
		EXPECT_EQ(ops[i].gradientSplit, 0.5);
		EXPECT_FALSE(ops[i].fillBetween);
	}
	// Each band its own hue: the two band colours differ, the summary keeps its slot colour.
	EXPECT_NE(ops[0].colour->entry(255), ops[1].colour->entry(255));

	// The fill in pixels: it fades from the curve towards the 0 dB row. Band 2 is a +9 dB peak
	// at 5 kHz; rows near the zero row are left to band 0's line there.
	zem::CLinearBitmap window;
	tree.paint(window);
	const CAreaRect total = graph.viewArea()->totalRect();
	const int offset = static_cast<int>(std::lround(500.0 * std::log(5000.0 / 20.0) / std::log(800.0)));
	const int column = static_cast<int>(total.x) + offset;
	const int zeroRow = static_cast<int>(total.y + total.height * 0.5);
	auto brightness = [&](int y) {
		const std::uint32_t word = window.pixelWord(column, y);
		return static_cast<int>((word & 0xFF) + ((word >> 8) & 0xFF) + ((word >> 16) & 0xFF));
	};
	const int curveRow = static_cast<int>(curveOf(graph, 2)->points[offset].y);
	ASSERT_LT(curveRow + 4, zeroRow - 8);
	EXPECT_GT(brightness(curveRow + 4), brightness(zeroRow - 8));
	EXPECT_GT(brightness(zeroRow - 8), 0);
	// Above the curve nothing of band 2 is drawn.
	EXPECT_EQ(brightness(curveRow - 6), 0);

	// Glued mode: the band line is the summary minus the band, its fill reaches the summary.
	ASSERT_EQ(tree.setAttr(&graph, "is-glued-mode", "true"), "");
	ASSERT_TRUE(graph.prepareDraw());
	const CGraphCurve& band = *curveOf(graph, 2);
	const CGraphCurve& summary = *curveOf(graph, -1);
	ASSERT_EQ(band.basePoints.count(), band.points.count());
	const CBuffer<double>& levels = *tree.response->getCurve(2);
	const CBuffer<double>& sum = *tree.response->getSummaryCurve(false);
	for (int i = 0; i < band.points.count(); i += 50)
	{
		EXPECT_NEAR(band.points[i].y, total.y + (1.0 - (sum[i] - levels[i] + 15.0) / 30.0) * total.height, 1e-9);
		EXPECT_EQ(band.basePoints[i].y, summary.points[i].y);
	}
	EXPECT_TRUE(graph.getPixelOps()[0].fillBetween);
	EXPECT_EQ(graph.getPixelOps()[0].secondPoints, curveOf(graph, 0)->basePoints.items());
}

TEST(CGraph, BandModeChangeEndsTheWeightedCurve)
{
	CGraphTree tree(graphBody("is-use-weights='true'"));
	ASSERT_EQ(tree.error(), "");
	tree.open();
	tree.setTime(20.0);
	CFilterResponse::CFilterCurve* record = tree.response->getCurveRecord(0);
	record->activityTime = tree.startTime + 20.0;
	record->weight = 0.5;
	CAttrMap params;
	params.findOrInsertCStr("index")->value.setInt(0);
	ASSERT_EQ(zem_test::takeFirstLine(tree.graph->runEvent(CString("band-mode-changed"), params)), "");
	EXPECT_EQ(record->weight, 1.0);
	EXPECT_LT(record->activityTime, tree.startTime + 20.0 - 0.35 + 1e-9);
	// Out of range: nothing happens.
	params.findOrInsertCStr("index")->value.setInt(9);
	ASSERT_EQ(zem_test::takeFirstLine(tree.graph->runEvent(CString("band-mode-changed"), params)), "");
}

TEST(CGraph, ResponseGraphPicture)
{
	zem::CLinearBitmap sheet;
	ASSERT_EQ(sheet.resize(1120, 720, true), nullptr);
	for (int y = 0; y < sheet.height; ++y)
		zem::pixel::fillRow(sheet.pixelAt(0, y), 0xFF000000u, sheet.width);
	const std::string grid = "<ui:graph-log-lines name='grid' placement='overlay' width='100%' height='100%' is-decorative='true'"
							 " min-max-freq='ui.freqs' min-max-gain='ui.gains' gain-step='3' is-hide-borderlines='true' line-color='/GraphLines'/>";
	const std::string marker = "<ui:graph-sample-rate name='marker' placement='overlay' width='100%' height='100%' is-decorative='true'"
							   " sample-rate-monitor='ui.sample-rate-monitor' min-max-freq='ui.freqs' sample-rate-color='/MaxFrequencyLine'/>";
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		CGraphTree tree(zem_test::plotXml(grid + zem_test::surfaceXml() + zem_test::graphXml() + marker));
		ASSERT_EQ(tree.error(), "");
		// A 22.05 kHz host puts both markers at 11025 Hz.
		ASSERT_EQ(tree.tree->connector->sendSampleRate(2, 22050.0), "");
		tree.surface->isColorized = true;
		tree.surface->hues = {0.0, 0.33, 0.66};
		tree.surface->selection = {0, 1, 2};
		ASSERT_EQ(zem_test::takeFirstLine(tree.graph->runEvent(CString("colorized-bands-enable-changed"))), "");
		tree.open(560, 240, scale);
		zem::CLinearBitmap window;
		tree.paint(window);
		ASSERT_EQ(window.width, static_cast<int>(560 * scale));
		EXPECT_EQ(tree.graph->getPixelOps().count(), 7);
		sheet.copyRect(window, 0, scale == 1.0 ? 0 : 240, {0, 0, window.width, window.height});
	}
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/response-graph.png", sheet));
}

} // namespace
} // namespace ZEM_UNITY_ID
