/*
 * Checks how pointer events travel from a notifier to its parent view and to a target view, and
 * how a status band swaps edges when the pointer enters it. The first tests load small view trees
 * whose views log what they hear, fire events straight at the notifier or the band, and compare
 * logs, attributes or error text. The later ones load the whole editor: one runs a command and an
 * event on its object tree, the others move a real pointer under X and pump the main loop until
 * the expected state shows. The test tags must be registered before a tree that uses them is
 * loaded.
 */
#include "UI/Controls/CMouseMoveNotifier.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CClassRegistry.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CStatusLineController.h"
#include "Platform/CMainLoop.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/CViewArea.h"
#include "support/CompressorInstance.h"
#include "support/EditorOnX.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// A view that writes every event it hears into its attribute "heard" ("name" or "name:delta").
class CHearingView : public CView
{
public:
	// One log for the whole test, with entries in order of arrival and a space between them, so a
	// single string comparison checks names, order and count.
	std::string heard;
	// Adds ":delta" only when the map holds that key, so a press with an empty map logs its bare
	// name. Returning null reports success to the sender.
	CErrorChain* hear(const char* name, CAttrMap* params)
	{
		heard += heard.empty() ? "" : " ";
		heard += name;
		if (params != nullptr)
			if (CAttrValue* delta = params->findValueCStr("delta"))
				heard += ":" + std::to_string(delta->getInt());
		return nullptr;
	}
};

// A handler gets the object but not the name of the event, so the name is baked in as a template
// argument and every event has its own function. The cast is unchecked: bind these only to tags
// that create a CHearingView.
template <const char* Name>
CErrorChain* heardPlain(CObject* object)
{
	return static_cast<CHearingView*>(object)->hear(Name, nullptr);
}

// The form for events that carry parameters. It hands the map on, which lets the log prove that
// values such as the wheel's delta arrive.
template <const char* Name>
CErrorChain* heardWithParams(CObject* object, CAttrMap& params)
{
	return static_cast<CHearingView*>(object)->hear(Name, &params);
}

// Named arrays and not literals, because a string literal can't be a template argument while the
// address of a static array can.
constexpr char kEnter[] = "mouse-enter";
constexpr char kPress[] = "mouse-press";
constexpr char kWheel[] = "mouse-wheel";
constexpr char kReadoutEnter[] = "readout-enter";
constexpr char kReadoutExit[] = "readout-exit";

// "test:hearing-view": the view's names plus the readout's two; "test:deaf-view": only "mouse-enter".
void registerHearingViews()
{
	// The standard tags come first, since the descriptor of the hearing view is copied from that
	// of "ui:view".
	zem_test::registerViewTreeTags();
	zem_test::registerTag("test:hearing-view", &zem_test::createObject<CHearingView>, [](CClassDescriptor& descriptor) {
		// The copy must come before the bindings below; assigned after them it would overwrite
		// them.
		descriptor = *CClassRegistry::findCreator(CString("ui:view"))->descriptor;
		descriptor.bindEvent(kEnter, &heardPlain<kEnter>);
		descriptor.bindEventParams(kPress, &heardWithParams<kPress>);
		descriptor.bindEventParams(kWheel, &heardWithParams<kWheel>);
		descriptor.bindEvent(kReadoutEnter, &heardPlain<kReadoutEnter>);
		descriptor.bindEvent(kReadoutExit, &heardPlain<kReadoutExit>);
	});
	// The same C++ class with another descriptor. Nothing is copied from "ui:view" here, so
	// "mouse-exit" is an unknown event for this view, which the failure test relies on.
	zem_test::registerTag("test:deaf-view", &zem_test::createObject<CHearingView>, [](CClassDescriptor& descriptor) {
		descriptor.bindEvent(kEnter, &heardPlain<kEnter>);
	});
}

// '^' is the notifier's parent, the label, and '^^button' the button beside that label. No exit
// event is named, so leaving the label is not passed on.
const char* const kLabelNotifier =
	"<ui:mouse-move-notifier name='notifier' placement='match' placement-match='^' is-send-to-parent='false'"
	" target-view='^^button' mouse-press-event='mouse-press' mouse-wheel-event='mouse-wheel'"
	" mouse-enter-event='mouse-enter' is-intercepting='false'/>";

// This one sends both ways: the parent hears each event under its own name, the grandparent '^^'
// hears enter and exit under the readout names. A press has no target name and so stops at the
// parent.
const char* const kReadoutNotifier =
	"<ui:mouse-move-notifier name='notifier' placement='match' placement-match='^' is-send-to-parent='true'"
	" target-view='^^' mouse-enter-event='readout-enter' mouse-exit-event='readout-exit'/>";

struct CNotifierTree
{
	// The comma operator runs the registration before the body reaches the tree's constructor, so
	// the test tags are known when the markup is loaded.
	explicit CNotifierTree(const std::string& body) : tree((registerHearingViews(), body), "notifier-test") {}
	CHearingView* hearing(const char* path) const { return zem_test::findIn<CHearingView>(tree.root, path); }
	CMouseMoveNotifier* notifier(const char* path) const { return zem_test::findIn<CMouseMoveNotifier>(tree.root, path); }
	zem_test::CLoadedViewTree tree;
};

// Runs the event with or without a parameter map, depending on the pointer, and turns the result
// into text. An empty string means success.
std::string run(CObject* object, const char* event, CAttrMap* params = nullptr)
{
	return zem_test::takeText(params != nullptr ? object->runEvent(CString(event), *params) : object->runEvent(CString(event)), true);
}

TEST(CMouseMoveNotifier, WithNeitherParentNorTargetEveryEventSucceedsAndGoesNowhere)
{
	CNotifierTree t("<test:hearing-view name='v'><ui:mouse-move-notifier name='notifier'/></test:hearing-view>");
	ASSERT_EQ(t.tree.error, "");
	CMouseMoveNotifier* notifier = t.notifier("v.notifier");
	ASSERT_NE(notifier, nullptr);
	CAttrMap params;
	// Goes through the notifier's own event list, so an event added to the enum is covered without
	// a change here.
	for (int i = 0; i < CMouseMoveNotifier::kEventCount; ++i)
	{
		const char* name = CMouseMoveNotifier::fixedName(static_cast<CMouseMoveNotifier::EEvent>(i));
		EXPECT_EQ(run(notifier, name, &params), "") << name;
	}
	EXPECT_EQ(t.hearing("v")->heard, "");
	// It never takes "hover" itself.
	EXPECT_FALSE(notifier->isStateActive(CString("hover")));
}

TEST(CMouseMoveNotifier, ALabelPassesThePointerToItsCheckBox)
{
	CNotifierTree t(std::string("<ui:view name='row'><test:hearing-view name='button'/><test:hearing-view name='label'>") +
		kLabelNotifier + "</test:hearing-view></ui:view>");
	ASSERT_EQ(t.tree.error, "");
	CMouseMoveNotifier* notifier = t.notifier("row.label.notifier");
	CAttrMap wheel;
	// The -1 has to show up in the button's log, which proves that the parameters travel with the
	// forwarded event.
	wheel.findOrInsertCStr("delta")->value.setInt(-1);
	EXPECT_EQ(run(notifier, "mouse-wheel", &wheel), "");
	CAttrMap press;
	EXPECT_EQ(run(notifier, "mouse-press", &press), "");
	EXPECT_EQ(run(notifier, "mouse-enter"), "");
	// Events without a configured name are dropped.
	EXPECT_EQ(run(notifier, "mouse-exit"), "");
	EXPECT_EQ(t.hearing("row.button")->heard, "mouse-wheel:-1 mouse-press mouse-enter");
	// The label is the notifier's parent, and is-send-to-parent is false, so it must hear nothing
	// although the events were fired inside it.
	EXPECT_EQ(t.hearing("row.label")->heard, "");
}

TEST(CMouseMoveNotifier, AReadoutTellsItsKnobWhenThePointerEntersAndLeaves)
{
	CNotifierTree t(std::string("<test:hearing-view name='knob'><test:hearing-view name='readout'>") + kReadoutNotifier +
		"</test:hearing-view></test:hearing-view>");
	ASSERT_EQ(t.tree.error, "");
	CMouseMoveNotifier* notifier = t.notifier("knob.readout.notifier");
	EXPECT_EQ(run(notifier, "mouse-enter"), "");
	CAttrMap press;
	EXPECT_EQ(run(notifier, "mouse-press", &press), "");
	// The parent gets both events unchanged, while the knob's log below has just the renamed
	// enter.
	EXPECT_EQ(t.hearing("knob.readout")->heard, "mouse-enter mouse-press");
	EXPECT_EQ(t.hearing("knob")->heard, "readout-enter");
}

// The parent is served first, and its error ends the forwarding. The enter passes because the deaf
// view knows that event; the exit fails there, so the knob never hears "readout-exit".
TEST(CMouseMoveNotifier, AParentWithoutTheEventFailsAndTheTargetHearsNothing)
{
	CNotifierTree t(std::string("<test:hearing-view name='knob'><test:deaf-view name='readout'>") + kReadoutNotifier +
		"</test:deaf-view></test:hearing-view>");
	ASSERT_EQ(t.tree.error, "");
	CMouseMoveNotifier* notifier = t.notifier("knob.readout.notifier");
	EXPECT_EQ(run(notifier, "mouse-enter"), "");
	const std::string error = run(notifier, "mouse-exit");
	EXPECT_NE(error.find("Unknown event 'mouse-exit'."), std::string::npos) << error;
	// The error chain must also name the notifier's source file, so that a failure can be traced
	// to the forwarding step.
	EXPECT_NE(error.find("UI/Controls/CMouseMoveNotifier"), std::string::npos) << error;
	EXPECT_EQ(t.hearing("knob")->heard, "readout-enter");
}

// An enter at the bottom moves the band to the top, and an enter at the top or at "overlay" moves
// it to the bottom. Starting from the bottom, three enters therefore give top, bottom, top.
TEST(CStatusLineController, EachEnterMovesTheBandToTheOtherEdge)
{
	zem_test::CLoadedViewTree tree("<ui:view name='status'><ui:status-line-controller name='frame' placement='bottom'"
								   " width='100%' height='20'><ui:textview name='label' title='Hint'/>"
								   "</ui:status-line-controller><ui:status-line-controller name='odd' placement='overlay'/>"
								   "</ui:view>",
		"status-line-test");
	ASSERT_EQ(tree.error, "");
	auto* frame = zem_test::findIn<CStatusLineController>(tree.root, "status.frame");
	ASSERT_NE(frame, nullptr);
	std::string placements;
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_EQ(run(frame, "mouse-enter"), "");
		placements += zem_test::text(frame->getAttrString("placement")) + " ";
	}
	EXPECT_EQ(placements, "top bottom top ");
	EXPECT_EQ(zem_test::text(zem_test::findIn(tree.root, "status.frame.label")->getAttrString("title")), "Hint");
	auto* odd = zem_test::findIn<CStatusLineController>(tree.root, "status.odd");
	ASSERT_EQ(run(odd, "mouse-enter"), "");
	EXPECT_EQ(zem_test::text(odd->getAttrString("placement")), "bottom");
}

// At the top the band only shows its hint: the hit test passes over it and all it holds. Put back
// at the bottom, by itself or by another view, each takes the pointer as its own attribute says.
TEST(CStatusLineController, AtTheTopTheBandLetsThePointerThrough)
{
	zem_test::CLoadedViewTree tree("<ui:view name='status'><ui:status-line-controller name='frame' placement='bottom'"
								   " width='100%' height='20'><ui:view name='row'><ui:textview name='label' title='Hint'/>"
								   "<ui:view name='icon' is-decorative='true'/></ui:view></ui:status-line-controller></ui:view>",
		"status-line-through-test");
	ASSERT_EQ(tree.error, "");
	auto* frame = zem_test::findIn<CStatusLineController>(tree.root, "status.frame");
	ASSERT_NE(frame, nullptr);
	// One digit per view, in the order frame, row, label, icon: 1 if the hit test passes over it,
	// 0 if not, and a question mark if the path finds no view.
	const auto through = [&] {
		std::string text;
		for (const char* path : {"status.frame", "status.frame.row", "status.frame.row.label", "status.frame.row.icon"})
		{
			const CView* view = zem_test::findIn(tree.root, path);
			text += view == nullptr ? "?" : view->isDecorative() ? "1" : "0";
		}
		return text;
	};
	// The icon is decorative by its own attribute, so its digit is 1 from the start. It must still
	// be 1 after each return to the bottom, when the other three go back to 0.
	EXPECT_EQ(through(), "0001");
	ASSERT_EQ(run(frame, "mouse-enter"), "");
	ASSERT_EQ(zem_test::text(frame->getAttrString("placement")), "top");
	EXPECT_EQ(through(), "1111");
	// Here the placement is set directly, with no pointer event, so the views must be restored by
	// the attribute change itself.
	ASSERT_EQ(zem_test::takeText(frame->setAttr(CString("placement"), CString("bottom"), true)), "");
	EXPECT_EQ(through(), "0001");
	ASSERT_EQ(run(frame, "mouse-enter"), "");
	ASSERT_EQ(run(frame, "mouse-enter"), "");
	EXPECT_EQ(zem_test::text(frame->getAttrString("placement")), "bottom");
	EXPECT_EQ(through(), "0001");
}

// The colour editor's "Enable" label: the notifier over it passes the pointer to its check box.
using CMouseMoveNotifierEditor = zem_test::CEditorTreeTest;

TEST_F(CMouseMoveNotifierEditor, TheEnableLabelTogglesItsCheckBox)
{
	auto* opener = dynamic_cast<CView*>(find("ui.main-window.c.title-bar.colour-editor"));
	ASSERT_NE(opener, nullptr);
	ASSERT_EQ("", zem_test::takeText(opener->runCommand(CString("mouse-release"))));
	const char* const editor = "ui.main-window.c.title-bar.colour-editor.popup-1";
	// The popup is not expected to exist right after the command, so the loop pumps until it can
	// be found or ten seconds have passed. The steady clock keeps that limit free of changes to
	// the system time.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (find(editor) == nullptr && std::chrono::steady_clock::now() < deadline)
		CMainLoop::main()->pump(20'000'000);
	// If the popup never came, this lookup finds nothing and the check after it ends the test
	// before the pointer is used.
	CObject* row = root->findObject(CString(std::string(editor).append(".color-picker.color-editor.color-frame.enabled-checkbox").c_str()));
	ASSERT_NE(row, nullptr);
	auto* notifier = dynamic_cast<CMouseMoveNotifier*>(row->findObject(CString(".caption.notifier")));
	ASSERT_NE(notifier, nullptr);
	// The target has to be the button inside the check box, and the parent receiver has to be
	// empty, so one release reaches a single receiver and toggles once.
	EXPECT_EQ(notifier->targetView.get(), row->findObject(CString(".checkbox.button")));
	EXPECT_EQ(notifier->parentReceiver, nullptr);
	CObject* checkbox = row->findObject(CString(".checkbox"));
	// The starting state is read and not assumed; the test asks only that the release changes it.
	const bool before = checkbox->getAttrBool("checked");
	CAttrMap release;
	ASSERT_EQ(run(notifier, "mouse-release", &release), "");
	EXPECT_NE(checkbox->getAttrBool("checked"), before);
}

// The main window under X over a running stereo instance (without one every knob stays
// disabled), the pointer moved through XTest.
class CMouseMoveNotifierOnX : public zem_test::CEditorOnX
{
protected:
	// The display is checked before anything is started. A skip in SetUp also keeps the test body
	// from running.
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		ASSERT_EQ("", instance.initError);
		// The instance must be running before the editor opens on its root, or the knobs would
		// come up disabled and show no labels on hover.
		instance.start(48000.0, 2);
		CObject* instanceRoot = instance.getInstanceRoot();
		openEditor(&instanceRoot);
	}

	zem_test::CCompressorInstance instance;
};

TEST_F(CMouseMoveNotifierOnX, HoveringAKnobsReadoutShowsThatKnobsLabels)
{
	const std::string knobs = "ui.main-window.c.body.knobs.row-1.";
	auto* threshold = dynamic_cast<CKnob*>(view((knobs + "threshold.knob.knob-base").c_str()));
	auto* ratio = dynamic_cast<CKnob*>(view((knobs + "ratio.knob.knob-base").c_str()));
	ASSERT_NE(threshold, nullptr);
	ASSERT_NE(ratio, nullptr);
	const auto [x, y] = centreOf(view((knobs + "threshold.knob.knob-base.readout").c_str()));
	moveTo(x, y);
	// Labels appear only after the pointer event has gone through the server and the main loop,
	// hence the wait. The second knob is then checked as well, to show that just the hovered one
	// reacts.
	EXPECT_TRUE(pumpUntil([&] { return threshold->getKnobLabelsView() != nullptr; }));
	EXPECT_EQ(ratio->getKnobLabelsView(), nullptr);
	// The title bar lies outside the knob, so moving there must take the labels away again.
	const auto [awayX, awayY] = centreOf(view("ui.main-window.c.title-bar"));
	moveTo(awayX, awayY);
	EXPECT_TRUE(pumpUntil([&] { return threshold->getKnobLabelsView() == nullptr; }));
}

// The editor at 100 % in the screen's bottom-right corner under X, the pointer moved through XTest.
class CStatusLineControllerOnX : public zem_test::CEditorOnX
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		// The screen is 1440 × 900, and the window is set flush against its right and bottom
		// edges. Both values must be set before openEditor creates the window.
		hostX = 1440 - hostWidth;
		hostY = 900 - hostHeight;
		openEditor(nullptr);
	}
};

// The pointer onto the bottom edge sends the band to the title row; one jump from there to the
// colour editor's button, as fast as the server delivers it: the button is hovered, the band goes
// back down, and the click opens the colour editor.
TEST_F(CStatusLineControllerOnX, AJumpFromTheBottomEdgeToTheTitleRowReachesItsButton)
{
	auto* shared = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
	CView* band = view("ui.main-window.c.window-status.frame");
	CView* colourButton = view("ui.main-window.c.title-bar.colour-editor");
	ASSERT_NE(shared, nullptr);
	ASSERT_NE(band, nullptr);
	ASSERT_NE(colourButton, nullptr);
	const auto [left, top] = screenPosition(main);
	const CAreaRect b = band->viewArea()->totalRect();
	// The band's rectangle is relative to the window, so the window's screen position is added. y
	// + height is the first row below the band; the - 1 puts the pointer on its last row.
	moveTo(left + static_cast<int>(b.x + b.width) - 12, top + static_cast<int>(b.y + b.height) - 1);
	// Taken after the move and before any pumping, so the wait below needs a fresh paint and not
	// just a new layout position.
	const std::int32_t paints = main->paintCount;
	ASSERT_TRUE(pumpUntil([&] { return band->getDrawRegion(1)->rect.y == 0 && main->paintCount > paints; }))
		<< "the band made way and shows at the top: " << zem_test::text(band->getAttrString("placement")) << " "
		<< band->getDrawRegion(1)->rect.y << " paints " << main->paintCount - paints << " at " << left << "," << top;
	const auto [x, y] = centreOf(colourButton);
	// A single move with no points between, so the band gets no pointer positions on the way that
	// could send it back down early.
	moveTo(x, y);
	// The hover must have settled on the button before the click is sent, since the band covered
	// this row a moment ago.
	EXPECT_TRUE(pumpUntil([&] { return shared->getHoverView() == colourButton; }));
	EXPECT_TRUE(pumpUntil([&] { return band->getDrawRegion(1)->rect.y > 0; })) << "the band is back at the bottom";
	// Press and release follow each other without pumping the loop, so both are waiting when the
	// editor next handles its events.
	button(1, true);
	button(1, false);
	// Waits for the renderer inside the popup and not just for the popup object, so the colour
	// editor has a window of its own by then.
	EXPECT_TRUE(pumpUntil([&] { return root->findObject(CString("ui.main-window.c.title-bar.colour-editor.popup-1.window-renderer")) != nullptr; }))
		<< "the click opened the colour editor";
}

} // namespace
} // namespace ZEM_UNITY_ID
