/*
 * Checks how switching named view states changes a view's colour state and attributes, at once or
 * over time. Tests build a small tree from markup, make sure it loaded without error, switch
 * states by name and then step the clock by hand with frameAt, so the results depend on the given
 * times. A separate counter view collects a note when a "state-ready" command targets it, which
 * shows when a view has settled. Errors are compared as text, and an empty string means success.
 */
#include "UI/CViewBaseState.h"

#include "support/StateSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::CStateTree;
using zem_test::takeFirstLine;
using zem_test::text;

namespace {

std::string colourState(zem_test::CNoteView* view)
{
	return view->stateRecord() != nullptr ? text(view->stateRecord()->colorState) : "<none>";
}

// A state element without transitions.
std::string state(const std::string& name, const std::string& attrs, const std::string& values,
	const char* duration = "0.0", const char* morph = "0.0")
{
	return "<ui:view-state state-name='" + name + "' state-attrs='" + attrs + "' " + values + " duration='" + duration +
		"' morph-duration='" + morph + "'/>";
}

// "state-ready" of the view runs "note" on the counter view.
const char kReadyNote[] = "<ui:view-command on-event='state-ready' run-event='note' run-event-target='main.counter'/>";

// The tree must contain main.counter. Tests clear its notes after loading, so that only later
// "state-ready" runs are counted.
int readyCount(const CStateTree& tree)
{
	return static_cast<int>(tree.view("main.counter")->notes.size());
}

} // namespace

TEST(CViewBaseState, ColourStatesCombineInNameOrder)
{
	CStateTree tree("<test:note-view name='b' has-view-states='true'>" +
		state("hover", "color-state", "color-state='Hover'") + state("active", "color-state", "color-state='Active'") +
		"</test:note-view><test:note-view name='edit' has-view-states='true'>" +
		state("focus", "color-state", "color-state='/Hover'") + state("hover", "color-state", "color-state='/Hover'") +
		"</test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* b = tree.view("main.b");
	EXPECT_EQ("", colourState(b));
	// The double space must not yield an empty name, and the order given does not matter: the key
	// becomes "active hover" and the colour "ActiveHover".
	EXPECT_EQ("", takeFirstLine(b->setState(CString("hover  active"), false)));
	EXPECT_EQ("ActiveHover", colourState(b));
	EXPECT_EQ("active hover", text(b->stateData()->fromAppearance.stateKey));
	EXPECT_EQ("", takeFirstLine(b->unsetState(CString("active"), false)));
	EXPECT_EQ("Hover", colourState(b));

	zem_test::CNoteView* edit = tree.view("main.edit");
	// Each step passes one real name and one empty text, which changes nothing. Both states name
	// the same colour with a leading slash, so it comes out as "Hover" once, not "HoverHover", and
	// stays until the second of them is unset.
	const struct
	{
		const char* set;
		const char* unset;
		const char* expected;
	} steps[] = {{"focus", "", "Hover"}, {"hover", "", "Hover"}, {"", "focus", "Hover"}, {"", "hover", ""}};
	for (const auto& step : steps)
	{
		EXPECT_EQ("", takeFirstLine(edit->setState(CString(step.set), false)));
		EXPECT_EQ("", takeFirstLine(edit->unsetState(CString(step.unset), false)));
		EXPECT_EQ(step.expected, colourState(edit)) << step.set << "/" << step.unset;
	}

	// Toggling looks the whole text up as one name: not active, so both names are set.
	EXPECT_EQ("", takeFirstLine(edit->toggleState(CString("focus hover"), false)));
	EXPECT_TRUE(edit->isStateActive(CString("focus")));
	EXPECT_TRUE(edit->isStateActive(CString("hover")));
	EXPECT_EQ("", takeFirstLine(edit->toggleState(CString("hover"), false)));
	EXPECT_FALSE(edit->isStateActive(CString("hover")));
}

namespace {

// Sets "pushed" before its children exist.
class CEarlyView : public zem_test::CNoteView
{
public:
	zem::CErrorChain* postInit() override
	{
		if (zem::CErrorChain* error = zem_test::CNoteView::postInit())
			return error;
		return setState(CString("pushed"), false);
	}
};

} // namespace

TEST(CViewBaseState, ChangesBeforeInitChildsApplyThereAndImmediateSkipsTransitions)
{
	zem_test::registerViewTag<CEarlyView>("test:early-view");
	CStateTree tree("<test:early-view name='early' has-view-states='true'>" +
		state("pushed", "image-set-range", "image-set-range='Pushed'") + "</test:early-view>" +
		"<test:note-view name='fade' opacity='0' has-view-states='true'>" +
		state("show", "opacity", "opacity='1.0'", "0.2", "0.06") + "</test:note-view>");
	ASSERT_EQ("", tree.error);
	// postInit set "pushed" before the state element existed to supply a range name; by the end of
	// loading the range must be in place.
	EXPECT_EQ("Pushed", text(tree.view("main.early")->stateRecord()->rangeName));

	zem_test::CNoteView* fade = tree.view("main.fade");
	EXPECT_EQ("", takeFirstLine(fade->setState(CString("show"), true)));
	EXPECT_DOUBLE_EQ(1.0, fade->getAttrDouble("opacity"));
}

TEST(CViewBaseState, OpacityEasesUpAndLandsAtOnceGoingDown)
{
	CStateTree tree("<test:note-view name='counter'/><test:note-view name='fade' opacity='0' has-view-states='true'>" +
		state("show", "opacity", "opacity='1.0'", "0.2") + kReadyNote + "</test:note-view>");
	ASSERT_EQ("", tree.error);
	tree.view("main.counter")->notes.clear();
	zem_test::CNoteView* fade = tree.view("main.fade");
	EXPECT_EQ("", takeFirstLine(fade->setState(CString("show"), false)));
	// Without the immediate flag the call only starts the transition: opacity keeps its old value
	// and the view joins the frame list.
	EXPECT_DOUBLE_EQ(0.0, fade->getAttrDouble("opacity"));
	EXPECT_TRUE(tree.isOnFrames("main.fade"));

	// The clock stands at 10.0 when the state is set, so with a duration of 0.2 the frame at 10.05
	// is at t = 0.25. The curve is (1 - cos(pi * t)) / 2, which gives 0.1464466 there, 0.5 halfway
	// and 0.8535534 at t = 0.75. Past the end the value stays at 1.0 and the note is not repeated.
	const struct
	{
		double at;
		double opacity;
		int ready;
	} frames[] = {{10.05, 0.1464466, 0}, {10.1, 0.5, 0}, {10.15, 0.8535534, 0}, {10.25, 1.0, 1},
		{10.3, 1.0, 1}};
	for (const auto& frame : frames)
	{
		EXPECT_EQ("", tree.frameAt(frame.at));
		EXPECT_NEAR(frame.opacity, fade->getAttrDouble("opacity"), 1e-7) << frame.at;
		EXPECT_EQ(frame.ready, readyCount(tree)) << frame.at;
	}
	EXPECT_FALSE(tree.isOnFrames("main.fade"));

	EXPECT_EQ("", takeFirstLine(fade->unsetState(CString("show"), false)));
	EXPECT_DOUBLE_EQ(0.0, fade->getAttrDouble("opacity")) << "a decrease lands at its first step";
}

TEST(CViewBaseState, WidthsMoveInTheirUnits)
{
	// Only pct and mixed carry the ready command, so when pct and px finish together the counter
	// goes up by one.
	CStateTree tree("<test:note-view name='counter'/>"
					"<test:note-view name='pct' placement='overlay' width='40%' has-view-states='true'>" +
		state("wide", "width", "width='60%'", "0.2") + kReadyNote +
		"</test:note-view><test:note-view name='px' placement='overlay' width='40' has-view-states='true'>" +
		state("wide", "width", "width='60'", "0.2") +
		"</test:note-view><test:note-view name='mixed' placement='overlay' width='40%' has-view-states='true'>" +
		state("wide", "width", "width='60'", "0.2") + kReadyNote + "</test:note-view>");
	ASSERT_EQ("", tree.error);
	// What start-up applied settles with the first frame.
	EXPECT_EQ("", tree.frameAt(10.001));
	tree.view("main.counter")->notes.clear();
	zem_test::CNoteView* pct = tree.view("main.pct");
	zem_test::CNoteView* px = tree.view("main.px");
	EXPECT_EQ("", takeFirstLine(pct->setState(CString("wide"), false)));
	EXPECT_EQ("", takeFirstLine(px->setState(CString("wide"), false)));
	EXPECT_EQ("40.0000%", text(pct->getAttrString("width")));
	// The transitions began at 10.001, so this frame is halfway through 0.2, where the eased curve
	// is at 0.5: 40 + 20 * 0.5 = 50.
	EXPECT_EQ("", tree.frameAt(10.101));
	EXPECT_EQ("50.0000%", text(pct->getAttrString("width")));
	EXPECT_NEAR(50.0, px->getAttrDouble("width"), 1e-6);
	EXPECT_EQ("", tree.frameAt(10.3));
	EXPECT_EQ("60.0000%", text(pct->getAttrString("width")));
	EXPECT_DOUBLE_EQ(60.0, px->getAttrDouble("width"));
	EXPECT_EQ(1, readyCount(tree));

	// A percentage cannot ease into a plain size: the target at once, then "state-ready".
	EXPECT_EQ("", takeFirstLine(tree.view("main.mixed")->setState(CString("wide"), false)));
	EXPECT_EQ("60", text(tree.view("main.mixed")->getAttrString("width")).substr(0, 2));
	EXPECT_FALSE(tree.view("main.mixed")->getAttrString("width").find("%") >= 0);
	EXPECT_EQ(2, readyCount(tree));
}

TEST(CViewBaseState, CrossFadeLegsEndPastPhase095AndTakeTheLatestRequest)
{
	CStateTree tree("<test:note-view name='counter'/><test:note-view name='m' has-view-states='true'>" +
		state("a", "color-state", "color-state='A'", "0.0", "0.2") + state("b", "color-state", "color-state='B'", "0.0", "0.2") +
		state("c", "color-state", "color-state='C'", "0.0", "0.2") + kReadyNote + "</test:note-view>");
	ASSERT_EQ("", tree.error);
	tree.view("main.counter")->notes.clear();
	zem_test::CNoteView* m = tree.view("main.m");
	// Sets the clock to 0, so that the frame times below count from the start of the first leg.
	tree.frameAt(0.0);
	EXPECT_EQ("", takeFirstLine(m->setState(CString("a"), false)));
	EXPECT_TRUE(m->stateRecord()->isMorphRunning);
	EXPECT_EQ("A", text(m->stateRecord()->toColorState));

	// Two requests during the leg: only the later one becomes the next leg.
	EXPECT_EQ("", tree.frameAt(0.05));
	EXPECT_EQ("", takeFirstLine(m->setState(CString("b"), false)));
	// b is switched off again, so after the third call a and c are active and the next leg goes to
	// "AC", never to "AB".
	EXPECT_EQ("", takeFirstLine(m->toggleState(CString("b"), false)));
	EXPECT_EQ("", takeFirstLine(m->setState(CString("c"), false)));

	// The end of a leg is judged on the eased phase: 0.171 / 0.2 = 0.855 gives (1 - cos(pi *
	// 0.855)) / 2 = 0.949, still under 0.95, while 0.1715 / 0.2 = 0.8575 gives 0.951.
	EXPECT_EQ("", tree.frameAt(0.171));
	EXPECT_EQ("", text(m->stateRecord()->fromColorState)) << "t = 0.855: not yet";
	EXPECT_EQ("", tree.frameAt(0.1715));
	EXPECT_EQ("A", text(m->stateRecord()->fromColorState)) << "t = 0.8575: arrived";
	EXPECT_EQ("AC", text(m->stateRecord()->toColorState));
	EXPECT_EQ(0, readyCount(tree));

	// The second leg began at 0.1715, so it is over by 0.5. That frame only records the arrival;
	// the next one finds no further request, stops the morph and sends "state-ready".
	EXPECT_EQ("", tree.frameAt(0.5));
	EXPECT_EQ("AC", text(m->stateRecord()->fromColorState));
	EXPECT_EQ(0, readyCount(tree));
	EXPECT_EQ("", tree.frameAt(0.52));
	EXPECT_FALSE(m->stateRecord()->isMorphRunning);
	EXPECT_EQ(1, readyCount(tree));
	EXPECT_FALSE(tree.isOnFrames("main.m"));
	EXPECT_EQ("", tree.frameAt(0.6));
	EXPECT_EQ(1, readyCount(tree));
}

TEST(CViewBaseState, AFailingStateReadyIsReportedOnceAndLeavesTheFrames)
{
	// The condition holds the command back until a is active, so loading does not run into the
	// unknown event.
	CStateTree tree("<test:note-view name='m' has-view-states='true'>" +
		state("a", "color-state", "color-state='A'", "0.0", "0.1") +
		"<ui:view-command on-event='state-ready' condition-state-set='a' run-event='no-such-event'/></test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* m = tree.view("main.m");
	tree.frameAt(0.0);
	EXPECT_EQ("", takeFirstLine(m->setState(CString("a"), false)));
	// The first frame ends the cross-fade and the second runs the commands. The view must leave
	// the frame list although they fail, or the same error could return with every later frame.
	EXPECT_EQ("", tree.frameAt(0.2));
	EXPECT_NE("", tree.frameAt(0.3)) << "the commands fail";
	EXPECT_FALSE(tree.isOnFrames("main.m"));
	EXPECT_EQ("", tree.frameAt(0.4));
}

TEST(CViewBaseState, BadStateDeclarationsFail)
{
	// Each body is loaded into a tree of its own and the whole error text must match. In the
	// second row a single reserved name, state-name, is enough to refuse a list that also holds a
	// usable one.
	const struct
	{
		std::string body;
		const char* message;
	} rows[] = {
		{"<test:note-view name='v'><ui:view-state name='s' state-name='x' state-attrs=''/></test:note-view>",
			"The state-attrs attribute is empty in main.v.s"},
		{"<test:note-view name='v'><ui:view-state name='s' state-name='x' state-attrs='opacity state-name'/></test:note-view>",
			"Reserved attribute name specified in state-attrs in main.v.s"},
		{"<core:object name='o'><ui:view-state state-name='x' state-attrs='opacity'/></core:object>",
			"Parent object is not a view."},
		{"<test:note-view name='v'><ui:view-state state-name='' state-attrs='opacity'/></test:note-view>",
			"State name is empty."},
	};
	for (const auto& row : rows)
	{
		CStateTree tree(row.body);
		EXPECT_EQ(row.message, tree.error) << row.body;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
