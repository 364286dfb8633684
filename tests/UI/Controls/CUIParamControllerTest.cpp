/*
 * Checks how pointer drags, wheel events, scaling and resets become parameter writes and undo
 * steps. Most tests build a small control tree whose connector records the commands sent, feed it
 * a press, moves and a release, then compare the resulting value, the "change-param" commands and
 * the number of submitted steps. A tree reports its setup failure as text, so that text is checked
 * before anything else is used. Many expected values come from one rate, 0.0021867 per pixel,
 * applied to a start value of 0.5. The last two tests run the same control in an editor over a
 * real plug-in instance and look at the engine value, the host calls and the undo history.
 */
#include "UI/Controls/CUIParamController.h"

#include "UI/Controls/CMultiChangeDisplay.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Core/CApplication.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CNativeWindow.h"
#include "support/CompressorInstance.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/HostRecordingInstance.h"
#include "support/LogCapture.h"
#include "support/ParamControllerTree.h"
#include "support/RecordingConnector.h"
#include "support/SharedDataScope.h"
#include "support/UIParamTree.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CUIParamController;
using zem_test::CParamSpec;

using zem_test::CControllerTree;
using zem_test::CParamControl;
using zem_test::CTreeSpec;
using zem_test::registerControlTags;

TEST(CUIParamController, FactorsFollowTheGlobalPrecisions)
{
	CControllerTree tree;
	ASSERT_EQ("", tree.error);
	// The expected factors lie on a geometric curve, 0.05 * 50^-precision, not on a straight line.
	// For 0.8, 50^-0.8 is 0.043734, and times 0.05 that gives 0.0021867.
	const struct
	{
		double precision;
		double factor;
	} drags[] = {{0.0, 0.05}, {0.8, 0.0021867}, {1.0, 0.001}};
	for (const auto& c : drags)
	{
		ASSERT_EQ(nullptr, tree.settings()->setAttrDouble(CString("drag-precision"), c.precision, true));
		EXPECT_NEAR(c.factor, tree.controller->dragFactor(), 5e-8) << c.precision;
		// The drag takes its own copy of the rate in dragInfo at the press, so the precision has
		// to be set before this call. Finishing the drag in every round lets the next press pick
		// up the new factor.
		tree.controller->startDrag(1, 0, 1, nullptr, false, false);
		EXPECT_NEAR(c.factor, tree.controller->dragInfo.stepScale, 5e-8) << "per pixel at backing scale 1";
		tree.controller->finishDrag();
	}
	EXPECT_NEAR(0.0316228, tree.controller->wheelFactor(), 5e-8);
	EXPECT_NEAR(0.2581989, tree.controller->shiftFactor(), 5e-8);
	EXPECT_TRUE(tree.connector->of("change-param").empty()) << "a press without movement writes nothing";
	EXPECT_TRUE(tree.submitted().empty());
}

TEST(CUIParamController, DragsChangeByTheRateAndFineModeOnlySlowsTheLaterMovement)
{
	// At 0.0021867 per pixel, 100 px give 0.21867. Shift multiplies the rate by 0.2581989, which
	// gives 0.056461 for the full way. With Shift from half-way, the first 50 px keep their full
	// 0.109336 and the other 50 add 0.028231. Doubled sensitivity reaches 0.21867 in 50 px.
	const struct
	{
		const char* name;
		std::string attrs;
		double dx, dy;
		int shiftFrom;  // pixel from which Shift is held; -1: never
		double expected;
	} cases[] = {
		{"100 px up", "", 0, -100, -1, 0.5 + 0.21867},
		{"100 px up with Shift", "", 0, -100, 0, 0.5 + 0.056461},
		{"Shift from half-way", "", 0, -100, 50, 0.5 + 0.109336 + 0.028231},
		{"100 px down", "", 0, 100, -1, 0.5 - 0.21867},
		{"horizontal rises to the right", "is-vertical='false'", 100, 0, -1, 0.5 + 0.21867},
		{"horizontal falls to the left", "is-vertical='false'", -100, 0, -1, 0.5 - 0.21867},
		{"sensitivity doubles", "sensitivity='2'", 0, -50, -1, 0.5 + 0.21867},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		CTreeSpec spec;
		spec.controllerAttrs = c.attrs;
		CControllerTree tree(spec);
		ASSERT_EQ("", tree.error);
		tree.button(170, 220, true);
		// The travel is cut into moves of one pixel, so that a jump at the moment Shift goes down
		// shows up in a single step and cannot hide in the total.
		const int steps = static_cast<int>(std::max(std::abs(c.dx), std::abs(c.dy)));
		double previous = tree.value();
		for (int i = 1; i <= steps; ++i)
		{
			// With shiftFrom 50, moves 1 to 50 are plain and 51 to 100 carry Shift; with 0 the
			// very first move already carries it.
			tree.moveTo(170 + c.dx * i / steps, 220 + c.dy * i / steps, c.shiftFrom >= 0 && i > c.shiftFrom);
			// No jump when Shift comes: one pixel never moves more than the unslowed rate.
			EXPECT_LE(std::abs(tree.value() - previous), 0.0021868 * (c.attrs.empty() ? 1.0 : 2.0)) << i;
			previous = tree.value();
		}
		// The release happens where the pointer already is, so it adds no movement of its own to
		// the result.
		tree.button(tree.pointerX, tree.pointerY, false);
		EXPECT_NEAR(c.expected, tree.value(), 5e-6);
		EXPECT_FALSE(tree.controller->isDragActive());
		EXPECT_EQ(1u, tree.submitted().size()) << "one undo step";
		EXPECT_EQ("", tree.failures);
	}
}

TEST(CUIParamController, ClampAtLimitsFreezesTheTravelAtTheEnd)
{
	for (const bool clamp : {true, false})
	{
		SCOPED_TRACE(clamp ? "clamped" : "not clamped");
		CTreeSpec spec;
		spec.gainRows = {{0.9}};
		CControllerTree tree(spec);
		ASSERT_EQ("", tree.error);
		// The clamp choice is an attribute of the knob, not of the controller, and it is set
		// before the press so that it holds for the whole drag.
		ASSERT_EQ(nullptr, tree.knob->setAttr(CString("is-clamp"), CString(clamp ? "true" : "false"), true));
		tree.button(170, 220, true);
		// 0.1 takes 45.7 px; 100 px up goes 54 px past the end.
		tree.moveBy(0, -100);
		EXPECT_EQ(1.0, tree.value());
		tree.moveBy(0, -1);
		EXPECT_EQ(1.0, tree.value()) << "stays at 1.0";
		tree.moveBy(0, 1);
		if (clamp)
			EXPECT_LT(tree.value(), 1.0) << "the first pixel back lowers the value";
		else
		{
			EXPECT_EQ(1.0, tree.value()) << "the travel past the end is kept";
			// The pointer is 100 px above the press after the single pixel back. Another 53 px
			// leave it at 47, still beyond the 45.7 px that reach 1.0. Two more leave it at 45,
			// where 0.9 + 45 * 0.0021867 is 0.9984.
			tree.moveBy(0, 53);
			EXPECT_EQ(1.0, tree.value());
			tree.moveBy(0, 2);
			EXPECT_LT(tree.value(), 1.0) << "falls once back where it reached 1.0";
		}
		tree.button(tree.pointerX, tree.pointerY, false);
		EXPECT_EQ(1u, tree.submitted().size());
	}
}

TEST(CUIParamController, DiscreteParametersMoveByWholeStates)
{
	// The wheel precision runs over its whole span to show that it has no influence here: a wheel
	// event on a stepped parameter moves one state, however small the factor would be.
	for (const double precision : {0.0, 0.5, 1.0})
	{
		CTreeSpec spec;
		spec.bridge = "steps";
		// The drag precision stays at 0.8 in every round, so the drag expectation further down
		// does not depend on the wheel precision under test.
		spec.settingsAttrs = "drag-precision='0.8' shift-key-precision='0.5' mouse-wheel-precision='" + std::to_string(precision) + "'";
		CControllerTree tree(spec);
		ASSERT_EQ("", tree.error);
		EXPECT_EQ(0.25, tree.value());
		tree.wheel(1);
		EXPECT_DOUBLE_EQ(0.5, tree.value()) << precision;
		// Shift does not shrink a wheel move below one state either: 0.5 goes to 0.25 with Shift
		// and then to 0.0 without it.
		tree.wheel(-1, true);
		tree.wheel(-1);
		EXPECT_DOUBLE_EQ(0.0, tree.value()) << precision;
		EXPECT_EQ(3u, tree.submitted().size()) << "each wheel event is its own step";
		// The drag starts from 0.0. Its 60 px amount to 0.1312, just over half of the 0.25 between
		// two states, and the value ends on the first state.
		tree.drag(0, -60);
		const double states = tree.value() * 4.0;
		EXPECT_DOUBLE_EQ(std::round(states), states) << "a drag lands on a whole state";
		EXPECT_DOUBLE_EQ(0.25, tree.value()) << "60 px at 0.0021867 is 0.13: one state";
	}

	// For contrast, a continuous parameter does follow the wheel factor and is slowed by Shift:
	// 0.0316228 * 0.2581989 = 0.0081650.
	CControllerTree tree;
	ASSERT_EQ("", tree.error);
	tree.wheel(1);
	EXPECT_NEAR(0.5 + 0.0316228, tree.value(), 1e-7);
	tree.wheel(-1, true);
	EXPECT_NEAR(0.5 + 0.0316228 - 0.0081650, tree.value(), 1e-7);
}

TEST(CUIParamController, OneDragOneStepAndWheelEventsAroundIt)
{
	CControllerTree tree;
	ASSERT_EQ("", tree.error);
	// Press and release without movement: nothing written, no step.
	tree.button(170, 220, true);
	tree.button(170, 220, false);
	EXPECT_TRUE(tree.changes().empty());
	EXPECT_TRUE(tree.submitted().empty());

	tree.drag(0, -30);
	ASSERT_EQ(1u, tree.submitted().size());
	const auto creates = tree.connector->of("create-undo-data");
	EXPECT_FALSE(creates.back()->flag) << "the drag's step is not mergeable (kind 0)";
	// Clearing the connector also empties what submitted() reports, so the counts after each clear
	// start again from zero.
	tree.connector->clear();

	// Each wheel event is its own mergeable step (kind 1).
	tree.wheel(1);
	tree.wheel(1);
	ASSERT_EQ(2u, tree.submitted().size());
	for (const zem_test::CSentCommand* sent : tree.connector->of("create-undo-data"))
	{
		if (sent->text.empty() && sent->mergeKey == 0)
		{
			EXPECT_TRUE(sent->flag);
		}
	}
	tree.connector->clear();

	// A wheel event during a drag that has not written moves the drag's start values.
	const double before = tree.value();
	tree.button(170, 220, true);
	tree.wheel(1);
	EXPECT_NEAR(before + 0.0316228, tree.value(), 1e-7);
	// Ten pixels add 0.021867 on top of the wheel's 0.0316228. Had the drag kept the start value
	// from its press, this move would have thrown the wheel's change away.
	tree.moveBy(0, -10);
	EXPECT_NEAR(before + 0.0316228 + 0.021867, tree.value(), 1e-6) << "the drag continues from the moved value";
	EXPECT_TRUE(tree.controller->dragInfo.cursorHidden) << "a relative drag hides the pointer";
	// Once the drag wrote, the wheel is ignored.
	const double dragged = tree.value();
	tree.wheel(1);
	EXPECT_EQ(dragged, tree.value());
	tree.button(tree.pointerX, tree.pointerY, false);
	// The second wheel event came after the drag had written, so it neither changed the value nor
	// added a third step.
	EXPECT_EQ(2u, tree.submitted().size()) << "the wheel event's step and the drag's";
	EXPECT_FALSE(tree.controller->dragInfo.cursorHidden) << "and shows it again at the release";
	EXPECT_EQ("", tree.failures);
}

TEST(CUIParamController, MultiChangeMovesEveryActiveGroupOnceInOneStep)
{
	{
		CControllerTree tree;
		ASSERT_EQ("", tree.error);
		// List entries have the form label;number and count from one, while the groups in the
		// controller and in the commands count from zero: "A;1" is group 0 and "B;3" is group 2.
		tree.setGroups({"A;1", "B;3"});
		tree.controller->isMultiChange = true;
		tree.drag(0, -10);
		EXPECT_NEAR(0.5 + 0.021867, tree.value(0), 1e-6);
		EXPECT_NEAR(tree.value(0), tree.value(2), 1e-12) << "the same amount in group 2";
		EXPECT_EQ(0.5, tree.value(1));
		EXPECT_EQ(0.5, tree.value(3));
		EXPECT_EQ(1u, tree.submitted().size()) << "one step";
		const std::vector<std::string> changes = tree.changes();
		int group0 = 0, group2 = 0;
		// Each recorded change reads group:element. The drag of 10 px arrives as ten moves, so a
		// group that is written once per move shows up exactly ten times.
		for (const std::string& c : changes)
		{
			group0 += c == "0:0";
			group2 += c == "2:0";
		}
		EXPECT_EQ(10, group0) << "written once per move";
		EXPECT_EQ(10, group2);
		EXPECT_EQ((std::vector<std::int32_t>{0, 2}), std::vector<std::int32_t>(tree.controller->getActiveGroups().begin(),
														  tree.controller->getActiveGroups().end()));
	}
	{
		// An entry whose number does not parse and a repeated group add nothing.
		CControllerTree tree;
		ASSERT_EQ("", tree.error);
		// Only "A;1" names a group here. "X;abc" has no number, "C" has no separator, and the text
		// after the number in "D;4;x" makes that entry invalid, so group 3 stays at 0.5. Adding
		// the repeated entry twice would double the delta.
		tree.setGroups({"X;abc", "A;1", "A;1", "C", "D;4;x"});
		tree.controller->isMultiChange = true;
		tree.drag(0, -10);
		EXPECT_NEAR(0.5 + 0.021867, tree.value(0), 1e-6) << "the delta once";
		for (std::int32_t g : {1, 2, 3})
			EXPECT_EQ(0.5, tree.value(g)) << g;
		EXPECT_EQ(10u, tree.changes().size());
	}
	{
		// Without the multi-change flag the list is not read.
		CControllerTree tree;
		ASSERT_EQ("", tree.error);
		tree.setGroups({"A;1", "B;3"});
		tree.drag(0, -10);
		EXPECT_EQ(0.5, tree.value(2));
	}
}

TEST(CUIParamController, TwoValueParametersMoveTheSecondValue)
{
	CTreeSpec spec;
	spec.bridge = "pair";
	CControllerTree tree(spec);
	ASSERT_EQ("", tree.error);
	// The pair starts at 0.3 and 0.6, and the drag acts on the second value. A command carries
	// both values of the element, so the first has to be sent along with its current content or it
	// would be lost.
	tree.drag(0, -10);
	EXPECT_NEAR(0.6 + 0.021867, tree.value(-1, 1), 1e-6);
	EXPECT_DOUBLE_EQ(0.3, tree.value(-1, 0));
	const auto sent = tree.connector->of("change-param");
	ASSERT_FALSE(sent.empty());
	ASSERT_EQ(2u, sent.back()->values.size());
	EXPECT_DOUBLE_EQ(0.3, sent.back()->values[0]) << "written back unchanged";
}

TEST(CUIParamController, ScaleDragsAroundTheCentreWithTheReadout)
{
	CTreeSpec spec;
	spec.gainRows = {{0.2, 0.4, 0.6}};
	// A rate of 0.005 per pixel: 100 px up is d = -0.5.
	spec.settingsAttrs = "drag-precision='" + std::to_string(std::log(10.0) / std::log(50.0)) + "'";
	spec.controllerAttrs = "scale-readout='main.readout-box.readout'";
	CControllerTree tree(spec);
	ASSERT_EQ("", tree.error);
	zem::CObject* readout = tree.root->findObject(CString("main.readout-box.readout"));
	// The scale events carry no pointer position; the travel is taken from where the pointer
	// stands. It therefore has to be in place before "start-scale" and be moved before each
	// "advance-scale".
	tree.moveTo(170, 220);
	zem::CAttrMap params;
	// Element -1 scales all three elements together instead of a single one.
	params.findOrInsertCStr("element")->value.setInt(-1);
	ASSERT_EQ("", zem_test::takeText(tree.controller->runEvent(CString("start-scale"), params)));
	EXPECT_EQ("100%", zem_test::text(readout->getAttrString("title")));
	EXPECT_EQ(0, readout->getParent()->getAttrInt("is-hidden"));
	for (int i = 1; i <= 100; ++i)
	{
		tree.moveTo(170, 220 - i);
		zem::CAttrMap advance;
		ASSERT_EQ("", zem_test::takeText(tree.controller->runEvent(CString("advance-scale"), advance)));
	}
	// The travel of 0.5 upwards gives a factor of 1.5 around the centre 0.4. The outer values lie
	// 0.2 away from it and move to 0.3 away, so 0.2 becomes 0.1 and 0.6 becomes 0.7, while the
	// middle one stays.
	EXPECT_NEAR(0.1, tree.value(-1, 0, 0), 1e-6);
	EXPECT_NEAR(0.4, tree.value(-1, 0, 1), 1e-6);
	EXPECT_NEAR(0.7, tree.value(-1, 0, 2), 1e-6);
	EXPECT_EQ("150%", zem_test::text(readout->getAttrString("title")));
	ASSERT_EQ("", zem_test::takeText(tree.controller->runEvent(CString("finish-scale"))));
	EXPECT_EQ(1, readout->getParent()->getAttrInt("is-hidden"));
	EXPECT_EQ(1u, tree.submitted().size());

	// "scale": one step around the centre of the current values.
	zem::CAttrMap scale;
	// The factor applies to the values as the drag left them, not to the first ones: the distance
	// of 0.3 from the centre is halved to 0.15, which gives 0.25 and 0.55.
	scale.findOrInsertCStr("scale")->value.setDouble(0.5);
	ASSERT_EQ("", zem_test::takeText(tree.controller->runEvent(CString("scale"), scale)));
	EXPECT_NEAR(0.25, tree.value(-1, 0, 0), 1e-6);
	EXPECT_NEAR(0.4, tree.value(-1, 0, 1), 1e-6);
	EXPECT_NEAR(0.55, tree.value(-1, 0, 2), 1e-6);
	EXPECT_EQ(2u, tree.submitted().size());
}

TEST(CUIParamController, UpdateFpsBatchesWritesPerTickAndTheReleaseFlushes)
{
	CTreeSpec spec;
	spec.controllerAttrs = "update-fps='15'";
	CControllerTree tree(spec);
	ASSERT_EQ("", tree.error);
	auto* timer = dynamic_cast<zem::CUpdateTimer*>(tree.controller->getUpdateTimer());
	ASSERT_NE(nullptr, timer);
	EXPECT_EQ(15, timer->getAttrInt("fps"));
	tree.button(170, 220, true);
	tree.moveBy(0, -20);
	EXPECT_TRUE(tree.changes().empty()) << "nothing before the tick";
	EXPECT_EQ(0.5, tree.value());
	// The tick is called by hand, so the test does not depend on real time. All 20 px pending
	// since the press go out as one write of 0.043734.
	ASSERT_EQ("", zem_test::takeText(timer->tick()));
	EXPECT_EQ(1u, tree.changes().size()) << "one batch";
	EXPECT_NEAR(0.5 + 0.043734, tree.value(), 1e-6);
	tree.moveBy(0, -10);
	// These last 10 px never see a tick. The release has to write them itself before the step
	// closes, or the value would stop at 20 px instead of 30.
	tree.button(tree.pointerX, tree.pointerY, false);
	EXPECT_EQ(2u, tree.changes().size()) << "the release writes the last values at once";
	EXPECT_NEAR(0.5 + 0.065601, tree.value(), 1e-6);
	EXPECT_EQ(1u, tree.submitted().size());

	// A rate of 0 takes the timer out of the controller's children as well, so the pointer fetched
	// above is not used after this.
	ASSERT_EQ(nullptr, tree.controller->setAttrInt(CString("update-fps"), 0, true));
	EXPECT_EQ(nullptr, tree.controller->getUpdateTimer());
	EXPECT_EQ(nullptr, tree.controller->findChild(CString("update-timer")));
}

TEST(CUIParamController, ResetAndUnboundParameters)
{
	CControllerTree tree;
	ASSERT_EQ("", tree.error);
	tree.drag(0, -10);
	tree.connector->clear();
	tree.controller->resetToDefault(0, 1);
	const auto resets = tree.connector->of("reset-param");
	ASSERT_EQ(1u, resets.size());
	EXPECT_EQ(0, resets[0]->group);
	EXPECT_EQ(0, resets[0]->element);

	// Without a UI parameter every operation does nothing.
	ASSERT_EQ(nullptr, tree.controller->setAttr(CString("ui-param"), CString("^absent"), true));
	CUIParamController* lone = nullptr;
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("ui-param")->value.setFromString(CString("^absent"));
	// The attributes are passed in at creation, so this controller has no parameter from its start
	// and has never held drag state from a bound one.
	ASSERT_EQ("", zem_test::takeText(tree.knob->createChild(lone, CString("ui:ui-param-controller"), CString("lone"), false, nullptr, &attrs)));
	tree.connector->clear();
	lone->startDrag(1, 0, 1, nullptr, false, false);
	lone->advanceDrag(false, false, true);
	// An unbound controller reports 0.0 as the change made by the wheel.
	EXPECT_EQ(0.0, lone->applyWheel(0, 1, false, 1.0));
	lone->resetToDefault(-1, -1);
	lone->scaleValues(-1, -1, 2.0);
	lone->finishDrag();
	EXPECT_FALSE(lone->isDragActive());
	EXPECT_TRUE(tree.connector->of("change-param").empty());
	EXPECT_TRUE(tree.connector->of("reset-param").empty());
}

// A linked controller follows its master's pointer movement; on the master's bridge its changes
// join the master's undo step.
TEST(CUIParamController, AFollowerMovesWithItsMasterInTheMastersStep)
{
	CTreeSpec spec;
	// The second parameter is element 1 on the same bridge as the master's. The follower's own
	// sensitivity of 2 is there to be overruled: if it counted, 10 px would move element 1 by
	// 0.043734 instead of 0.021867.
	spec.knobBody = "<ui:ui-param name='param1' bridge='ui.gain-bridge' group-selector='0' element='1'/>"
					"<ui:ui-param-controller name='follower' ui-param='^param1' is-vertical='true' sensitivity='2' "
					"forced-master-controller='^ui-param-controller'/>";
	CControllerTree tree(spec);
	ASSERT_EQ("", tree.error);
	auto* follower = dynamic_cast<CUIParamController*>(tree.root->findObject(CString("main.knob.follower")));
	ASSERT_NE(nullptr, follower);
	// The order matters: the master is pressed first, so its step is already open when the
	// follower starts. In each round the master handles the move before the follower advances, and
	// at the end it is released before the follower finishes.
	tree.button(tree.centerX, tree.centerY, true);
	follower->startDrag(1, 0, 1, nullptr, false, false);
	for (int i = 1; i <= 10; ++i)
	{
		tree.moveTo(tree.centerX, tree.centerY - i);
		follower->advanceDrag(false, false, false);
	}
	tree.button(tree.pointerX, tree.pointerY, false);
	follower->finishDrag();
	EXPECT_NEAR(0.5 + 0.021867, tree.value(-1, 0, 0), 1e-6);
	EXPECT_NEAR(tree.value(-1, 0, 0), tree.value(-1, 0, 1), 1e-12) << "the master's sensitivity, not its own";
	EXPECT_EQ(1u, tree.submitted().size()) << "one step for both";
	EXPECT_EQ("", tree.failures);
}

// Random active-group lists and deltas: no group written twice per change, none negative, no
// value that is not finite.
TEST(CUIParamController, SeededGroupListsNeverWriteAGroupTwice)
{
	CControllerTree tree;
	ASSERT_EQ("", tree.error);
	tree.controller->isMultiChange = true;
	// The fixed seed lets a failing round be repeated; the round number is part of the failure
	// text.
	std::mt19937 random(75);
	// The parts are chosen to break the parsing: an empty label, a label that holds a separator
	// itself, numbers below the first group, numbers far above the four groups, text and nothing
	// at all.
	const char* names[] = {"A", "B", "", "x;y"};
	const char* numbers[] = {"1", "2", "3", "4", "0", "-2", "abc", "", "99", "2147483647"};
	for (int round = 0; round < 200; ++round)
	{
		zem::CStringList texts;
		// Between 0 and 5 entries, so the empty list is covered too, and repeated groups come up
		// often.
		const int entries = static_cast<int>(random() % 6);
		for (int i = 0; i < entries; ++i)
			texts.add(CString((std::string(names[random() % 4]) + ";" + numbers[random() % 10]).c_str()));
		ASSERT_EQ("", zem_test::takeText(tree.list()->setValues(texts)));
		// Cleared in every round, because a group may be written once per change but of course
		// again in the next round.
		tree.connector->clear();
		// Deltas run from -10 to 10 in steps of 0.01, far more than the whole 0 to 1 range, so the
		// values are pushed hard against both ends.
		const double delta = (static_cast<double>(random() % 2001) - 1000.0) / 100.0;
		tree.controller->applyWheel(0, 1, false, delta);
		std::vector<std::string> seen;
		for (const zem_test::CSentCommand* sent : tree.connector->of("change-param"))
		{
			EXPECT_GE(sent->group, 0);
			const std::string key = std::to_string(sent->group) + ":" + std::to_string(sent->element);
			EXPECT_EQ(std::find(seen.begin(), seen.end(), key), seen.end()) << key << " round " << round;
			seen.push_back(key);
			for (double v : sent->values)
				EXPECT_TRUE(std::isfinite(v));
		}
		// The stored values are checked as well as the sent ones. The tree lives through all
		// rounds, so a bad value would be carried into the next ones.
		for (std::int32_t g = 0; g < 4; ++g)
			EXPECT_TRUE(std::isfinite(tree.value(g)));
	}
}


// The editor over the real instance, headless, with a test control over the threshold knob.
class CUIParamControllerEditor : public ::testing::Test
{
protected:
	// Runs once before the first fixture object is built, so the static state already exists when
	// the instance and editor members are constructed.
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	// Returns the error text, empty on success. The control and renderer pointers belong to the
	// editor and are null until this has run.
	std::string open()
	{
		std::string text = editor.open(instance.getInstanceRoot());
		control = editor.control;
		renderer = editor.renderer;
		return text;
	}
	void pointer(const char* event, double dy, bool down) { EXPECT_EQ("", editor.pointer(event, dy, down)); }

	// Before the editor: the editor goes first.
	zem_test::CHostRecordingInstance instance;
	zem_test::CThresholdControlEditor editor;
	zem::CWindowRenderer* renderer = nullptr;
	CParamControl* control = nullptr;
};

TEST_F(CUIParamControllerEditor, ADragMovesTheEngineThresholdInOneHostGestureAndUndoStep)
{
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	ASSERT_EQ("", open());
	CUIParamController* controller = control->controller();
	ASSERT_NE(nullptr, controller);
	ASSERT_NE(nullptr, controller->getUIParam());
	EXPECT_NEAR(-15.0, instance.value("modKespCompressor.threshold"), 1e-9);
	EXPECT_NEAR(0.722222, controller->getElementNormValue(0), 1e-6);
	const std::string index = std::to_string(instance.hostIndex("1Thresh"));
	EXPECT_EQ("3", index);
	// Counted only after the editor is open, so steps made while starting up do not matter; the
	// host calls are cleared for the same reason.
	const int steps = instance.undoSteps();
	instance.hostCalls.clear();

	pointer("mouse-button", 0, true);
	EXPECT_TRUE(controller->isDragActive());
	for (int dy = 1; dy <= 100; ++dy)
		pointer("mouse-move", -dy, false);
	pointer("mouse-button", -100, false);
	// The drag adds the usual 0.21867 to 0.722222. Both pairs of values in this test fit threshold
	// = -54 + 54 * norm: 0.722222 gives -15 and 0.940895 gives -3.19.
	EXPECT_NEAR(0.940895, controller->getElementNormValue(0), 1e-6);
	EXPECT_NEAR(-3.19, instance.value("modKespCompressor.threshold"), 0.01) << "the engine's own value";
	// Stops the test here if calls are missing, since front() and the index size() - 2 below need
	// a filled list.
	ASSERT_GE(instance.hostCalls.size(), 3u);
	EXPECT_EQ("begin " + index, instance.hostCalls.front());
	// The last "perform" before "end" has to carry the final value, or the host would keep an
	// older one than the engine.
	EXPECT_EQ("perform " + index + " 0.9409", instance.hostCalls[instance.hostCalls.size() - 2]);
	EXPECT_EQ("end " + index, instance.hostCalls.back());
	EXPECT_EQ(steps + 1, instance.undoSteps()) << "one undo step";

	instance.hostCalls.clear();
	// A wheel event is a complete gesture of its own: begin, one perform and end, with its own
	// undo step after the drag's.
	pointer("mouse-wheel", 0, false);
	EXPECT_EQ(steps + 2, instance.undoSteps());
	ASSERT_EQ(3u, instance.hostCalls.size());
	EXPECT_EQ("begin " + index, instance.hostCalls[0]);
	EXPECT_EQ("end " + index, instance.hostCalls[2]);
}

// The editor's run-time templates of the display and its rows over the real routing: one row
// per active group with channels, the value text of the group.
TEST_F(CUIParamControllerEditor, TheEditorsDisplayListsTheActiveGroups)
{
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	ASSERT_EQ("", open());
	zem::CMultiChangeDisplay* display = nullptr;
	ASSERT_EQ("", zem_test::takeText(control->createChild(display, CString("ui:multichange-display"), CString("multichange-display"), true)));
	// Showing the display switches the controller to multi-change and hiding it switches that off
	// again, so the flag follows the display's visibility.
	ASSERT_EQ("", zem_test::takeText(display->show(true)));
	EXPECT_TRUE(control->controller()->isMultiChange);
	ASSERT_EQ("", zem_test::takeText(display->updateItems()));
	zem::CObject* items = display->findObject(CString(".items"));
	ASSERT_NE(nullptr, items);
	ASSERT_EQ(1, items->getChildCount());
	EXPECT_FALSE(zem_test::text(items->getChild(0)->getAttrString("group-name")).empty());
	// The expected text is read from the parameter itself, so the check holds whatever the number
	// format is and fails only if the row and the parameter disagree.
	CString expected;
	control->controller()->getUIParam()->getValueText(0, expected, 0, 0);
	EXPECT_EQ(zem_test::text(expected), zem_test::text(items->getChild(0)->getAttrString("value")));
	EXPECT_DOUBLE_EQ(-50.0, display->offsetY);
	ASSERT_EQ("", zem_test::takeText(display->show(false)));
	EXPECT_FALSE(control->controller()->isMultiChange);
}

} // namespace
} // namespace ZEM_UNITY_ID
