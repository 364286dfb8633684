/*
 * Checks how one gesture on the threshold knob spreads: with Alt to the other channel groups, with
 * Control or the right button to linked knobs, and through "adjust-value" to the active groups.
 * open() must run first; it gives the two groups thresholds of -20 and -30 dB, chooses whether all
 * channels are shown, and only then loads the editor over the instance. pointer() hands events
 * straight to the renderer, and dragUp() strings them into a press, one-pixel moves and a release.
 * Results are mostly read back from the engine through thresholdOf() and knee(), as changes from a
 * value taken just before the gesture.
 */
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CNativeWindow.h"
#include "UI/CUIParam.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor over the real instance with L and R in groups 1 and 2 (0 and 1 counted from 0): the knobs' gestures over several channel groups and over linked knobs.
class CKnobGroupsEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	~CKnobGroupsEditor() override
	{
		// Only root is released; renderer, connector and threshold were looked up inside its tree
		// and are not released separately.
		if (root != nullptr)
			root->release();
	}

	std::string open(bool showAllChannels)
	{
		instance.connectInterface();
		instance.start(48000.0, 2);
		// L stays in group 1, R goes to group 2 of its own.
		instance.setElement("io-params.grouping", 1, 1.0);
		instance.set("io-params.show-all-channels", showAllChannels ? 1.0 : 0.0);
		// The last argument is the group, counted from 0. The 10 dB between the two values is what
		// the tests watch to see whether a gesture keeps the distance or clamps a group.
		instance.set("modKespCompressor.threshold", -20.0, 0);
		instance.set("modKespCompressor.threshold", -30.0, 1);
		zem_test::registerControlTags();
		CObject* instanceRoot = instance.getInstanceRoot();
		std::string failed = zem_test::loadEditorTreeOver(root, instanceRoot);
		if (!failed.empty())
			return failed;
		renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
		threshold = knob("threshold");
		// The tests use these pointers without checking them again, so a failed lookup has to end
		// here with a text.
		if (renderer == nullptr || connector == nullptr || threshold == nullptr)
			return "no renderer, connector or knob";
		failed = zem_test::takeText(threshold->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(renderer->onRenderTimer());
		return failed;
	}
	CKnob* knob(const char* place) const
	{
		return dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, std::string(".") + place + ".knob.knob-base"));
	}
	// The knee is read without a group: it is one global value, unlike the threshold, which each
	// group has for itself.
	double knee() const { return instance.value("modKespCompressor.knee"); }
	double thresholdOf(std::int32_t group) const { return instance.value("modKespCompressor.threshold", group); }
	// A native event at the knob's centre, dy pixels below it.
	std::string pointer(CKnob* target, const char* event, double dy, bool down, const char* modifier = nullptr, std::int32_t button = 76)
	{
		// The position is the window's origin plus the knob's draw region plus its centre, left
		// unrounded. A positive dy lies below the centre, so upward moves pass negative values.
		const CIntRect place = target->getDrawRegion(1)->rect;
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + target->getCenterXPixels());
		params.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + target->getCenterYPixels() + dy);
		const std::string name(event);
		// The parameters depend on the event: a button event names the button and whether it went
		// down, a wheel event carries one notch up, and a move flags the button being held. `down`
		// therefore has no effect on moves and wheel events.
		if (name == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(button);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else if (name == "mouse-wheel")
			params.findOrInsertCStr("delta")->value.setDouble(1.0);
		else
			params.findOrInsertCStr(button == 82 ? "is-button-r" : "is-button-l")->value.setInt(1);
		// The modifier is present only when asked for, so an event sent without it tells the knob
		// that the key is up.
		if (modifier != nullptr)
			params.findOrInsertCStr(modifier)->value.setInt(1);
		return zem_test::takeText(renderer->runEvent(CString(event), params));
	}
	// Press, `pixels` up one by one, release.
	void dragUp(CKnob* target, int pixels, const char* modifier = nullptr, std::int32_t button = 76)
	{
		// The modifier and button go with the press, the moves and the release alike; a test that
		// changes them mid-drag has to call pointer() itself.
		EXPECT_EQ("", pointer(target, "mouse-button", 0, true, modifier, button));
		for (int dy = 1; dy <= pixels; ++dy)
			EXPECT_EQ("", pointer(target, "mouse-move", -dy, false, modifier, button));
		EXPECT_EQ("", pointer(target, "mouse-button", -pixels, false, modifier, button));
	}
	// The drag that moves the threshold by +3 dB from -20 dB (0.8 of the range per 229 pixels).
	static int pixelsForThreeDecibels() { return static_cast<int>(std::lround(3.0 / 54.0 / 0.0021867 / 2.0)); }
	// Passes the amount as text, so the knob's own parsing is tested too. A positive amount lowers
	// the threshold.
	std::string adjust(const char* delta)
	{
		CAttrMap params;
		params.findOrInsertCStr("delta")->value.setFromString(CString(delta));
		return zem_test::takeText(threshold->runEvent(CString("adjust-value"), params));
	}

	zem_test::CHostRecordingInstance instance;
	CObject* root = nullptr;
	CWindowRenderer* renderer = nullptr;
	CParamInterfaceClientConnector* connector = nullptr;
	CKnob* threshold = nullptr;
};

TEST_F(CKnobGroupsEditor, AnAltDragKeepsEachGroupsDecibelDistanceInOneStep)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(true));
	const std::string first = std::to_string(instance.hostIndex("1Thresh"));
	const std::string second = std::to_string(instance.hostIndex("2Thresh"));
	const int steps = instance.undoSteps();
	instance.hostCalls.clear();

	CKnob::CSnapshot taken;
	threshold->takeSnapshot(taken, true);
	// Stops the test before the indexing below if a group is missing. groups and values run in
	// parallel: values[1] belongs to groups[1].
	ASSERT_GE(taken.groups.count(), 2) << "every active group";
	EXPECT_EQ(0, taken.groups[0]);
	EXPECT_EQ(1, taken.groups[1]);
	EXPECT_NEAR(-20.0, taken.values[0], 1e-9);
	EXPECT_NEAR(-30.0, taken.values[1], 1e-9);

	// The exact 3 dB: the pointer moves by whole pixels, so read the current group's change.
	dragUp(threshold, 50, "is-alt");
	// The threshold began at -20, so adding 20 gives the change: if it ended at -17, moved is 3
	// and the other group must be at -27.
	const double moved = thresholdOf(0) + 20.0;
	EXPECT_GT(moved, 1.0);
	EXPECT_NEAR(-30.0 + moved, thresholdOf(1), 1e-6) << "the same decibels in the other group";
	EXPECT_EQ(steps + 1, instance.undoSteps()) << "one undo step for both groups";
	bool firstSeen = false;
	bool secondSeen = false;
	for (const std::string& call : instance.hostCalls)
	{
		// rfind with position 0 tests for a prefix. The space after the index keeps 1 from also
		// matching 10.
		firstSeen = firstSeen || call.rfind("perform " + first + " ", 0) == 0;
		secondSeen = secondSeen || call.rfind("perform " + second + " ", 0) == 0;
	}
	EXPECT_TRUE(firstSeen && secondSeen) << "1Thresh and 2Thresh both reach the host";

	// Far up: the current group stops at the top of its range, and the others keep their distance.
	dragUp(threshold, 400, "is-alt");
	// Both drags together can raise the first group by 20 dB at most, from -20 to 0, so the second
	// ends at -30 + 20 = -10 although its own range would let it go further.
	EXPECT_NEAR(0.0, thresholdOf(0), 1e-9);
	EXPECT_NEAR(-10.0, thresholdOf(1), 1e-6);
}

TEST_F(CKnobGroupsEditor, WithoutShowAllChannelsTheSnapshotHoldsTheCurrentGroupOnly)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(false));
	CKnob::CSnapshot taken;
	threshold->takeSnapshot(taken, true);
	ASSERT_EQ(1, taken.groups.count()) << "the current group only";
	EXPECT_EQ(0, taken.groups[0]);
	EXPECT_NEAR(-20.0, taken.values[0], 1e-9);
	EXPECT_EQ("", pointer(threshold, "mouse-button", 0, true, "is-alt"));
	// Checked before the first move: the press with Alt is enough to turn the display on, even
	// with a single group.
	EXPECT_TRUE(threshold->getController()->isMultiChange) << "the display is shown";
	for (int dy = 1; dy <= 50; ++dy)
		EXPECT_EQ("", pointer(threshold, "mouse-move", -dy, false, "is-alt"));
	EXPECT_EQ("", pointer(threshold, "mouse-button", -50, false, "is-alt"));
	EXPECT_GT(thresholdOf(0), -19.0);
	EXPECT_FALSE(threshold->getController()->isMultiChange) << "the display hides at the release";
}

TEST_F(CKnobGroupsEditor, AdjustValueLowersEveryActiveGroupInOneEdit)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(true));
	const int steps = instance.undoSteps();
	ASSERT_EQ("", adjust("3.5"));
	// -20 - 3.5 and -30 - 3.5: both groups get the same change whichever is current.
	EXPECT_NEAR(-23.5, thresholdOf(0), 1e-9);
	EXPECT_NEAR(-33.5, thresholdOf(1), 1e-9);
	EXPECT_EQ(steps + 1, instance.undoSteps());
	ASSERT_EQ("", adjust("-1,5"));
	EXPECT_NEAR(-22.0, thresholdOf(0), 1e-9) << "a comma separates decimals too";
	ASSERT_EQ("", adjust("-25"));
	// The groups stood at -22 and -32. Raising by 25 would give 3 and -7, so the first stops at 0
	// while the second takes the full change. Here each group is clamped alone, and the 10 dB
	// distance is not kept as it is in an Alt drag.
	EXPECT_NEAR(0.0, thresholdOf(0), 1e-9) << "clamped to its range";
	EXPECT_NEAR(-7.0, thresholdOf(1), 1e-9);
	// Infinite, zero, unreadable, overflowing and empty amounts must leave both groups untouched
	// and return no error.
	for (const char* ignored : {"-inf", "0", "abc", "1e999", ""})
	{
		ASSERT_EQ("", adjust(ignored));
		EXPECT_NEAR(0.0, thresholdOf(0), 1e-9) << ignored;
		EXPECT_NEAR(-7.0, thresholdOf(1), 1e-9) << ignored;
	}
	// The three amounts that changed something made one step each; the five ignored ones made
	// none.
	EXPECT_EQ(steps + 3, instance.undoSteps());
}

TEST_F(CKnobGroupsEditor, RandomAdjustTextsNeverWriteAValueThatIsNotFinite)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(true));
	// The fixed seed repeats the same texts on each run with the same standard library, so a
	// failing text can be reproduced.
	std::mt19937 random(77);
	// The letters can spell "inf", "nan" and large exponents as well as ordinary numbers with
	// either decimal sign.
	const std::string pieces = "0123456789.,eE+-infa ";
	std::uniform_int_distribution<int> lengths(1, 8);
	std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
	for (int round = 0; round < 300; ++round)
	{
		std::string text;
		const int length = lengths(random);
		for (int i = 0; i < length; ++i)
			text += pieces[pick(random)];
		// The thresholds are not reset between rounds, so changes add up and the values can run
		// into both ends of the range.
		ASSERT_EQ("", adjust(text.c_str()));
		for (std::int32_t group : {0, 1})
		{
			const double value = thresholdOf(group);
			ASSERT_TRUE(std::isfinite(value)) << text;
			ASSERT_GE(value, -54.0) << text;
			ASSERT_LE(value, 0.0) << text;
		}
	}
}

TEST_F(CKnobGroupsEditor, LinkedKnobsFollowInDisplayUnits)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(false));
	CKnob* kneeKnob = knob("knee");
	ASSERT_NE(nullptr, kneeKnob);
	// The paths are separated by a space. The second one leads back to the threshold knob itself,
	// which must not become its own follower.
	ASSERT_EQ("", zem_test::takeText(threshold->setAttr(CString("linked-knob"), CString("^^knee.knob ^^threshold.knob"), true)));
	threshold->resolveLinkedKnobs();
	EXPECT_EQ(1, threshold->getLinkedKnobCount()) << "the knob naming itself is dropped";
	const double knee0 = knee();
	const int steps = instance.undoSteps();

	// The left button without Control: no link.
	dragUp(threshold, 20);
	double moved = thresholdOf(0) + 20.0;
	EXPECT_GT(moved, 0.1);
	// The link exists but was not asked for, so the knee has to stay put while the threshold
	// moves.
	EXPECT_NEAR(knee0, knee(), 1e-9);

	// Control at the press drives the linked knob by the same decibels, in the same step.
	double t0 = thresholdOf(0);
	dragUp(threshold, 20, "is-ctrl");
	moved = thresholdOf(0) - t0;
	EXPECT_GT(moved, 0.1);
	// The knee follows by decibels, not by its share of the range: 2 dB on the threshold is 2 dB
	// on the knee.
	EXPECT_NEAR(knee0 + moved, knee(), 1e-6);
	// The plain drag and the linked drag are one step each, though the second changed two
	// parameters.
	EXPECT_EQ(steps + 2, instance.undoSteps());

	// The right button links too; with "is-link-inversed" the linked knob moves the other way,
	// and Control at the press flips that back.
	ASSERT_EQ("", zem_test::takeText(threshold->setAttr(CString("is-link-inversed"), CString("1"), true)));
	ASSERT_EQ("", zem_test::takeText(threshold->init()));
	const double knee1 = knee();
	t0 = thresholdOf(0);
	dragUp(threshold, 20, nullptr, 82);
	moved = thresholdOf(0) - t0;
	// With the link inversed, a threshold that rises by 2 dB takes the knee down by 2 dB.
	EXPECT_NEAR(knee1 - moved, knee(), 1e-6) << "inversed with the right button";
	// New starting values are needed here, because the previous drag has moved both knobs.
	const double knee2 = knee();
	t0 = thresholdOf(0);
	dragUp(threshold, 20, "is-ctrl", 82);
	moved = thresholdOf(0) - t0;
	EXPECT_NEAR(knee2 + moved, knee(), 1e-6) << "Control at the press flips it back";
}

TEST_F(CKnobGroupsEditor, ControlPressedMidDragCountsFromThatMoment)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(false));
	CKnob* kneeKnob = knob("knee");
	ASSERT_NE(nullptr, kneeKnob);
	ASSERT_EQ("", zem_test::takeText(threshold->setAttr(CString("linked-knob"), CString("^^knee.knob"), true)));
	const double knee0 = knee();
	EXPECT_EQ("", pointer(threshold, "mouse-button", 0, true));
	for (int dy = 1; dy <= 20; ++dy)
		EXPECT_EQ("", pointer(threshold, "mouse-move", -dy, false));
	// Taken after the first 20 pixels, so the knee is expected to follow the next 20 only and not
	// catch up on what came before Control.
	const double t0 = thresholdOf(0);
	for (int dy = 21; dy <= 40; ++dy)
		EXPECT_EQ("", pointer(threshold, "mouse-move", -dy, false, "is-ctrl"));
	EXPECT_TRUE(threshold->isLinkedEditing());
	const double moved = thresholdOf(0) - t0;
	EXPECT_GT(moved, 0.1);
	EXPECT_NEAR(knee0 + moved, knee(), 1e-6);
	// Releasing Control ends the linked drag; the linked knob stays where it was.
	const double knee1 = knee();
	// The left button is still held and the threshold may go on moving; only the link has ended.
	for (int dy = 41; dy <= 50; ++dy)
		EXPECT_EQ("", pointer(threshold, "mouse-move", -dy, false));
	EXPECT_FALSE(threshold->isLinkedEditing());
	EXPECT_NEAR(knee1, knee(), 1e-9);
	EXPECT_EQ("", pointer(threshold, "mouse-button", -50, false));
}

TEST_F(CKnobGroupsEditor, ControlWheelStepsEachLinkedKnobsOwnElement)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(false));
	CKnob* kneeKnob = knob("knee");
	ASSERT_NE(nullptr, kneeKnob);
	ASSERT_EQ("", zem_test::takeText(threshold->setAttr(CString("linked-knob"), CString("^^knee.knob"), true)));
	// The knee's own controller is read, since the test is about the step the linked knob takes.
	const double before = kneeKnob->getController()->getElementNormValue(0);
	// The wheeled knob shows element 1 of nothing: each knob steps its own element.
	EXPECT_EQ("", pointer(threshold, "mouse-wheel", 0, false, "is-ctrl"));
	// The wheel adds a fixed share of the normalized range, whereas a linked drag carries decibels
	// over.
	EXPECT_NEAR(before + 0.0316228, kneeKnob->getController()->getElementNormValue(0), 1e-6);
}

TEST_F(CKnobGroupsEditor, TheMultiChangeDisplayClearsTheKnobLabels)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open(true));
	auto* display = dynamic_cast<CMultiChangeDisplay*>(threshold->findObject(CString(".multichange-display")));
	ASSERT_NE(nullptr, display);
	EXPECT_EQ("", pointer(threshold, "mouse-button", 0, true, "is-alt"));
	// Read after the press, which is when the display is shown and placed. With the labels on it
	// sits 12 further up than the -50 used without them.
	EXPECT_EQ(-62, display->getAttrInt("offset-y")) << "the knob labels are on";
	EXPECT_TRUE(display->isShown);
	// The release comes without Alt and must hide the display all the same.
	EXPECT_EQ("", pointer(threshold, "mouse-button", 0, false));
	EXPECT_FALSE(display->isShown);
	auto* settings = root->findObject(CString("ui.global-settings"));
	ASSERT_NE(nullptr, settings);
	// Changed between two gestures in the open editor: the next press has to pick up the new
	// setting without a reload.
	ASSERT_EQ("", zem_test::takeText(settings->setAttr(CString("show-knob-labels"), CString("0"), true)));
	EXPECT_EQ("", pointer(threshold, "mouse-button", 0, true, "is-alt"));
	EXPECT_EQ(-50, display->getAttrInt("offset-y"));
	EXPECT_EQ("", pointer(threshold, "mouse-button", 0, false));
}

} // namespace
} // namespace ZEM_UNITY_ID
