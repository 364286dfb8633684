/*
 * Builds a small editor tree around one knob with a multi-change display above it and checks how
 * the display shows itself, lists the groups in "ui.groups", places itself and keeps its rows. The
 * tests set the group list first, then call show(), then updateItems(), since a hidden display
 * makes no rows. Calls that return an error chain go mostly through takeText(), so an empty string
 * means success. The row test also needs a main loop, because surplus rows are hidden at once but
 * released only when that loop runs.
 */
#include "UI/Controls/CMultiChangeDisplay.h"

#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Platform/CMainLoop.h"
#include "UI/CUIEventBridge.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CUIParamController.h"
#include "support/ErrorText.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CMultiChangeDisplay;
using zem::CString;
using zem_test::CControllerTree;
using zem_test::CTreeSpec;

// The threshold knob's place in the editor: x 24, 74 × 74, in a window 598 wide; the display
// "main.knob.multichange-display" over it, of a fixed width, with rows of "test:row".
CTreeSpec displaySpec(int width)
{
	CTreeSpec spec;
	spec.windowWidth = 598;
	spec.windowHeight = 296;
	spec.knobX = 24;
	spec.knobY = 86;
	spec.knobSize = 74;
	spec.knobBody = "<template name='test:row'><ui:view group-name='' value='' placement='left' width='30' height='20'/></template>"
					"<ui:multichange-display name='multichange-display' owner-path='^' ui-param-controller-path='^ui-param-controller' "
					"element='0' offset-y='-50' active-audio-groups='ui.groups' multichange-item-tag='test:row' "
					"placement='overlay' width='" +
		std::to_string(width) +
		"' height='20' opacity='0.0'>"
		"<ui:view-state state-name='show' state-attrs='opacity' opacity='1.0' duration='0.0' morph-duration='0.0'/>"
		"<ui:view name='items' placement='inline' is-inline-vertical='false'/>"
		"</ui:multichange-display>";
	return spec;
}

// Null when the path finds nothing or finds another type. The tree keeps the object, so the
// pointer is good only while the tree lives.
CMultiChangeDisplay* displayOf(const CControllerTree& tree)
{
	return dynamic_cast<CMultiChangeDisplay*>(tree.root->findObject(CString("main.knob.multichange-display")));
}

// The rows are the children of this inner view, so its child count is the number of rows,
// including hidden ones still waiting for their release.
zem::CObject* itemsOf(const CControllerTree& tree)
{
	return tree.root->findObject(CString("main.knob.multichange-display.items"));
}

TEST(CMultiChangeDisplay, ShowingSwitchesTheStateOnceAndTheControllersMultiChange)
{
	CControllerTree tree(displaySpec(100));
	ASSERT_EQ("", tree.error);
	CMultiChangeDisplay* display = displayOf(tree);
	ASSERT_NE(nullptr, display);
	tree.setGroups({"A;1", "B;3"});
	EXPECT_EQ("", zem_test::takeText(display->updateItems()));
	EXPECT_EQ(0, itemsOf(tree)->getChildCount()) << "no rows while hidden";
	// Hiding a display that is already hidden is accepted without an error and changes nothing.
	EXPECT_EQ("", zem_test::takeText(display->show(false)));
	EXPECT_FALSE(display->isShown);

	// The second pass calls show(true) on a shown display and must find the same state as the
	// first.
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ("", zem_test::takeText(display->show(true)));
		EXPECT_TRUE(display->isShown);
		EXPECT_TRUE(tree.controller->isMultiChange);
		EXPECT_TRUE(display->isStateActive(CString("show")));
	}
	// Takes the state away behind the display's back. If show(true) set the state again on a shown
	// display, it would come back and the check below would fail.
	EXPECT_EQ("", zem_test::takeText(display->unsetState(CString("show"), true)));
	EXPECT_EQ("", zem_test::takeText(display->show(true)));
	EXPECT_FALSE(display->isStateActive(CString("show"))) << "showing while shown sets nothing again";

	// A drag while shown changes both listed groups.
	tree.drag(0, -10);
	// The list counts groups from 1 and value() from 0, so "A;1" is value(0) and "B;3" is
	// value(2). Equal values alone could also mean that neither moved, hence the second check that
	// group 3 rose above 0.5.
	EXPECT_NEAR(tree.value(0), tree.value(2), 1e-12);
	EXPECT_GT(tree.value(2), 0.5);

	EXPECT_EQ("", zem_test::takeText(display->show(false)));
	EXPECT_FALSE(display->isShown);
	EXPECT_FALSE(tree.controller->isMultiChange);
}

TEST(CMultiChangeDisplay, ListsEachGroupsNameAndValueText)
{
	CControllerTree tree(displaySpec(100));
	ASSERT_EQ("", tree.error);
	CMultiChangeDisplay* display = displayOf(tree);
	// "x" has one piece and "C;1;2" has three, so both are left out. "B;;3" loses its empty middle
	// piece and counts as "B" and "3", which leaves A, B and D.
	tree.setGroups({"A;1", "x", "B;;3", "C;1;2", "D;4"});
	zem::CStringList names, values;
	EXPECT_EQ("", zem_test::takeText(display->getGroupValues(names, values)));
	ASSERT_EQ(3, names.count()) << "an entry without two pieces adds nothing; empty pieces are dropped";
	EXPECT_EQ("A", zem_test::text(*names[0]));
	EXPECT_EQ("B", zem_test::text(*names[1]));
	EXPECT_EQ("D", zem_test::text(*names[2]));
	CString expected;
	// B is entry 1 of the lists and names group 3, which is index 2 here. The check that the text
	// is not empty keeps two empty strings from passing as a match.
	tree.param->getValueText(0, expected, 0, 2);
	EXPECT_EQ(zem_test::text(expected), zem_test::text(*values[1]));
	EXPECT_FALSE(expected.isEmpty());

	// The lists still hold the three entries of the first call, so a count of 0 afterwards shows
	// that a failing call empties them too.
	ASSERT_EQ(nullptr, display->setAttr(CString("active-audio-groups"), CString("ui.nothing"), true));
	EXPECT_NE("", zem_test::takeText(display->getGroupValues(names, values))) << "a missing list is an error";
	EXPECT_EQ(0, names.count());
}

TEST(CMultiChangeDisplay, StandsCentredOverItsOwnerInsideTheWindow)
{
	const struct
	{
		// The expected left edge is relative to the 74 wide owner at x 24. Width 100 gives (74 -
		// 100) / 2 = -13 and width 30 gives 22. Width 650 would centre at -288, which is -264 in
		// the window; instead -76 is expected, since 24 - 76 + 650 = 598. A display wider than the
		// window therefore keeps its right edge inside and runs out on the left.
		int width;
		double left;
	} cases[] = {{100, -13.0}, {650, -76.0}, {30, 22.0}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.width);
		CControllerTree tree(displaySpec(c.width));
		ASSERT_EQ("", tree.error);
		CMultiChangeDisplay* display = displayOf(tree);
		tree.setGroups({"A;1"});
		// Replaces the offset of -50 from the description, so the top checked below must come from
		// the attribute's present value.
		ASSERT_EQ(nullptr, display->setAttrDouble(CString("offset-y"), -62.0, true));
		ASSERT_EQ("", zem_test::takeText(display->show(true)));
		ASSERT_EQ("", zem_test::takeText(display->updateItems()));
		EXPECT_EQ("", tree.harness->layout());
		zem::CViewArea* area = display->viewArea();
		EXPECT_DOUBLE_EQ(c.left, area->value(zem::CViewArea::OuterBorderLeft));
		EXPECT_DOUBLE_EQ(-62.0, area->value(zem::CViewArea::OuterBorderTop)) << "62 above the owner at scale 1";
		// The border values are relative to the owner while ClipX is measured in the window, hence
		// the owner's x of 24 added here.
		EXPECT_DOUBLE_EQ(24.0 + c.left, area->value(zem::CViewArea::ClipX));
		if (c.width == 650)
		{
			EXPECT_DOUBLE_EQ(598.0, area->value(zem::CViewArea::ClipX) + area->value(zem::CViewArea::ClipWidth))
				<< "ends at the window's right edge";
		}
	}
}

// The main loop the editor's bridge posts its later releases to, for as long as it lives.
struct CMainLoopScope
{
	// A constructor cannot return the error chain, so its text is kept in a member for the test to
	// assert on.
	CMainLoopScope()
	{
		error = zem_test::takeText(loop.init());
		zem::CMainLoop::setMain(&loop);
	}
	// The body runs before the loop member is destroyed, so the main pointer is cleared while the
	// loop still exists.
	~CMainLoopScope() { zem::CMainLoop::setMain(nullptr); }
	// A copy's destructor would clear the main loop while the first scope still needs it.
	CMainLoopScope(const CMainLoopScope&) = delete;
	CMainLoopScope& operator=(const CMainLoopScope&) = delete;

	zem::CMainLoop loop;
	std::string error;
};

// Rows waiting for their release are neither counted nor written again.
TEST(CMultiChangeDisplay, SurplusRowsHideAtOnceAndAreReleasedOnce)
{
	// Must be declared before the tree: locals are destroyed in reverse order, so the loop is
	// still there while the tree is taken down.
	CMainLoopScope main;
	ASSERT_EQ("", main.error);
	CControllerTree tree(displaySpec(100));
	ASSERT_EQ("", tree.error);
	CMultiChangeDisplay* display = displayOf(tree);
	zem::CObject* items = itemsOf(tree);
	tree.setGroups({"A;1", "B;2", "C;3"});
	ASSERT_EQ("", zem_test::takeText(display->show(true)));
	ASSERT_EQ("", zem_test::takeText(display->updateItems()));
	ASSERT_EQ(3, items->getChildCount());
	EXPECT_EQ("C", zem_test::text(items->getChild(2)->getAttrString("group-name")));

	// The count is shared by all bridges, so the checks below compare with this starting value
	// instead of with 0.
	const int waiting = zem::CUIEventBridge::waitingCount();
	tree.setGroups({"A;1", "B;2"});
	ASSERT_EQ("", zem_test::takeText(display->updateItems()));
	// The third row is still child 2 after the update; only its "is-hidden" attribute and the
	// waiting count show that it is leaving.
	zem::CObject* leaving = items->getChild(2);
	EXPECT_TRUE(leaving->getAttrBool("is-hidden"));
	EXPECT_EQ(waiting + 1, zem::CUIEventBridge::waitingCount()) << "one release on its way";
	ASSERT_EQ("", zem_test::takeText(display->updateItems()));
	EXPECT_EQ(waiting + 1, zem::CUIEventBridge::waitingCount()) << "not asked for again";

	// A third group again before the release ran: a new row, the leaving one untouched.
	tree.setGroups({"A;1", "B;2", "D;4"});
	// A and B keep their rows, C's row is skipped and D gets a new one at index 3. Writing D into
	// C's row would lose it as soon as the pending release ran.
	ASSERT_EQ("", zem_test::takeText(display->updateItems()));
	ASSERT_EQ(4, items->getChildCount());
	EXPECT_EQ("C", zem_test::text(leaving->getAttrString("group-name")));
	EXPECT_EQ("D", zem_test::text(items->getChild(3)->getAttrString("group-name")));
	EXPECT_FALSE(items->getChild(3)->getAttrBool("is-hidden"));

	// No groups: every row leaves, the display is still placed.
	tree.setGroups({});
	ASSERT_EQ("", zem_test::takeText(display->updateItems()));
	for (int i = 0; i < items->getChildCount(); ++i)
		EXPECT_TRUE(items->getChild(i)->getAttrBool("is-hidden")) << i;
	// One release for C from before, plus one each for A, B and D.
	EXPECT_EQ(waiting + 4, zem::CUIEventBridge::waitingCount());
	EXPECT_DOUBLE_EQ(-13.0, display->viewArea()->value(zem::CViewArea::OuterBorderLeft));
	// Runs the posted releases, after which the pointer to the leaving row must not be used.
	main.loop.processReady();
	EXPECT_EQ(0, items->getChildCount()) << "each leaving row released once";
	EXPECT_EQ(waiting, zem::CUIEventBridge::waitingCount());
}

TEST(CMultiChangeDisplay, WithoutControllerOrOwnerNothingHappens)
{
	CTreeSpec spec = displaySpec(100);
	// The path "^absent" leads to no controller. The tree still loads without an error, and
	// show(true) and updateItems() do nothing quietly instead of failing.
	spec.knobBody = "<ui:multichange-display name='multichange-display' owner-path='^' ui-param-controller-path='^absent' "
					"active-audio-groups='ui.groups' multichange-item-tag='test:row'>"
					"<ui:view name='items'/></ui:multichange-display>";
	CControllerTree tree(spec);
	ASSERT_EQ("", tree.error);
	CMultiChangeDisplay* display = displayOf(tree);
	ASSERT_NE(nullptr, display);
	tree.setGroups({"A;1"});
	EXPECT_EQ("", zem_test::takeText(display->show(true)));
	EXPECT_FALSE(display->isShown);
	EXPECT_EQ("", zem_test::takeText(display->updateItems()));
	EXPECT_EQ(0, itemsOf(tree)->getChildCount());
}

} // namespace
} // namespace ZEM_UNITY_ID
