#include "Core/CErrorChain.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CX11ErrorGuard.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/PrivateXServer.h"
#include "support/RendererElement.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CWindowRenderer;

namespace {

ZEM_ERROR_SOURCE("tests/UI/CWindowRendererActivationTest");

using zem_test::rendererElement;

// A view that opens popups: counts the "popup-closed" it hears, and can refuse it.
class CPopupOpenerView : public zem::CView
{
public:
	zem::CErrorChain* onPopupClosed() override
	{
		++closedCount;
		return isFailing ? ZEM_ERROR(nullptr, "opener refused") : nullptr;
	}
	int closedCount = 0;
	bool isFailing = false;
};

// The main window (598 × 296) with an opener view "main.opener" that holds a popup window
// ("main.opener.popup", with a window "nested" inside it) and a helper window
// ("main.opener.helper"), and a focusable view "main.knob". Every window is open (headless).
class CWindowRendererActivation : public ::testing::Test
{
protected:
	void SetUp() override
	{
		zem_test::registerViewTag<CPopupOpenerView>("test:popup-opener-view");
		const std::string nestedXml = "<ui:view name='nested' is-root-view='true' is-helper-window='true' width='60' height='40' "
								   "window-alignment='bottom'>"
			+ rendererElement() + "</ui:view>";
		const std::string popupXml = "<ui:view name='popup' is-root-view='true' is-popup-window='true' opener='main.opener' "
								  "width='200' height='120' window-alignment='bottom'>"
			+ nestedXml + rendererElement() + "</ui:view>";
		const std::string helperXml = "<ui:view name='helper' is-root-view='true' is-helper-window='true' width='150' "
								   "height='90' window-alignment='bottom'>"
			+ rendererElement() + "</ui:view>";
		tree = zem_test::loadViewTree("test/ui/activation.xml",
			"<ui:view name='main' width='598' height='296' window-alignment='center'>"
			"<test:popup-opener-view name='opener'>"
				+ popupXml + helperXml + "</test:popup-opener-view><ui:view name='knob' is-focusable='true'/>"
				+ rendererElement("is-main-window='true'") + "</ui:view>",
			error, "<ui:window-closer name='window-closer'/>");
		ASSERT_EQ("", error);
		shared = zem_test::sharedDataOf(tree);
		main = window("main");
		popup = window("main.opener.popup");
		nestedWindow = window("main.opener.popup.nested");
		helper = window("main.opener.helper");
		opener = zem_test::findIn<CPopupOpenerView>(tree, "main.opener");
		ASSERT_NE(nullptr, opener);
		for (CWindowRenderer* renderer : {main, popup, nestedWindow, helper})
			ASSERT_TRUE(renderer->isCreated) << zem_test::text(renderer->getFullName());
		ASSERT_EQ(popup, shared->getPopupWindow());
	}
	void TearDown() override
	{
		// The tree lets go of the loop (its descriptors, its posted events) while it lives.
		if (tree != nullptr)
			tree->release();
		zem::CMainLoop::setMain(nullptr);
		loop.reset();
	}

	// The main loop of the editor from now on, for the rest of the test.
	zem::CMainLoop& mainLoop()
	{
		if (loop == nullptr)
		{
			loop = std::make_unique<zem::CMainLoop>();
			EXPECT_EQ(nullptr, loop->init());
			zem::CMainLoop::setMain(loop.get());
		}
		return *loop;
	}

	CWindowRenderer* window(const std::string& rootPath) const
	{
		auto* renderer = zem_test::findIn<CWindowRenderer>(tree, (rootPath + ".window-renderer").c_str());
		EXPECT_NE(nullptr, renderer) << rootPath;
		return renderer;
	}
	static zem::CHeadlessWindow* headless(CWindowRenderer* renderer)
	{
		return dynamic_cast<zem::CHeadlessWindow*>(renderer->nativeWindow);
	}
	static std::string run(zem::CObject* object, const char* event) { return zem_test::takeText(object->runEvent(CString(event))); }
	// Moves the window's native frame by (dx, dy) points.
	static void moveBy(CWindowRenderer* renderer, int dx, int dy)
	{
		zem::CNativeWindowFrame frame = renderer->nativeWindow->frame();
		frame.x += dx;
		frame.y += dy;
		renderer->nativeWindow->setFrame(frame);
	}
	// Runs the main loop until the condition holds; bounded by seconds.
	static bool pumpUntil(zem::CMainLoop& mainLoop, const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done())
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			mainLoop.pump(50'000'000);
		}
		return true;
	}

	zem_test::CSharedObjectScope writable;
	std::unique_ptr<zem::CMainLoop> loop;
	zem::CObject* tree = nullptr;
	std::string error;
	zem::CWindowSharedData* shared = nullptr;
	CWindowRenderer* main = nullptr;
	CWindowRenderer* popup = nullptr;
	CWindowRenderer* nestedWindow = nullptr;
	CWindowRenderer* helper = nullptr;
	CPopupOpenerView* opener = nullptr;
};

} // namespace

TEST_F(CWindowRendererActivation, ContentReadyShowsAWindowOfItsOwnAndMovesThePointerOnce)
{
	// Windows of their own come to the front (an embedded one is the host's to show).
	EXPECT_EQ(1, headless(popup)->bringToFrontCount);
	EXPECT_EQ(1, headless(helper)->bringToFrontCount);
	EXPECT_EQ(1, headless(main)->bringToFrontCount);

	// The pointer as recorded becomes a move, so that hover states are right at once.
	shared->hidInfo.pointerX = 140.0;
	shared->hidInfo.pointerY = 60.0;
	main->hasPointerMoved = false;
	EXPECT_EQ("", run(main, "content-ready"));
	EXPECT_FALSE(main->hasPointerMoved) << "no move of the user's: the position is not stored for it";
	EXPECT_EQ(140.0, shared->hidInfo.eventX);
	EXPECT_EQ(60.0, shared->hidInfo.eventY);
	EXPECT_EQ(2, headless(main)->bringToFrontCount) << "an open window is brought to the front again";
}

TEST_F(CWindowRendererActivation, ADeactivatedPopupClosesAtTheNextTickUnlessActivationCameBack)
{
	// Not deactivated: a tick changes nothing.
	EXPECT_EQ("", run(popup, "deactivate-timer"));
	EXPECT_TRUE(popup->isCreated);

	// Deactivating another window than the popup changes nothing.
	EXPECT_EQ("", run(main, "deactivate-window"));
	EXPECT_FALSE(popup->getAttrBool("popup-deactivated"));

	// Activation coming back to the popup itself, or to a window inside it, keeps it.
	for (CWindowRenderer* activated : {popup, nestedWindow})
	{
		EXPECT_EQ("", run(popup, "deactivate-window"));
		EXPECT_TRUE(popup->getAttrBool("popup-deactivated"));
		EXPECT_EQ("", run(activated, "activate-window"));
		EXPECT_FALSE(popup->getAttrBool("popup-deactivated")) << zem_test::text(activated->getFullName());
		EXPECT_EQ("", run(popup, "deactivate-timer"));
		EXPECT_TRUE(popup->isCreated);
	}

	// Activation of a window outside the popup does not.
	EXPECT_EQ("", run(popup, "deactivate-window"));
	EXPECT_EQ("", run(main, "activate-window"));
	EXPECT_TRUE(popup->getAttrBool("popup-deactivated"));
	EXPECT_EQ("", run(popup, "deactivate-timer"));
	EXPECT_FALSE(popup->isCreated);
	EXPECT_EQ(nullptr, popup->nativeWindow);
	EXPECT_EQ(1, opener->closedCount);
	EXPECT_EQ(nullptr, shared->getPopupWindow());
	EXPECT_EQ(nullptr, shared->getPopupOpener());
	EXPECT_TRUE(main->isCreated) << "closing the popup leaves its owner";
}

TEST_F(CWindowRendererActivation, PopupChangedRecordsTheOpenerAndThePopupsRenderer)
{
	zem::CAttrMap params;
	params.findOrInsertCStr("opener")->value.setFromString(CString("main.knob"));
	params.findOrInsertCStr("popup")->value.setFromString(CString("main.opener.helper"));
	EXPECT_EQ("", zem_test::takeText(main->runEvent(CString("popup-changed"), params)));
	EXPECT_EQ(zem_test::findIn(tree, "main.knob"), shared->getPopupOpener());
	EXPECT_EQ(helper, shared->getPopupWindow());

	// Missing or unknown names are recorded as none, without an error.
	struct CCase
	{
		const char* opener;
		const char* popup;
		bool hasOpener;
		bool hasPopup;
	};
	const CCase cases[] = {{"", "main.opener.popup", false, true}, {"main.opener", "", true, false},
		{"main.gone", "main.gone", false, false}, {"main.opener", "main.knob", true, false}};
	for (const CCase& c : cases)
	{
		zem::CAttrMap changed;
		changed.findOrInsertCStr("opener")->value.setFromString(CString(c.opener));
		changed.findOrInsertCStr("popup")->value.setFromString(CString(c.popup));
		EXPECT_EQ("", zem_test::takeText(main->runEvent(CString("popup-changed"), changed)));
		EXPECT_EQ(c.hasOpener, shared->getPopupOpener() != nullptr) << c.opener << " " << c.popup;
		EXPECT_EQ(c.hasPopup, shared->getPopupWindow() != nullptr) << c.opener << " " << c.popup;
	}

	// "popup-close" closes the popup of record; without one it does nothing.
	shared->setPopup(opener, popup);
	EXPECT_EQ("", run(main, "popup-close"));
	EXPECT_FALSE(popup->isCreated);
	EXPECT_EQ(nullptr, shared->getPopupWindow());
	EXPECT_EQ("", run(main, "popup-close"));
}

TEST_F(CWindowRendererActivation, MovingTheOpenersWindowClosesItsPopupAndHelperWindows)
{
	// The first ticks take the anchor; without a move nothing happens.
	for (int tick = 0; tick < 2; ++tick)
	{
		EXPECT_EQ("", run(popup, "popup-position-timer"));
		EXPECT_EQ("", run(helper, "popup-position-timer"));
	}
	EXPECT_TRUE(popup->isCreated);
	EXPECT_TRUE(helper->isCreated);

	// The helper's owner loses the key focus first.
	EXPECT_EQ("", zem_test::takeText(shared->setKeyFocus(zem_test::findIn(tree, "main.knob"), false)));
	ASSERT_NE(nullptr, shared->getKeyFocusView());
	shared->frameTime = main->keyFocusTime + 1.0;

	// Any amount of movement closes them at their next tick.
	moveBy(main, 1, 0);
	EXPECT_EQ("", run(popup, "popup-position-timer"));
	EXPECT_FALSE(popup->isCreated);
	EXPECT_EQ(1, opener->closedCount);
	EXPECT_NE(nullptr, shared->getKeyFocusView()) << "a popup does not take the focus from its owner";
	EXPECT_EQ("", run(helper, "popup-position-timer"));
	EXPECT_FALSE(helper->isCreated);
	EXPECT_EQ(nullptr, shared->getKeyFocusView());

	// A closed window's tick finds nothing to do.
	EXPECT_EQ("", run(helper, "popup-position-timer"));
	// Other windows have no opener to follow.
	moveBy(main, 0, 5);
	EXPECT_EQ("", run(main, "popup-position-timer"));
	EXPECT_TRUE(main->isCreated);
}

// The editor took another scale: the window holding the opener grew (or shrank), and the host or
// its window manager placed it anew to keep it on the screen. The popup goes along with it and
// stays open, whether the new size shows before the move or with it; a move alone afterwards
// still closes it.
TEST_F(CWindowRendererActivation, APopupFollowsItsOpenersWindowMovedWithANewSize)
{
	const struct
	{
		const char* name;
		bool isResizedFirst;
	} cases[] = {{"resized and moved at once", false}, {"resized, then moved", true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		popup->openerAnchor[0] = popup->openerAnchor[1] = 0.0;
		EXPECT_EQ("", run(popup, "popup-position-timer")) << "the anchor";
		const zem::CNativeWindowFrame before = popup->nativeWindow->frame();
		zem::CNativeWindowFrame grown = main->nativeWindow->frame();
		grown.width += 100;
		grown.height += 80;
		main->nativeWindow->setFrame(grown);
		if (c.isResizedFirst)
		{
			EXPECT_EQ("", run(popup, "popup-position-timer"));
			ASSERT_TRUE(popup->isCreated);
		}
		moveBy(main, 30, 50);
		EXPECT_EQ("", run(popup, "popup-position-timer"));
		ASSERT_TRUE(popup->isCreated) << "the popup stays open";
		EXPECT_EQ(0, opener->closedCount);
		const zem::CNativeWindowFrame after = popup->nativeWindow->frame();
		EXPECT_EQ(before.x + 30, after.x) << "it moved with its opener";
		EXPECT_EQ(before.y + 50, after.y);
		EXPECT_EQ("", run(popup, "popup-position-timer"));
		EXPECT_TRUE(popup->isCreated) << "the new place is the anchor";
	}

	moveBy(main, 1, 0);
	EXPECT_EQ("", run(popup, "popup-position-timer"));
	EXPECT_FALSE(popup->isCreated) << "the user moving the window closes it as before";
	EXPECT_EQ(1, opener->closedCount);
}

TEST_F(CWindowRendererActivation, CloseAppClosesOnlyAMainWindowOfItsOwn)
{
	// Inside a host: nothing.
	main->isEmbedded = true;
	EXPECT_EQ("", run(popup, "close-app"));
	EXPECT_TRUE(main->isCreated);

	main->isEmbedded = false;
	EXPECT_EQ("", run(popup, "close-app"));
	EXPECT_FALSE(main->isCreated);
	EXPECT_EQ(nullptr, main->nativeWindow);
}

TEST_F(CWindowRendererActivation, AFailingPopupClosedKeepsThePopupRecordedAndHidden)
{
	opener->isFailing = true;
	auto* window = headless(popup);
	const std::string failure = zem_test::takeText(popup->runEvent(CString("perform-close-window")), true);
	EXPECT_NE(std::string::npos, failure.find("opener refused")) << failure;
	EXPECT_NE(std::string::npos, failure.find("UI/CWindowRenderer")) << failure;
	EXPECT_EQ(popup, shared->getPopupWindow());
	ASSERT_EQ(window, popup->nativeWindow) << "not destroyed";
	EXPECT_FALSE(window->isShown);
	EXPECT_TRUE(popup->isCreated);
	EXPECT_TRUE(popup->isClosePending) << "the modal loop passes over it";

	// Asked inside the closer's queue, the failure cancels the close silently.
	EXPECT_EQ("", run(popup, "close-window"));
	EXPECT_EQ(popup, shared->getPopupWindow());
	EXPECT_EQ(window, popup->nativeWindow);

	opener->isFailing = false;
	EXPECT_EQ("", run(popup, "close-window"));
	EXPECT_EQ(nullptr, shared->getPopupWindow());
	EXPECT_EQ(nullptr, popup->nativeWindow);
}

TEST_F(CWindowRendererActivation, APopupReplacedMeanwhileLeavesTheNewRecordAlone)
{
	// Another popup became the current one: closing the old one keeps the new record.
	shared->setPopup(zem_test::findIn(tree, "main.knob"), helper);
	EXPECT_EQ("", run(popup, "close-window"));
	EXPECT_FALSE(popup->isCreated);
	EXPECT_EQ(0, opener->closedCount);
	EXPECT_EQ(helper, shared->getPopupWindow());
}

// A popup opened from inside the popup (a question it asks) becomes the popup of record; the
// outer one keeps following its own opener meanwhile and is the popup of record again once the
// inner one closed.
TEST_F(CWindowRendererActivation, APopupOpenedFromThePopupHandsTheRecordBackWhenItCloses)
{
	EXPECT_EQ("", run(popup, "popup-position-timer")) << "the anchor: the main window's place";
	nestedWindow->isPopupWindow = true;
	zem::CView* popupRoot = popup->getRootView();
	shared->setPopup(popupRoot, nestedWindow);
	for (int tick = 0; tick < 2; ++tick)
		EXPECT_EQ("", run(popup, "popup-position-timer"));
	EXPECT_TRUE(popup->isCreated) << "the opener of record lies in the popup itself, which did not move";

	EXPECT_EQ("", run(nestedWindow, "close-window"));
	EXPECT_FALSE(nestedWindow->isCreated);
	EXPECT_EQ(popup, shared->getPopupWindow());
	EXPECT_EQ(opener, shared->getPopupOpener());
	EXPECT_EQ(0, opener->closedCount) << "only the inner popup's opener heard of its close";

	EXPECT_EQ("", run(popup, "close-window"));
	EXPECT_EQ(1, opener->closedCount);
	EXPECT_EQ(nullptr, shared->getPopupWindow());
}

// Closing the outer popup while the inner one is of record ends the record with both.
TEST_F(CWindowRendererActivation, ClosingTheOuterPopupEndsTheInnerOnesRecord)
{
	nestedWindow->isPopupWindow = true;
	shared->setPopup(popup->getRootView(), nestedWindow);
	EXPECT_EQ("", run(popup, "close-window"));
	EXPECT_FALSE(popup->isCreated);
	EXPECT_EQ(nullptr, shared->getPopupWindow());
	EXPECT_EQ(nullptr, shared->getPopupOpener());
}

TEST_F(CWindowRendererActivation, DuringTheModalDispatchACloseHidesAtOnceAndDestroysAfterwards)
{
	zem::CMainLoop& loop = mainLoop();
	struct CProbe
	{
		CWindowRenderer* window;
		std::string error;
		bool shownDuring = true;
		bool createdDuring = false;
	} probe{helper, "", true, false};
	const auto closeInside = [](void* context, std::uint64_t) -> zem::CErrorChain* {
		auto* p = static_cast<CProbe*>(context);
		p->error = zem_test::takeText(p->window->runEvent(CString("close-window")));
		p->shownDuring = dynamic_cast<zem::CHeadlessWindow*>(p->window->nativeWindow)->isShown;
		p->createdDuring = p->window->isCreated;
		return nullptr;
	};
	ASSERT_EQ(nullptr, loop.post(closeInside, &probe, 0));
	EXPECT_TRUE(shared->runModalLoop(true, 1));
	EXPECT_EQ("", probe.error);
	EXPECT_FALSE(probe.shownDuring) << "hidden at once";
	EXPECT_TRUE(probe.createdDuring) << "kept while the dispatch runs";
	EXPECT_FALSE(helper->isCreated) << "destroyed once the dispatch ended";
	EXPECT_TRUE(helper->isClosePending);

	// The window's tree is released later, through the event bridge.
	EXPECT_NE(nullptr, zem_test::findIn(tree, "main.opener.helper"));
	EXPECT_TRUE(pumpUntil(loop, [&] { return tree->findObject(CString("main.opener.helper")) == nullptr; }));
	EXPECT_EQ(3, shared->windowCount());
}

TEST_F(CWindowRendererActivation, DestroyingTwiceDoesNothingTheSecondTime)
{
	const int liveBefore = zem::CNativeWindow::liveCount();
	helper->destroyWindow(true);
	EXPECT_EQ(liveBefore - 1, zem::CNativeWindow::liveCount());
	EXPECT_FALSE(helper->isCreated);
	EXPECT_EQ(nullptr, helper->nativeWindow);
	EXPECT_EQ(0, helper->paintCount);
	EXPECT_FALSE(helper->isFramePending);
	helper->destroyWindow(true);
	EXPECT_EQ(liveBefore - 1, zem::CNativeWindow::liveCount());

	// The window's frame timers no longer reach it; it opens again on "content-ready".
	EXPECT_FALSE(helper->isListening(helper->renderTimer->getFullName(), CString("tick")));
	EXPECT_TRUE(helper->isListening(helper->actualPosTimer->getFullName(), CString("tick")));
	EXPECT_EQ("", run(helper, "content-ready"));
	EXPECT_TRUE(helper->isCreated);
	EXPECT_TRUE(helper->isListening(helper->renderTimer->getFullName(), CString("tick")));
}

TEST_F(CWindowRendererActivation, MinimizingLeavesAnEmbeddedWindowAlone)
{
	EXPECT_EQ("", run(helper, "minimize-window"));
	EXPECT_EQ(1, headless(helper)->minimizeCount);
	main->isEmbedded = true;
	EXPECT_EQ("", run(main, "minimize-window"));
	EXPECT_EQ(0, headless(main)->minimizeCount);
}

// A popup result closes the popup it came from, not the window of the view that hears it: a
// control inside the popup of record that raises one on itself (a drop-down stepped by the
// wheel) leaves its window open; a popup opened from it, or the popup answering its opener, closes.
TEST_F(CWindowRendererActivation, APopupResultClosesThePopupItCameFromNotTheOneItLiesIn)
{
	for (const char* inside : {"main.opener.popup", "main.opener.popup.nested"})
	{
		EXPECT_EQ("", run(zem_test::findIn<zem::CView>(tree, inside), "popup-result")) << inside;
		EXPECT_TRUE(popup->isCreated) << inside;
		EXPECT_EQ(popup, shared->getPopupWindow()) << inside;
	}
	nestedWindow->isPopupWindow = true;
	shared->setPopup(popup->getRootView(), nestedWindow);
	EXPECT_EQ("", run(popup->getRootView(), "popup-result"));
	EXPECT_FALSE(nestedWindow->isCreated);
	EXPECT_TRUE(popup->isCreated);
	EXPECT_EQ(popup, shared->getPopupWindow());
	EXPECT_EQ("", run(opener, "popup-result"));
	EXPECT_FALSE(popup->isCreated);
	EXPECT_EQ(1, opener->closedCount);
}

namespace {

// The editor embedded into a window of a host on a private X server, its popup a window of the
// screen.
class CWindowRendererActivationOnX : public CWindowRendererActivation
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		host = XOpenDisplay(server.display().c_str());
		ASSERT_NE(nullptr, host);
		// Asking about a window that is gone fails: only the answer matters here.
		zem::watchX11Display(host);
		parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 100, 100, 800, 600, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);
		display = std::make_unique<zem_test::CDisplayVariable>(server.display());
		CWindowRendererActivation::SetUp();
		if (HasFatalFailure())
			return;
		// Opened again on the server: the main window inside the host's, then the popup.
		main->destroyWindow(true);
		popup->destroyWindow(true);
		ASSERT_EQ(nullptr, tree->setAttrPtr(CString("ParentWindow"), reinterpret_cast<void*>(parent), true));
		ASSERT_EQ("", run(main, "content-ready"));
		ASSERT_EQ("", run(popup, "content-ready"));
		ASSERT_TRUE(main->isEmbedded);
		ASSERT_FALSE(popup->nativeWindow->isHeadless());
	}
	void TearDown() override
	{
		CWindowRendererActivation::TearDown();
		tree = nullptr;
		if (host == nullptr)
			return;
		zem::unwatchX11Display(host);
		XCloseDisplay(host);
	}

public:
	// Asks the server until the condition holds; bounded by seconds.
	bool waitFor(const std::function<bool()>& done) const
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done())
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			XSync(host, False);
		}
		return true;
	}
	int mapState(Window window) const
	{
		XWindowAttributes attributes{};
		return XGetWindowAttributes(host, window, &attributes) != 0 ? attributes.map_state : -1;
	}
	bool isChild(Window of, Window window) const
	{
		const std::vector<Window> children = zem_test::childWindows(host, of);
		return std::find(children.begin(), children.end(), window) != children.end();
	}

protected:
	zem_test::CPrivateXServer server;
	Display* host = nullptr;
	Window parent = 0;
	std::unique_ptr<zem_test::CDisplayVariable> display;
};

} // namespace

TEST_F(CWindowRendererActivationOnX, APopupIsRaisedThenHiddenInTheDispatchAndDestroyedAfterIt)
{
	const Window popupWindow = popup->nativeWindow->windowId();
	const Window root = DefaultRootWindow(host);
	// Mapped, and brought above the host's window again when its content is ready again.
	ASSERT_TRUE(waitFor([&] { return mapState(popupWindow) == IsViewable; }));
	XRaiseWindow(host, parent);
	ASSERT_TRUE(waitFor([&] { return zem_test::childWindows(host, root).back() == parent; }));
	ASSERT_EQ("", run(popup, "content-ready"));
	EXPECT_TRUE(waitFor([&] { return zem_test::childWindows(host, root).back() == popupWindow; }));

	zem::CMainLoop& loop = mainLoop();
	struct CProbe
	{
		CWindowRendererActivationOnX* test;
		CWindowRenderer* window;
		Window id;
		bool hiddenDuring = false;
		bool existsDuring = false;
	} probe{this, popup, popupWindow, false, false};
	const auto closeInside = [](void* context, std::uint64_t) -> zem::CErrorChain* {
		auto* p = static_cast<CProbe*>(context);
		zem::CErrorChain::logAndRelease(p->window->runEvent(CString("close-window")));
		p->hiddenDuring = p->test->waitFor([p] { return p->test->mapState(p->id) == IsUnmapped; });
		p->existsDuring = p->test->mapState(p->id) != -1;
		return nullptr;
	};
	ASSERT_EQ(nullptr, loop.post(closeInside, &probe, 0));
	EXPECT_TRUE(shared->runModalLoop(true, 1));
	EXPECT_TRUE(probe.hiddenDuring);
	EXPECT_TRUE(probe.existsDuring);
	EXPECT_TRUE(waitFor([&] { return !isChild(root, popupWindow); })) << "destroyed after the dispatch";
	EXPECT_EQ(1, opener->closedCount);
}

TEST_F(CWindowRendererActivationOnX, ClosingTheEmbeddedWindowDestroysOnlyOurChild)
{
	const Window ours = main->nativeWindow->windowId();
	ASSERT_TRUE(isChild(parent, ours));
	EXPECT_EQ("", run(main, "close-app")) << "inside a host the app does not close";
	EXPECT_TRUE(main->isCreated);

	EXPECT_EQ("", run(main, "close-window"));
	EXPECT_FALSE(main->isCreated);
	EXPECT_TRUE(waitFor([&] { return zem_test::childWindows(host, parent).empty(); }));
	EXPECT_EQ(IsViewable, mapState(parent)) << "the host's window stays";
}

} // namespace
} // namespace ZEM_UNITY_ID
