/*
 * Feeds mouse events to window-drag controls in small view trees and checks which moves and
 * corrections reach the window. CDragWindow builds the tree from markup, with a recording renderer
 * in place of the native window. Its run() places the pointer in the root's input record and then
 * runs the event; the control answers through the renderer's "x", "y" and "constrain-window",
 * whose log the tests read. The last test borrows the same window to check the copy command of an
 * error message.
 */
#include "UI/Controls/CWinDrag.h"

#include "Core/CAttrMap.h"
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "UI/CHIDInfo.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "support/ErrorText.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Stands in for the window renderer: records every run of the "x"/"y" handler (the native
// move) with the position it saw, and every "constrain-window"; "y" fails on demand.
class CRecordingRenderer : public CObject
{
public:
	// Entries are "x,y" with fractions cut off. A failing run is logged too, since the handler
	// adds its entry before it returns the error.
	std::vector<std::string> moves;
	int constrains = 0;
	bool failY = false;
};

void registerRenderer()
{
	zem_test::registerTag("test:recording-renderer", &zem_test::createObject<CRecordingRenderer>,
		[](CClassDescriptor& descriptor) {
			// Both attributes share this handler, so a motion that ran both would log two entries.
			const auto move = [](CObject* object, CAttrValue&) -> CErrorChain* {
				auto* renderer = static_cast<CRecordingRenderer*>(object);
				renderer->moves.push_back(std::to_string(static_cast<int>(renderer->getAttrDouble("x"))) + "," +
					std::to_string(static_cast<int>(renderer->getAttrDouble("y"))));
				return renderer->failY ? CErrorChain::add(nullptr, CString("test"), 1, CString(), CString("no move"))
									   : nullptr;
			};
			descriptor.bindAttr("x", move);
			descriptor.bindAttr("y", move);
			descriptor.bindEvent("constrain-window", [](CObject* object) -> CErrorChain* {
				++static_cast<CRecordingRenderer*>(object)->constrains;
				return nullptr;
			});
		});
}

// A window root of the tag at (100, 100) with its renderer; body goes inside the root.
struct CDragWindow
{
	// The comma operator registers the renderer's tag before the markup is loaded into tree. The
	// constructor body would be too late for that, as members are initialised before it runs.
	CDragWindow(const char* tag, bool draggable, const std::string& body = "")
		: tree((registerRenderer(), std::string("<") + tag + " name='win' is-root-view='true' window='.renderer'" +
				   " is-window-draggable='" + (draggable ? "true" : "false") + "' width='300' height='200'>" +
				   "<test:recording-renderer name='renderer' actual-x='100' actual-y='100'/>" + body + "</" + tag +
				   ">"),
			  "win-drag-test")
	{
	}
	CRecordingRenderer* renderer() const { return zem_test::findIn<CRecordingRenderer>(tree.root, "win.renderer"); }
	template <typename T = CWinDrag>
	T* view(const char* path) const
	{
		return zem_test::findIn<T>(tree.root, path);
	}
	// The pointer in screen points, as the window's input record has it.
	void pointerAt(double x, double y) const
	{
		// The record is the root's, even when the event goes to a view nested in it.
		CHIDInfo* hid = view<CView>("win")->getHIDInfo();
		hid->pointerX = x;
		hid->pointerY = y;
	}
	std::string run(CWinDrag* drag, const char* event, double x, double y) const
	{
		// The pointer must be in place before the event runs, because params is empty and carries
		// no position.
		pointerAt(x, y);
		CAttrMap params;
		return zem_test::takeText(drag->runEvent(CString(event), params), true);
	}
	zem_test::CLoadedViewTree tree;
};

// The window starts at (100, 100) and the press is at (500, 300). At (520, 310) the pointer has
// travelled (20, 10), which gives 120,110; at (480, 290) the travel since the press is (-20, -10),
// which gives 80,90.
TEST(CWinDrag, DragMovesTheWindowByThePointersTravelOnceAMotion)
{
	CDragWindow window("ui:window-drag", true);
	ASSERT_EQ(window.tree.error, "");
	CWinDrag* drag = window.view("win");
	ASSERT_TRUE(drag->isDragEnabled());
	// Moves before a press do nothing.
	EXPECT_EQ(window.run(drag, "mouse-move", 10, 10), "");
	EXPECT_TRUE(window.renderer()->moves.empty());

	EXPECT_EQ(window.run(drag, "mouse-press", 500, 300), "");
	EXPECT_TRUE(drag->isDragging());
	EXPECT_EQ(window.run(drag, "mouse-move", 520, 310), "");
	EXPECT_EQ(window.run(drag, "mouse-move", 480, 290), "");
	// "x" is stored without its handler: one native move per motion, with both coordinates.
	EXPECT_EQ(window.renderer()->moves, (std::vector<std::string>{"120,110", "80,90"}));
	// The window is corrected only at the release, not while it moves.
	EXPECT_EQ(window.renderer()->constrains, 0);
	EXPECT_EQ(window.run(drag, "mouse-release", 480, 290), "");
	EXPECT_FALSE(drag->isDragging());
	EXPECT_EQ(window.renderer()->constrains, 1);

	// A click without movement still constrains.
	EXPECT_EQ(window.run(drag, "mouse-press", 480, 290), "");
	EXPECT_EQ(window.run(drag, "mouse-release", 480, 290), "");
	EXPECT_EQ(window.renderer()->constrains, 2);
	EXPECT_EQ(window.renderer()->moves.size(), 2u);
}

// With dragging off, press and release still run the commands inside the view, but the one for
// mouse-move is not run, so "moved" stays false.
TEST(CWinDrag, TheMainWindowRunsItsCommandsAndNeverMoves)
{
	CDragWindow window("ui:window-drag", false,
		"<ui:view-command on-event='mouse-press' toggle-attr='pressed'/>"
		"<ui:view-command on-event='mouse-release' toggle-attr='released'/>"
		"<ui:view-command on-event='mouse-move' toggle-attr='moved'/>");
	ASSERT_EQ(window.tree.error, "");
	CWinDrag* drag = window.view("win");
	EXPECT_FALSE(drag->isDragEnabled());
	EXPECT_EQ(window.run(drag, "mouse-press", 500, 300), "");
	EXPECT_EQ(window.run(drag, "mouse-move", 520, 310), "");
	EXPECT_EQ(window.run(drag, "mouse-release", 520, 310), "");
	EXPECT_TRUE(drag->getAttrBool("pressed"));
	EXPECT_TRUE(drag->getAttrBool("released"));
	EXPECT_FALSE(drag->getAttrBool("moved"));
	EXPECT_FALSE(drag->isDragging());
	EXPECT_TRUE(window.renderer()->moves.empty());
	EXPECT_EQ(window.renderer()->constrains, 0);
}

TEST(CWinDrag, ANestedBandMovesTheWindowOfItsRoot)
{
	// The window and draggable attributes are on the plain root view and not on the band, which
	// must find them there. A travel of (40, 30) takes the window from 100,100 to 140,130.
	CDragWindow window("ui:view", true,
		"<ui:window-drag name='band' placement='top' width='100%' height='20'/>");
	ASSERT_EQ(window.tree.error, "");
	CWinDrag* band = window.view("win.band");
	ASSERT_NE(band, nullptr);
	EXPECT_TRUE(band->isDragEnabled());
	EXPECT_EQ(window.run(band, "mouse-press", 200, 150), "");
	EXPECT_EQ(window.run(band, "mouse-move", 240, 180), "");
	EXPECT_EQ(window.run(band, "mouse-release", 240, 180), "");
	EXPECT_EQ(window.renderer()->moves, (std::vector<std::string>{"140,130"}));
	EXPECT_EQ(window.renderer()->constrains, 1);
}

TEST(CWinDrag, AFailedMoveIsReportedAndTheDragGoesOn)
{
	CDragWindow window("ui:window-drag", true);
	ASSERT_EQ(window.tree.error, "");
	CWinDrag* drag = window.view("win");
	EXPECT_EQ(window.run(drag, "mouse-press", 500, 300), "");
	window.renderer()->failY = true;
	const std::string error = window.run(drag, "mouse-move", 520, 310);
	EXPECT_NE(error.find("no move"), std::string::npos);
	// The error holds both the renderer's message and the control's source path, so the control
	// must add to the chain and not replace it.
	EXPECT_NE(error.find("UI/Controls/CWinDrag"), std::string::npos);
	EXPECT_TRUE(drag->isDragging());
}

TEST(CWinDrag, WithoutAWindowAPressStartsNoDrag)
{
	registerRenderer();
	// The window path names no object. Loading still succeeds, and both press and release must
	// return without an error.
	zem_test::CLoadedViewTree tree(
		"<ui:window-drag name='win' is-root-view='true' window='.nothing' is-window-draggable='true'/>", "win-drag-none");
	ASSERT_EQ(tree.error, "");
	auto* drag = zem_test::findIn<CWinDrag>(tree.root, "win");
	CAttrMap params;
	EXPECT_EQ(zem_test::takeText(drag->runEvent(CString("mouse-press"), params)), "");
	EXPECT_FALSE(drag->isDragging());
	EXPECT_EQ(zem_test::takeText(drag->runEvent(CString("mouse-release"), params)), "");
}

TEST(CWinErrorMessage, CopiesItsMessageToTheClipboard)
{
	CDragWindow window("ui:win-error-message", true);
	ASSERT_EQ(window.tree.error, "");
	auto* message = window.view<CWinErrorMessage>("win");
	ASSERT_NE(message, nullptr);
	// The second text is copied over the first, so a clipboard that kept its old content would
	// fail here.
	for (const char* text : {"...", "Disk full: 'a.xml'"})
	{
		ASSERT_EQ(zem_test::takeText(message->setAttr(CString("title-message"), CString(text), true)), "");
		EXPECT_EQ(zem_test::takeText(message->runEvent(CString("copy-to-clipboard"))), "");
		CString copied;
		getClipboardText(copied);
		EXPECT_EQ(zem_test::text(copied), text);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
