/*
 * Checks how control events reach a view and the commands inside it, and which flags can still
 * change after loading. The tests load a small tree from markup, where paths start at "main", run
 * events by name through runEvent, and read back the hover state, the notes or the renderer's
 * calls. An empty string from takeFirstLine means that the call returned no error.
 */
#include "UI/CViewBaseCtlEvents.h"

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

TEST(CViewBaseCtlEvents, DefaultHandlersSucceedAndSwitchHover)
{
	CStateTree tree("<test:note-view name='v' has-view-states='true'/><ui:view name='plain'/>");
	ASSERT_EQ("", tree.error);
	const char* events[] = {"blur", "focus", "key-press", "key-release", "mouse-cancel", "mouse-cancel-r", "mouse-enter",
		"mouse-enter-top", "mouse-exit", "mouse-exit-top", "mouse-top-exit", "mouse-move", "mouse-press",
		"mouse-press-r", "mouse-release", "mouse-release-r", "mouse-wheel", "mouse-xbutton-press",
		"mouse-xbutton-release"};
	zem::CObject* plain = tree.root->findObject(CString("main.plain"));
	for (const char* event : events)
	{
		// A new map for each event, so nothing one handler writes can reach the next.
		zem::CAttrMap params;
		EXPECT_EQ("", takeFirstLine(plain->runEvent(CString(event), params))) << event;
	}

	zem_test::CNoteView* v = tree.view("main.v");
	EXPECT_EQ("", takeFirstLine(v->runEvent(CString("mouse-enter"))));
	EXPECT_TRUE(v->isStateActive(CString("hover")));
	EXPECT_EQ("", takeFirstLine(v->runEvent(CString("mouse-exit"))));
	EXPECT_FALSE(v->isStateActive(CString("hover")));

	// Disabling a hovered view takes its hover away.
	EXPECT_EQ("", takeFirstLine(v->runEvent(CString("mouse-enter"))));
	// No mouse-exit is sent by the test here, so disabling has to clear the hover state itself.
	EXPECT_EQ("", takeFirstLine(v->setDisabled(true)));
	EXPECT_FALSE(v->isStateActive(CString("hover")));
}

TEST(CViewBaseCtlEvents, CommandsGetTheMapOfEventsThatHaveOne)
{
	CStateTree tree("<test:note-view name='v'>"
					"<ui:view-command on-event='mouse-press' run-event='note' run-event-forward-params='x'/>"
					"<ui:view-command on-event='mouse-cancel' run-event='note' run-event-forward-params='x'/>"
					"</test:note-view>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");
	zem::CAttrMap params;
	// The same map goes to both events. The command on mouse-press forwards x and notes "v x=3";
	// the one on mouse-cancel asks for x too but gets no map, so its note is just "v".
	params.findOrInsertCStr("x")->value.setInt(3);
	EXPECT_EQ("", takeFirstLine(v->runEvent(CString("mouse-press"), params)));
	EXPECT_EQ("", takeFirstLine(v->runEvent(CString("mouse-cancel"), params)));
	// The extra parentheses keep the macro from splitting the braced list at its comma.
	EXPECT_EQ((std::vector<std::string>{"v x=3", "v"}), v->notes);
}

TEST(CViewBaseCtlEvents, FlagsAreReadOnceExceptClickThrough)
{
	CStateTree tree("<test:note-view name='v' is-click-through='true' is-focusable='true' is-intercepting='true' "
					"is-intercepting-allow-childs='true' is-intercepting-hover-other='true'/>"
					"<test:note-view name='w'/>");
	ASSERT_EQ("", tree.error);
	zem_test::CNoteView* v = tree.view("main.v");
	EXPECT_TRUE(v->isClickThrough());
	EXPECT_TRUE(v->isFocusable && v->isIntercepting && v->isInterceptingAllowChilds && v->isInterceptingHoverOther);
	zem_test::CNoteView* w = tree.view("main.w");
	EXPECT_FALSE(w->isClickThrough() || w->isFocusable || w->isIntercepting || w->isInterceptingAllowChilds ||
		w->isInterceptingHoverOther);

	EXPECT_EQ("", takeFirstLine(v->setAttrLiteral(CString("is-click-through"), CString("false"), true)));
	EXPECT_FALSE(v->isClickThrough());
	// The attribute is accepted without an error, yet the field keeps the value read at loading.
	EXPECT_EQ("", takeFirstLine(v->setAttrLiteral(CString("is-focusable"), CString("false"), true)));
	EXPECT_TRUE(v->isFocusable);
}

TEST(CViewBaseCtlEvents, ReleasingKeyFocusTellsTheWindow)
{
	CStateTree tree("<test:note-view name='v'/>");
	ASSERT_EQ("", tree.error);
	auto* renderer = dynamic_cast<zem_test::CFakeWindowRenderer*>(tree.renderer());
	// The test stops here on another renderer type, because the pointer is used below.
	ASSERT_NE(nullptr, renderer);
	EXPECT_EQ("", takeFirstLine(tree.view("main.v")->releaseKeyFocus()));
	EXPECT_EQ(std::vector<std::string>{"focus-lost"}, renderer->names());

	std::string error;
	// A view loaded without a window has nobody to tell, and releasing the focus must still
	// succeed. No helper object owns this tree, so its root is released by hand.
	zem_test::CSharedObjectScope scope;
	zem::CObject* root = zem_test::loadViewTree("test/ui/no-window.xml", "<ui:view name='lone'/>", error);
	ASSERT_EQ("", error);
	EXPECT_EQ("", takeFirstLine(zem_test::findIn<zem::CViewBaseCtlEvents>(root, "lone")->releaseKeyFocus()));
	root->release();
}

} // namespace
} // namespace ZEM_UNITY_ID
