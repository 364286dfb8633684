// The curve surface over a real response graph: in glued mode every band takes its level on the
// summary curve and a weight from its own curve's slope, and the snap marker shows where a click
// on the curve would add a band.
#include "UI/Controls/CControlSurfaceBase.h"

#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "support/GraphTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CGraphTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;

std::string surfaceOverGraph(const std::string& surfaceAttrs)
{
	const std::string layer =
		"<ui:control-surface-layer name='bands' min-max-x='ui.freqs' min-max-y='ui.gains' is-editable='true'>"
		"<ui:ui-param name='ui-param-count' is-simple-attr='true' simple-min-value='0' simple-max-value='32' simple-def-value='3'/>"
		"<ui:ui-param name='ui-param-x' bridge='ui.freq-bridge' element='0' group-selector='0'/>"
		"<ui:ui-param name='ui-param-y' bridge='ui.gain-bridge' element='0' group-selector='0'/>"
		"<ui:ui-param name='ui-param-filter-mode' bridge='ui.type-bridge' element='0' group-selector='0'/>"
		"</ui:control-surface-layer>";
	return "<ui:color-swatch name='swatch'><core:object is-color='true' index='0' color='CSPointOff'/></ui:color-swatch>" +
		zem_test::plotXml(zem_test::graphXml() +
			"<ui:control-surface name='surface' placement='overlay' width='100%' height='100%' graph='^graph'"
			" interface-client='ui.interface-client' color-swatch='main.swatch' " +
			surfaceAttrs + ">" + layer + "</ui:control-surface>");
}

TEST(CControlSurfaceBase, GluedBandsSitOnTheSummaryCurveWithSlopeWeights)
{
	// Band 0 (the graph draws the current band's own curve only) has a wide skirt running under
	// its point: the test's frequency parameter is linear, so the point lies left of the peak.
	zem_test::CBandValues bands;
	bands.freqs = {8000.0, 1000.0, 200.0};
	bands.gains = {12.0, -6.0, 6.0};
	bands.bws = {7.0, 1.0, 1.0};
	CGraphTree tree(surfaceOverGraph("is-glued-mode='true'"), bands);
	ASSERT_EQ(tree.error(), "");
	auto* surface = tree.get<zem::CControlSurfaceBase>("main.plot.surface");
	ASSERT_NE(surface, nullptr);
	auto* count = tree.get<zem::CUIParam>("main.plot.surface.bands.ui-param-count");
	ASSERT_NE(count, nullptr);
	count->setValue(0, -1, zem::CUIParamValues(3.0));
	ASSERT_EQ(surface->getLayer(0)->pointCount, 3);
	tree.open();
	ASSERT_TRUE(tree.graph->prepareDraw());
	EXPECT_TRUE(surface->isGluedRepositionOn());
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		const zem::CControlSurfaceStructs::CPointData* point = surface->getPoint(CPointRef{0, i});
		ASSERT_NE(point, nullptr);
		bool isFound = false;
		EXPECT_DOUBLE_EQ(point->curveValue, tree.graph->getCurveValueAt(-1, point->rawX, &isFound, -1.0));
		EXPECT_TRUE(isFound);
		// On the skirt the band weighs less; a band whose own curve is not drawn keeps 1.
		if (i == 0)
		{
			EXPECT_GT(point->weight, 0.5);
			EXPECT_LT(point->weight, 0.99);
		}
		else
			EXPECT_EQ(point->weight, 1.0);
	}

	// A level change leaves the weights; a frequency change samples them again.
	zem::CControlSurfaceStructs::CPointData* first = surface->getPoint(CPointRef{0, 0});
	first->weight = 0.125;
	ASSERT_EQ(tree.sendGainDb(0, 9.0), "");
	EXPECT_EQ(first->weight, 0.125);
	ASSERT_EQ(tree.sendBand("p.freq", 0, 7000.0), "");
	EXPECT_GT(first->weight, 0.5);
}

TEST(CControlSurfaceBase, TheSnapMarkerShowsWhereAClickOnTheCurveAddsABand)
{
	CGraphTree tree(surfaceOverGraph("is-snap-add-band='true'"));
	ASSERT_EQ(tree.error(), "");
	auto* surface = tree.get<zem::CControlSurfaceBase>("main.plot.surface");
	ASSERT_NE(surface, nullptr);
	tree.open();
	ASSERT_TRUE(tree.graph->prepareDraw());
	const zem::CGraphCurve* summary = nullptr;
	for (const zem::CGraphCurve* curve : tree.graph->getCurves())
		if (curve->isSummary && !curve->isAlternative)
			summary = curve;
	ASSERT_NE(summary, nullptr);
	ASSERT_GT(summary->points.count(), 200);
	const zem::CAreaRect total = tree.graph->viewArea()->totalRect();
	const double x = summary->points[200].x - total.x;
	const double y = summary->points[200].y - total.y;
	const double width = total.width;
	const double height = total.height;

	struct CCase
	{
		const char* name;
		bool isOutside;
		double below;
		bool isShown;
		// The global setting "is-curve-drag-adds-points".
		bool addsPoints = true;
	} cases[] = {
		{"near the curve", false, 4.0, true},
		{"too far from it", false, 30.0, false},
		{"the mouse outside", true, 4.0, false},
		{"near the curve, the setting off", false, 4.0, false, false},
	};
	auto* settings = tree.get<zem::CGlobalSettings>("ui.global-settings");
	ASSERT_NE(settings, nullptr);
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		ASSERT_EQ(zem_test::takeText(settings->setAttrInt(zem::CString("is-curve-drag-adds-points"), c.addsPoints ? 1 : 0, true)), "");
		surface->setMouseOutside(c.isOutside);
		ASSERT_EQ(zem_test::takeText(surface->updateHover(x, y + c.below)), "");
		if (!c.isShown)
		{
			EXPECT_EQ(surface->getSnapX(), 0.0);
			EXPECT_EQ(surface->getSnapY(), 0.0);
			continue;
		}
		EXPECT_NEAR(surface->getSnapX(), x / width, 5.0 / width);
		EXPECT_NEAR(surface->getSnapY(), 1.0 - y / height, 5.0 / height);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
