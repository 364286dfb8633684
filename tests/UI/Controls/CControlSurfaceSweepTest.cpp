// The sweep of the curve surface and the unhold timer, over a headless tree with two audio
// groups whose recording client keeps every command the surface sends.
#include "UI/Controls/CControlSurfaceSweep.h"

#include "Platform/CMainLoop.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "support/ControlSurfaceTree.h"
#include "support/ErrorText.h"
#include "support/VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointRef = zem::CControlSurfaceStructs::CPointRef;

// The texts go into the markup as they are, without escaping, so they must not hold characters
// that mean something in XML.
std::string paragraphs(const std::vector<std::string>& texts)
{
	std::string xml;
	for (const std::string& t : texts)
		xml += "<ui:textview-p>" + t + "</ui:textview-p>";
	return xml;
}

// Two groups of three bands; the unit captions and the group list are the surface's children.
// The graph is a stand-in (the editor's test shows the real graph's flags).
struct CSweepTree
{
	explicit CSweepTree(const std::vector<std::string>& groupItems)
		: tree("temp-point-filter-mode='8' temp-point-audio-groups='.groups' label-units-x='.x-descr' "
			   "label-units-y='.y-descr'",
			  zem_test::fullLayerXml("is-editable='true'") + "<ui:value-list-manual name='groups'>" + paragraphs(groupItems) +
				  "</ui:value-list-manual><ui:caption name='x-descr' title='kHz'/><ui:caption name='y-descr' title='%'/>",
			  rows())
	{
	}
	// Static because it is called while the member tree is still being initialised. Each of the
	// two groups starts with three bands, so a band added by the sweep has index 3.
	static zem_test::CBandRows rows()
	{
		zem_test::CBandRows made;
		made.groupCount = 2;
		made.bwMax = 2.5;
		return made;
	}
	// Element is the band and group the audio group, both zero-based; the count has a single
	// element, 0, per group.
	double value(const char* param, int element, int group) const
	{
		return tree.tree->param(("main.plot.cs.main.ui-param-" + std::string(param)).c_str())->getValue(element, group)[0];
	}
	std::string title(const char* caption) const
	{
		return zem_test::text(tree.tree->find(("main.plot.cs." + std::string(caption)).c_str())->getAttrString("title"));
	}
	double x(double p) const { return tree.surface->getPlotX() + p * tree.surface->getPlotWidth(); }
	// Pixel y grows downwards while positions grow upwards, so 0.6 lies at 0.4 of the plot's
	// height from its top.
	double y(double p) const { return tree.surface->getPlotY() + (1.0 - p) * tree.surface->getPlotHeight(); }

	CControlSurfaceTree tree;
};

TEST(CControlSurfaceSweep, ATemporaryBandInEveryActiveGroup)
{
	CSweepTree sweepTree({"Main;1", "Side;2", "No group", "Main again;1"});
	ASSERT_EQ(sweepTree.tree.error(), "");
	zem::CControlSurfaceBase& surface = *sweepTree.tree.surface;
	zem::CControlSurfaceSweep& sweep = surface.getSweep();
	EXPECT_EQ(sweep.filterType, 8);
	// The number after the semicolon is one-based: "Main;1" gives group 0 and "Side;2" group 1.
	sweep.collectGroups();
	EXPECT_EQ((std::vector<int>(sweep.groups.begin(), sweep.groups.end())), (std::vector<int>{0, 1}))
		<< "an item without \";\" adds none, a repeated group once";

	// Drops the commands sent while the tree was built, so the undo checks further down see only
	// what the sweep itself sent.
	sweepTree.tree.tree->connector->sent.clear();
	ASSERT_EQ(zem_test::takeText(sweep.begin(sweepTree.x(0.4), sweepTree.y(0.6))), "");
	ASSERT_TRUE(sweep.isRunning());
	EXPECT_EQ(sweep.points.count(), 2);
	for (int group : {0, 1})
	{
		SCOPED_TRACE(group);
		EXPECT_EQ(sweepTree.value("count", 0, group), 4.0);
		EXPECT_NEAR(sweepTree.value("x", 3, group), 0.4, 1e-9);
		EXPECT_EQ(sweepTree.value("filter-mode", 3, group), 8.0);
		// The first sweep has no earlier width to go on and starts at 0.5.
		EXPECT_NEAR(sweepTree.value("bw", 3, group), 0.5, 1e-9);
	}
	EXPECT_EQ(sweep.sweepPoint, (CPointRef{0, 3}));
	ASSERT_EQ(surface.getSelection()->getPoints().count(), 1) << "only the current group's band is selected";
	EXPECT_EQ(surface.getSelection()->getPoints()[0], (CPointRef{0, 3}));
	// The captions show the base units only while the sweep runs; end() must put back the titles
	// found at its start, kHz and %.
	EXPECT_EQ(sweepTree.title("x-descr"), "Hz");
	EXPECT_EQ(sweepTree.title("y-descr"), "dB");

	// Widened while held: the next sweep starts as wide.
	sweepTree.tree.tree->param("main.plot.cs.main.ui-param-bw")->setValue(3, 0, zem::CUIParamValues(1.2));
	ASSERT_EQ(zem_test::takeText(sweep.end()), "");
	EXPECT_FALSE(sweep.isRunning());
	EXPECT_NEAR(sweep.bandwidth, 1.2, 1e-9);
	for (int group : {0, 1})
		EXPECT_EQ(sweepTree.value("count", 0, group), 3.0) << group;
	EXPECT_EQ(sweepTree.title("x-descr"), "kHz");
	EXPECT_EQ(sweepTree.title("y-descr"), "%");
	EXPECT_TRUE(sweepTree.tree.tree->connector->of("create-undo-data").empty()) << "no undo step";
	EXPECT_TRUE(sweepTree.tree.tree->connector->of("submit-undo-data").empty());

	// The width is kept in the sweep object between sweeps, so a band at a new position starts at
	// 1.2 and not at 0.5.
	ASSERT_EQ(zem_test::takeText(sweep.begin(sweepTree.x(0.2), sweepTree.y(0.5))), "");
	EXPECT_NEAR(sweepTree.value("bw", 3, 0), 1.2, 1e-9);
	ASSERT_EQ(zem_test::takeText(sweep.end()), "");
}

TEST(CControlSurfaceSweep, MissingUnitLabelsFailTheSweep)
{
	CControlSurfaceTree tree("temp-point-filter-mode='8' label-units-x='.nothing'", zem_test::fullLayerXml("is-editable='true'"));
	ASSERT_EQ(tree.error(), "");
	// The label lookup fails after the band has been added, so begin() returns an error and still
	// leaves a running sweep behind. A caller has to call end() even then.
	const std::string error = zem_test::takeText(tree.surface->getSweep().begin(20, 20));
	EXPECT_NE(error.find("label-units-x"), std::string::npos) << error;
	EXPECT_TRUE(tree.surface->getSweep().isRunning()) << "the band added stays for the release to remove";
	// end() reports the missing labels again but finishes its work all the same: the sweep stops
	// and the count returns to 3.
	EXPECT_NE(zem_test::takeText(tree.surface->getSweep().end()), "") << "the labels are still missing";
	EXPECT_FALSE(tree.surface->getSweep().isRunning());
	EXPECT_EQ(tree.surface->getLayer(0)->pointCount, 3) << "the band went";
}

// A main loop on a clock the test moves, for the unhold timer.
struct CFakeLoop
{
	// The members exist before the constructor's body runs, so the loop is complete when it
	// becomes the main one. The destructor takes the pointer back before the loop goes.
	CFakeLoop() { zem::CMainLoop::setMain(&loop); }
	~CFakeLoop() { zem::CMainLoop::setMain(nullptr); }
	// A copy would clear the main loop on its own destruction while the first object still counts
	// on it.
	CFakeLoop(const CFakeLoop&) = delete;
	CFakeLoop& operator=(const CFakeLoop&) = delete;

	// Must stay declared before the loop, which is built on this clock and has to be destroyed
	// first.
	zem_test::CFakeLoopClock clock;
	zem::CMainLoop loop{clock};
};

TEST(CControlSurfaceSweep, HeldValuesComeThroughAtTheUnholdTick)
{
	CFakeLoop fake;
	CControlSurfaceTree tree("unhold-time='0.2' interval-timer-tag='ui:interval-timer'", zem_test::fullLayerXml("is-editable='true'"));
	ASSERT_EQ(tree.error(), "");
	zem::CObject* renderer = tree.tree->find("main.window-renderer");
	ASSERT_NE(renderer, nullptr);
	// Moves the clock and then raises one render event, which is what makes the timer look at the
	// time. Moving the clock alone would release nothing.
	const auto frameAfter = [&](double seconds) {
		fake.clock.now += static_cast<std::int64_t>(seconds * 1e9);
		return zem_test::takeText(renderer->raiseEvent(zem::CString("render"), false));
	};

	tree.surface->holdLayerParams();
	// The arguments after the name are group and element: this is band 0 of group 0. The value
	// arrives while the layer is held, so the point keeps its old x of 0.1.
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 0, {0.6}), "");
	ASSERT_EQ(zem_test::takeText(tree.surface->startUnholdTimer()), "");
	ASSERT_EQ(frameAfter(0.1), "");
	EXPECT_NEAR(tree.point(0)->x, 0.1, 1e-9) << "still held";
	ASSERT_EQ(frameAfter(0.1), "");
	EXPECT_NEAR(tree.point(0)->x, 0.6, 1e-9) << "released at the first tick 0.2 s after the gesture";
	EXPECT_FALSE(tree.surface->isUnholdTimerRunning());

	// A new gesture before the tick restarts the timer (its end lets through what the first held).
	tree.surface->holdLayerParams();
	ASSERT_EQ(zem_test::takeText(tree.surface->startUnholdTimer()), "");
	ASSERT_EQ(frameAfter(0.15), "");
	tree.surface->holdLayerParams();
	ASSERT_EQ(zem_test::takeText(tree.surface->startUnholdTimer()), "");
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 1, {0.7}), "");
	// This is 0.25 s after the first start; without the restart the timer would have fired at 0.2
	// s.
	ASSERT_EQ(frameAfter(0.1), "");
	EXPECT_TRUE(tree.surface->isUnholdTimerRunning()) << "0.25 s after the first gesture, 0.1 s after the second";
	ASSERT_EQ(frameAfter(0.1), "");
	EXPECT_NEAR(tree.point(1)->x, 0.7, 1e-9);
	EXPECT_FALSE(tree.surface->isUnholdTimerRunning());
}

} // namespace
} // namespace ZEM_UNITY_ID
