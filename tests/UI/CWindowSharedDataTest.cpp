/*
 * Drives the state that all windows of a view tree share: which window takes input, who is hovered
 * or focused, hints, the cursor, popups, closing and the modal loop. Each test loads a small tree
 * from markup, calls the shared data directly and compares what the recording views and the
 * recording closer wrote down. The view events go to one global list, so the tests clear it
 * between steps to see just the events of the next call. Windows count as open only once they are
 * registered, and the order of registration decides blocking and closing.
 */
#include "UI/CWindowSharedData.h"

#include "Core/CErrorChain.h"
#include "Platform/CMainLoop.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Every view event the shared data raises, as "view:event" with the view's short name.
std::vector<std::string> g_events;

// Turns each overridden callback into a line in the global list, so the order of events across
// several views can be compared as one sequence. It can also call back into the shared data from
// inside an event, which is how re-entrant hover changes are tested.
class CRecordingView : public zem::CView
{
public:
	zem::CErrorChain* onMouseEnter() override { return note("mouse-enter"); }
	zem::CErrorChain* onMouseExit() override { return note("mouse-exit"); }
	zem::CErrorChain* onMouseEnterTop() override { return note("mouse-enter-top"); }
	zem::CErrorChain* onMouseExitTop() override { return note("mouse-exit-top"); }
	zem::CErrorChain* onMouseTopExit() override { return note("mouse-top-exit"); }
	zem::CErrorChain* onBlur() override { return note("blur"); }
	zem::CErrorChain* onFocus(zem::CAttrMap& params) override
	{
		// The value is used directly, so a focus event has to carry "is-tab". The joined text is a
		// temporary, which is fine because note() copies it before the statement ends.
		return note(("focus is-tab=" + zem_test::text(params.findValueCStr("is-tab")->getString())).c_str());
	}

	// Runs once, from inside the next "mouse-enter-top": hover requests made during an update.
	std::vector<zem::CView*> hoverDuringEnterTop;

private:
	zem::CErrorChain* note(const char* event)
	{
		g_events.push_back(zem_test::text(getShortName()) + ":" + event);
		if (std::string(event) == "mouse-enter-top" && !hoverDuringEnterTop.empty())
		{
			// The requests are moved out and the member emptied before the first call, because
			// setHoverView() may raise this same event again; with the list still filled, the
			// requests would be issued a second time.
			const std::vector<zem::CView*> requests = std::move(hoverDuringEnterTop);
			hoverDuringEnterTop.clear();
			for (zem::CView* view : requests)
				if (zem::CErrorChain* error = getSharedData()->setHoverView(view))
					return error;
		}
		return nullptr;
	}
};

// Stands in for the closing queue and only writes down what it is asked. The three methods share
// one list, so a test can check their order relative to each other as well as their arguments.
class CRecordingCloser : public zem::CWindowCloser
{
public:
	std::int32_t createQueue(const zem::CString& requester) override
	{
		asked.push_back("queue " + zem_test::text(requester));
		// A fixed id that a test can recognise: finding 7 in the later lines shows that the id
		// returned here was passed on to addWindow() and startQueue().
		return 7;
	}
	void addWindow(std::int32_t id, const zem::CString& path) override
	{
		asked.push_back(std::to_string(id) + " " + zem_test::text(path));
	}
	zem::CErrorChain* startQueue(std::int32_t id) override
	{
		asked.push_back("start " + std::to_string(id));
		return nullptr;
	}

	std::vector<std::string> asked;
};

// Owns one loaded tree and finds things in it by dotted path. A constructor cannot end a test, so
// a failed load is left in the error member, and a test has to check that before it uses the tree.
struct CTree
{
	explicit CTree(const std::string& body)
	{
		// The tags have to be registered before the load, since the markup below creates its
		// objects through them.
		zem_test::registerFakeWindowTags();
		zem_test::registerViewTag<CRecordingView>("test:recording-view");
		zem_test::registerTag("test:recording-closer", &zem_test::createObject<CRecordingCloser>, nullptr);
		root = zem_test::loadViewTree(
			"test/ui/shared-data.xml", body, error, "<test:recording-closer name='window-closer'/>");
		// Events and log lines from loading are dropped, so a test starts with both lists empty.
		g_events.clear();
		log.lines.clear();
	}
	~CTree()
	{
		// This body runs before the members are destroyed, so the tree is released while the
		// shared object scope and the log capture still exist.
		if (root != nullptr)
			root->release();
	}
	// A copy would hold the same root and release it a second time.
	CTree(const CTree&) = delete;
	CTree& operator=(const CTree&) = delete;

	zem::CWindowSharedData* shared() const { return zem_test::sharedDataOf(root); }
	CRecordingView* view(const char* path) const { return zem_test::findIn<CRecordingView>(root, path); }
	zem::CWindowRenderer* window(const char* rootPath) const
	{
		return zem_test::findIn<zem::CWindowRenderer>(root, (std::string(rootPath) + ".window-renderer").c_str());
	}
	// Registers the windows of these root views in turn.
	void registerWindows(std::initializer_list<const char*> rootPaths) const
	{
		// The order of the paths is part of the test: the last modal window registered is the one
		// that blocks others, and closing goes from newest to oldest.
		for (const char* path : rootPaths)
			EXPECT_EQ("", zem_test::takeText(shared()->addWindow(window(path)))) << path;
	}
	// Reads the flag from the window's root view, not from its renderer.
	int blocked(const char* rootPath) const { return zem_test::findIn(root, rootPath)->getAttrInt("is-blocked"); }

	zem_test::CSharedObjectScope scope;
	zem::CObject* root = nullptr;
	std::string error;
	zem_test::CLogCapture log;
};

// A window's root view: names its renderer as the real renderer does at its start.
std::string windowView(const std::string& name, const std::string& attributes, const std::string& inside = "")
{
	// The renderer is always a child named "window-renderer", which is the name CTree::window()
	// appends to a path. Passing another windowView() as the inside text nests a window, so
	// "inner" within "picker" is reached as "picker.inner".
	return "<test:recording-view name='" + name + "' is-root-view='true' window='" + name + ".window-renderer' " +
		attributes + "><test:window-renderer name='window-renderer'/>" + inside + "</test:recording-view>";
}

} // namespace

TEST(CWindowSharedData, OnlyTheLastModalWindowAndWindowsInsideItTakeInput)
{
	CTree tree(windowView("main", "") + windowView("dialog", "is-modal-window='true'") +
		windowView("picker", "is-modal-window='true'", windowView("inner", "")));
	ASSERT_EQ("", tree.error);
	tree.registerWindows({"main", "dialog"});
	EXPECT_EQ(1, tree.blocked("main"));
	EXPECT_EQ(0, tree.blocked("dialog"));

	// The picker is now the last modal window, so the dialog becomes blocked although it is modal
	// too. The inner window is not modal and stays open to input because it lies inside the
	// picker.
	tree.registerWindows({"picker", "picker.inner"});
	EXPECT_EQ(1, tree.blocked("main"));
	EXPECT_EQ(1, tree.blocked("dialog"));
	EXPECT_EQ(0, tree.blocked("picker"));
	EXPECT_EQ(0, tree.blocked("picker.inner"));

	EXPECT_EQ("", zem_test::takeText(tree.shared()->removeWindow(tree.window("picker"))));
	EXPECT_EQ(1, tree.blocked("main"));
	EXPECT_EQ(0, tree.blocked("dialog"));
	// Main, dialog and inner remain: removing a window does not remove the ones nested in it, and
	// the later entries move down, here the inner one from index 3 to 2.
	EXPECT_EQ(3, tree.shared()->windowCount());
	EXPECT_EQ(tree.window("picker.inner"), tree.shared()->getWindow(2));

	EXPECT_EQ("", zem_test::takeText(tree.shared()->removeWindow(tree.window("dialog"))));
	EXPECT_EQ(0, tree.blocked("main"));
}

TEST(CWindowSharedData, RemovingTheMainWindowForgetsItAndEndsNothing)
{
	CTree tree(windowView("main", ""));
	ASSERT_EQ("", tree.error);
	zem::CWindowRenderer* main = tree.window("main");
	tree.registerWindows({"main"});
	tree.shared()->setMainWindow(main);
	EXPECT_EQ(main, tree.shared()->getMainWindow());
	EXPECT_TRUE(tree.shared()->runModalLoop(false, 0));

	EXPECT_EQ("", zem_test::takeText(tree.shared()->removeWindow(main)));
	EXPECT_EQ(nullptr, tree.shared()->getMainWindow());
	EXPECT_FALSE(tree.shared()->runModalLoop(false, 0)) << "no window is left";
}

TEST(CWindowSharedData, ClosingAsksModalWindowsFirstEachGroupNewestFirst)
{
	CTree tree(windowView("main", "",
					   windowView("a", "") + windowView("m1", "is-modal-window='true'") + windowView("b", "") +
						   windowView("m2", "is-modal-window='true'")) +
		windowView("other", ""));
	ASSERT_EQ("", tree.error);
	// Modal and plain windows are mixed on purpose, so neither plain registration order nor its
	// reverse gives the expected result. "other" is registered among them but lies outside main
	// and must not be asked.
	tree.registerWindows({"main", "main.a", "main.m1", "other", "main.b", "main.m2"});

	EXPECT_EQ("", zem_test::takeText(tree.shared()->closeWindow(tree.window("main"))));
	// Main is added last, after everything inside it: m2 and m1 as the modal group, then b and a.
	// The queue is started only when all five are in it.
	const std::vector<std::string> expected = {"queue main.window-renderer", "7 main.m2", "7 main.m1", "7 main.b",
		"7 main.a", "7 main", "start 7"};
	EXPECT_EQ(expected, zem_test::findIn<CRecordingCloser>(tree.root, "ui.window-shared-data.window-closer")->asked);
}

TEST(CWindowSharedData, HoverRaisesEnterAndExitEventsInOrder)
{
	CTree tree(windowView("main", "", "<test:recording-view name='panel'><test:recording-view name='knob'/>"
									  "</test:recording-view>"));
	ASSERT_EQ("", tree.error);
	zem::CWindowSharedData* shared = tree.shared();
	// Puts the pointer on the panel first and drops those events, so the move below starts with
	// main and panel already hovered.
	EXPECT_EQ("", zem_test::takeText(shared->setHoverView(tree.view("main.panel"))));
	g_events.clear();

	EXPECT_EQ("", zem_test::takeText(shared->setHoverView(tree.view("main.panel.knob"))));
	// Panel and main were hovered before and get no second "mouse-enter". Each view in the chain
	// other than the innermost gets "mouse-top-exit", and the "top" pair then moves from panel to
	// knob.
	const std::vector<std::string> intoChild = {
		"knob:mouse-enter", "panel:mouse-top-exit", "main:mouse-top-exit", "panel:mouse-exit-top", "knob:mouse-enter-top"};
	EXPECT_EQ(intoChild, g_events);
	// The chain holds names from the innermost view outwards: knob, panel, main.
	ASSERT_EQ(3, shared->getHoverChain().count());
	EXPECT_EQ("main.panel.knob", zem_test::text(*shared->getHoverChain()[0]));

	g_events.clear();
	EXPECT_EQ("", zem_test::takeText(shared->setHoverView(tree.view("main.panel.knob"))));
	EXPECT_TRUE(g_events.empty()) << "the same view again";

	// Out of the window: every hovered view exits, innermost first.
	EXPECT_EQ("", zem_test::takeText(shared->setHoverView(nullptr)));
	const std::vector<std::string> out = {"knob:mouse-exit", "panel:mouse-exit", "main:mouse-exit", "knob:mouse-exit-top"};
	EXPECT_EQ(out, g_events);
	EXPECT_EQ(0, shared->getHoverChain().count());
}

TEST(CWindowSharedData, HoverRequestsFromInsideAnUpdateRunAfterItOnlyTheLast)
{
	CTree tree(windowView("main", "", "<test:recording-view name='panel'><test:recording-view name='knob'/>"
									  "</test:recording-view><test:recording-view name='meter'/>"));
	ASSERT_EQ("", tree.error);
	CRecordingView* knob = tree.view("main.panel.knob");
	// Two requests are made while the knob's update is still running. The one for the panel is
	// replaced by the one for the meter and leaves no event of its own.
	knob->hoverDuringEnterTop = {tree.view("main.panel"), tree.view("main.meter")};

	EXPECT_EQ("", zem_test::takeText(tree.shared()->setHoverView(knob)));
	// The knob's update completes, then only the move to the meter runs.
	const std::vector<std::string> expected = {"knob:mouse-enter", "panel:mouse-enter", "main:mouse-enter",
		"panel:mouse-top-exit", "main:mouse-top-exit", "knob:mouse-enter-top", "knob:mouse-exit", "panel:mouse-exit",
		"meter:mouse-enter", "main:mouse-top-exit", "knob:mouse-exit-top", "meter:mouse-enter-top"};
	EXPECT_EQ(expected, g_events);
	EXPECT_EQ("main.meter", zem_test::text(*tree.shared()->getHoverChain()[0]));
}

TEST(CWindowSharedData, HoverEntersOnlyEnabledViews)
{
	CTree tree(windowView("main", "", "<test:recording-view name='off'/>"));
	ASSERT_EQ("", tree.error);
	EXPECT_EQ("", zem_test::takeText(tree.view("main.off")->setDisabled(true)));
	g_events.clear();
	EXPECT_EQ("", zem_test::takeText(tree.shared()->setHoverView(tree.view("main.off"))));
	// The disabled view gets no "mouse-enter", but it is still the innermost view and so receives
	// "mouse-enter-top", while main is entered as usual.
	const std::vector<std::string> expected = {"main:mouse-enter", "main:mouse-top-exit", "off:mouse-enter-top"};
	EXPECT_EQ(expected, g_events);
}

TEST(CWindowSharedData, KeyFocusBlursTheOldViewAndFocusesOnlyFocusableEnabledViews)
{
	CTree tree(windowView("main", "",
		"<test:recording-view name='a' is-focusable='true'/><test:recording-view name='b' is-focusable='true'/>"
		"<test:recording-view name='plain'/><test:recording-view name='off' is-focusable='true'/>"));
	ASSERT_EQ("", tree.error);
	tree.registerWindows({"main"});
	zem::CWindowSharedData* shared = tree.shared();
	EXPECT_EQ("", zem_test::takeText(tree.view("main.off")->setDisabled(true)));

	// The steps build on each other: each one starts with the focus the previous one left. Asking
	// again for the focused view raises nothing, even with another tab flag. A view that cannot
	// take focus still blurs the old one, which leaves no view focused.
	const struct
	{
		const char* target;
		bool isTab;
		std::vector<std::string> events;
		const char* focused;
	} steps[] = {
		{"main.a", false, {"a:focus is-tab=0"}, "main.a"},
		{"main.a", true, {}, "main.a"},
		{"main.b", true, {"a:blur", "b:focus is-tab=1"}, "main.b"},
		{"main.plain", false, {"b:blur"}, ""},
		{"main.a", false, {"a:focus is-tab=0"}, "main.a"},
		{"main.off", false, {"a:blur"}, ""},
		{nullptr, false, {}, ""},
	};
	for (const auto& step : steps)
	{
		g_events.clear();
		CRecordingView* target = step.target != nullptr ? tree.view(step.target) : nullptr;
		EXPECT_EQ("", zem_test::takeText(shared->setKeyFocus(target, step.isTab)));
		EXPECT_EQ(step.events, g_events) << (step.target != nullptr ? step.target : "null");
		EXPECT_EQ(step.focused, zem_test::text(shared->getKeyFocusView() != nullptr
				? shared->getKeyFocusView()->getFullName() : zem::CString()));
	}
}

TEST(CWindowSharedData, HintsGoToTheWindowsStatusObject)
{
	CTree tree(windowView("main", "window-status-path='c.status'",
				   "<core:object name='c'><core:object name='status'/></core:object>"
				   "<test:recording-view name='panel' hint='Panel hint'><test:recording-view name='knob'/>"
				   "<test:recording-view name='own' hint='Own hint'/></test:recording-view>") +
		windowView("bare", "", "<test:recording-view name='knob' hint='Bare hint'/>") +
		windowView("lost", "window-status-path='missing'", "<test:recording-view name='knob' hint='x'/>"));
	ASSERT_EQ("", tree.error);
	zem::CWindowSharedData* shared = tree.shared();
	// The status path "c.status" is given relative to the window's root view, so for main it leads
	// to main.c.status.
	zem::CObject* status = tree.root->findObject(zem::CString("main.c.status"));

	// The knob has no hint of its own, so the one of the panel around it is shown. The next call
	// shows that a view's own hint comes before its parent's, and a null view empties the title.
	EXPECT_EQ("", zem_test::takeText(shared->changeHintView(tree.view("main.panel.knob"), nullptr)));
	EXPECT_EQ("Panel hint", zem_test::text(status->getAttrString("title")));
	EXPECT_EQ("", zem_test::takeText(shared->changeHintView(tree.view("main.panel.own"), nullptr)));
	EXPECT_EQ("Own hint", zem_test::text(status->getAttrString("title")));
	EXPECT_EQ("", zem_test::takeText(shared->changeHintView(nullptr, nullptr)));
	EXPECT_EQ("", zem_test::text(status->getAttrString("title")));

	// Without a status path the root view shows it.
	EXPECT_EQ("", zem_test::takeText(shared->changeHintView(tree.view("bare.knob"), nullptr)));
	EXPECT_EQ("Bare hint", zem_test::text(tree.view("bare")->getAttrString("title")));

	// A path that leads nowhere is an error and does not fall back to the root view as a missing
	// path does. Only the first line of the error text is compared.
	EXPECT_EQ("Unable to find window status object.",
		zem_test::takeFirstLine(shared->changeHintView(tree.view("lost.knob"), nullptr)));
}

TEST(CWindowSharedData, CursorHidingIsCounted)
{
	CTree tree("");
	ASSERT_EQ("", tree.error);
	zem::CWindowSharedData* shared = tree.shared();
	// A reference, so the checks below read the current state after each call.
	const zem::CHIDInfo& pointer = shared->hidInfo;
	const std::string mismatch = "ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data";

	// The count goes 1, 0, -1, 0 over the next four calls. The cursor is hidden only while the
	// count is above zero, and the show that takes it below zero is the one that logs.
	shared->showCursor(false);
	EXPECT_TRUE(pointer.isCursorHidden);
	shared->showCursor(true);
	EXPECT_FALSE(pointer.isCursorHidden);
	EXPECT_TRUE(tree.log.lines.empty());
	shared->showCursor(true);
	ASSERT_EQ(1u, tree.log.lines.size());
	EXPECT_EQ(mismatch, tree.log.lines[0]);
	EXPECT_EQ(-1, pointer.cursorHideCount);
	shared->showCursor(false);
	EXPECT_EQ(0, pointer.cursorHideCount);
	EXPECT_FALSE(pointer.isCursorHidden) << "a hide that only balances a show too many";

	shared->showCursorForced();
	EXPECT_EQ(1u, tree.log.lines.size()) << "nothing hidden: nothing to force";
	// Two hides bring the count to 2; the forced show logs once and sets it straight to 0 instead
	// of taking off one.
	shared->showCursor(false);
	shared->showCursor(false);
	shared->showCursorForced();
	ASSERT_EQ(2u, tree.log.lines.size());
	EXPECT_EQ("Cursor is hidden in showCursorForced() // ui.window-shared-data", tree.log.lines[1]);
	EXPECT_EQ(0, pointer.cursorHideCount);
	EXPECT_FALSE(pointer.isCursorHidden);
}

TEST(CWindowSharedData, FindsTheViewUnderThePointerOutsideTheInnerBorder)
{
	CTree tree(windowView("main", "", "<test:recording-view name='knob'/>") + windowView("popup", ""));
	ASSERT_EQ("", tree.error);
	zem::CWindowSharedData* shared = tree.shared();
	zem::CView* main = tree.view("main");
	zem::CView* popup = tree.view("popup");
	// The knob covers x 60 to 80 and y 10 to 30, so the pointer at 65, 15 hits it while 50, 40
	// falls on main.
	zem_test::placeView(tree.view("main.knob"), 60, 10, 20, 20);
	main->viewArea()->setInnerBorderLeft(10.0);
	// Declared after the tree, so the harnesses are destroyed before the views they were built on.
	std::vector<std::unique_ptr<zem_test::CViewPaintHarness>> harnesses;
	for (zem::CView* root : {main, popup})
	{
		zem::CWindowRenderer* window = root->getWindowRenderer();
		// The renderers get their root view and sector map by hand here, before a window is opened
		// on each harness.
		window->rootView = root;
		window->sectorMap = root->getSectorMap();
		harnesses.push_back(std::make_unique<zem_test::CViewPaintHarness>(root, 0));
	}
	harnesses[0]->openWindow(100, 80, 1.0);
	harnesses[1]->openWindow(40, 30, 1.0);
	zem::CWindowRenderer* mainWindow = tree.window("main");
	// Moves the 40 wide popup to x 200 to 240, clear of main's 0 to 100, so a pointer position can
	// hit only one of the two.
	popup->getWindowRenderer()->actualX = 200.0;

	const struct
	{
		double x, y;
		bool withPopup;
		bool blocked;
		zem::CView* expected;
	} rows[] = {
		{50, 40, false, false, main},
		{65, 15, false, false, tree.view("main.knob")},
		{5, 40, false, false, nullptr},   // on the inner border
		{150, 40, false, false, nullptr}, // beside the window
		{50, 40, false, true, nullptr},   // blocked
		{210, 10, true, true, popup},     // the popup first, blocked or not
		{50, 40, true, false, main},      // pointer not over the popup
	};
	for (const auto& row : rows)
	{
		// Pointer, popup and blocked flag are all set again for each row, so the rows do not
		// depend on their order.
		shared->hidInfo.pointerX = row.x;
		shared->hidInfo.pointerY = row.y;
		shared->setPopup(nullptr, row.withPopup ? popup->getWindowRenderer() : nullptr);
		EXPECT_EQ("", zem_test::takeText(mainWindow->setAttrInt(zem::CString("is-blocked"), row.blocked ? 1 : 0, true)));
		EXPECT_EQ(row.expected, shared->findViewAtPointer(mainWindow, false, false)) << row.x << ", " << row.y;
	}
	// Without a window there is nothing to search; the popup of the last row is still set, but the
	// pointer at 50, 40 is not over it.
	EXPECT_EQ(nullptr, shared->findViewAtPointer(nullptr, false, false));
}

TEST(CWindowSharedData, ModalLoopRunsTheMainLoopWithinItsBound)
{
	CTree tree(windowView("main", ""));
	ASSERT_EQ("", tree.error);
	zem::CWindowSharedData* shared = tree.shared();
	EXPECT_FALSE(shared->runModalLoop(true, 5)) << "no window registered";
	tree.registerWindows({"main"});

	zem::CMainLoop loop;
	ASSERT_EQ(nullptr, loop.init());
	// The modal loop works on the main loop set here. It is a local object, so the pointer is
	// reset at the end of the test.
	zem::CMainLoop::setMain(&loop);
	struct CProbe
	{
		zem::CWindowSharedData* shared;
		int runs = 0;
		bool nested = false;
	} probe{shared};
	// The lambda captures nothing, so it can be passed as a plain function; its state travels
	// through the context pointer. The probe lives on this stack frame, and the task runs within
	// the calls below.
	const auto task = [](void* context, std::uint64_t) -> zem::CErrorChain* {
		auto* p = static_cast<CProbe*>(context);
		++p->runs;
		// Calls the modal loop from inside a task it is running itself. This has to return and
		// report the open window, or the outer call would never finish.
		p->nested = p->shared->runModalLoop(true, 10);
		return nullptr;
	};
	ASSERT_EQ(nullptr, loop.post(task, &probe, 0));

	// With a bound of 0 the posted task stays queued, and the next call with a bound of 1 is the
	// one that runs it.
	EXPECT_TRUE(shared->runModalLoop(true, 0));
	EXPECT_EQ(0, probe.runs) << "maxEvents 0 only reports";
	EXPECT_FALSE(shared->isInDispatch());

	EXPECT_TRUE(shared->runModalLoop(true, 1));
	EXPECT_EQ(1, probe.runs);
	EXPECT_TRUE(probe.nested) << "called from its own dispatch";
	EXPECT_FALSE(shared->isInDispatch());

	// Nothing arrives: the wait ends at its bound and the windows are reported.
	EXPECT_TRUE(shared->runModalLoop(true, 1));
	// The window is still registered, but one that is about to close no longer counts as open, so
	// the loop reports that none is left.
	tree.window("main")->isClosePending = true;
	EXPECT_FALSE(shared->runModalLoop(false, 3));
	zem::CMainLoop::setMain(nullptr);
}

TEST(CWindowSharedData, StaleNamesReadAsNoObject)
{
	CTree tree(windowView("main", "", "<test:recording-view name='knob' is-focusable='true'/>"));
	ASSERT_EQ("", tree.error);
	zem::CWindowSharedData* shared = tree.shared();
	tree.registerWindows({"main"});
	zem::CWindowRenderer* window = tree.window("main");
	// Opener, focus and hover all refer to the knob, while the popup window is main's renderer.
	// Releasing the knob therefore has to empty the first three and leave the last.
	shared->setPopup(tree.view("main.knob"), window);
	EXPECT_EQ("", zem_test::takeText(shared->setKeyFocus(tree.view("main.knob"), false)));
	EXPECT_EQ("", zem_test::takeText(shared->setHoverView(tree.view("main.knob"))));

	// The shared data is not told about this; the lookups below have to notice by themselves that
	// the name no longer leads to an object.
	tree.view("main.knob")->release();
	EXPECT_EQ(nullptr, shared->getPopupOpener());
	EXPECT_EQ(nullptr, shared->getKeyFocusView());
	EXPECT_EQ(window, shared->getPopupWindow());
	EXPECT_EQ(tree.view("main"), shared->getPopupRootView());
	g_events.clear();
	EXPECT_EQ("", zem_test::takeText(shared->setHoverView(nullptr))) << "a gone innermost view matches none";
	// Main was in the hover chain too and still exists, yet it gets no "mouse-exit": once the
	// innermost view is gone, leaving the window raises no events.
	EXPECT_TRUE(g_events.empty());
}

} // namespace
} // namespace ZEM_UNITY_ID
