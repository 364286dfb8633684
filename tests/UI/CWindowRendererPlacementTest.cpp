/*
 * Checks where windows are placed, how big they get and at what scale, by driving the window
 * renderers of a small view tree directly. The first fixture loads a main window with a popup,
 * both on headless windows with a scripted screen list. Its tests set attributes or renderer
 * fields, call one placement step and then compare requestedPosition, appliedFrame or the native
 * window's frame. The second fixture repeats the constraining and embedding checks against a real
 * X server with two monitors. Calls that can fail return an error chain, so a null result means
 * success throughout. Screens are static state and must be put back after each test.
 */
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CErrorChain.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeScreens.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowRenderer.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PluginPresetInstance.h"
#include "support/PrivateXServer.h"
#include "support/RendererElement.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CWindowRenderer;

namespace {

using zem_test::rendererElement;

// The editor's main window (598 × 296, id "plugin") with a view "opener" at (100, 40, 80, 24)
// that holds a 200 × 120 popup window (id "presets"), on scripted screens.
class CWindowRendererPlacement : public ::testing::Test
{
protected:
	// A fatal assertion inside build() returns only from build(), but gtest then skips the test
	// body, so the tests can use main and popupRenderer without null checks.
	void SetUp() override { build("", ""); }
	void TearDown() override
	{
		if (tree != nullptr)
			tree->release();
		// The screen list is static and would outlive the fixture. Clearing it gives the next test
		// the default screen, which the expected values 421, 302 and 842 depend on.
		zem::CNativeScreens::setHeadless({});
	}

	// Loads the tree, looks up both renderers by their dotted view path and lays the main view out
	// at its real size. The extra attributes are pasted into the XML as they are, so they must be
	// well-formed attribute text.
	void build(const std::string& mainAttributes, const std::string& popupAttributes)
	{
		// A second call would otherwise lose the only pointer to the earlier tree, and with it the
		// reference held here.
		if (tree != nullptr)
			tree->release();
		const std::string popup = "<ui:view name='popup' is-root-view='true' is-popup-window='true' opener='main.opener' "
								  "width='200' height='120' window-alignment='bottom' window-position-id='presets' "
								  "is-window-position-storing-enabled='true' "
			+ popupAttributes + ">" + rendererElement() + "</ui:view>";
		tree = zem_test::loadViewTree("test/ui/placement.xml",
			"<ui:view name='main' width='598' height='296' window-alignment='center' window-position-id='plugin' "
			"is-window-position-storing-enabled='true' "
				+ mainAttributes + "><ui:view name='opener'>" + popup + "</ui:view>" + rendererElement("is-main-window='true'")
				+ "</ui:view>",
			error);
		ASSERT_EQ("", error);
		main = zem_test::findIn<CWindowRenderer>(tree, "main.window-renderer");
		popupRenderer = zem_test::findIn<CWindowRenderer>(tree, "main.opener.popup.window-renderer");
		ASSERT_NE(nullptr, main);
		ASSERT_NE(nullptr, popupRenderer);
		zem::CView* root = zem_test::findIn(tree, "main");
		// The opener gets its rectangle before updateLayout(), because the alignment offsets in
		// the tests are worked out from these numbers.
		zem_test::placeView(zem_test::findIn(tree, "main.opener"), 100, 40, 80, 24);
		root->viewArea()->setWidth(598);
		root->viewArea()->setHeight(296);
		ASSERT_EQ(nullptr, root->updateLayout());
	}
	// Replaces the scripted screens. Each rectangle serves as both the full frame and the visible
	// part of its screen, so nothing is set aside at the edges and limits can be computed straight
	// from the given size.
	void setScreens(std::initializer_list<zem::CPointerRect> frames)
	{
		zem::CArray<zem::CNativeScreen> screens;
		for (const zem::CPointerRect& frame : frames)
			screens.add(zem::CNativeScreen{frame, frame});
		zem::CNativeScreens::setHeadless(screens);
	}
	// Gives access to the counters of the headless window. The result is null when the renderer
	// has no native window or has one of another kind, so a test that depends on it should assert
	// it first.
	zem::CHeadlessWindow* headless(CWindowRenderer* window) const
	{
		return dynamic_cast<zem::CHeadlessWindow*>(window->nativeWindow);
	}
	// Opens the popup again now that its owner's window exists.
	void reopenPopup()
	{
		popupRenderer->destroyWindow(true);
		ASSERT_EQ(nullptr, popupRenderer->runEvent(CString("content-ready")));
		ASSERT_NE(nullptr, popupRenderer->nativeWindow);
	}

	zem_test::CSharedObjectScope writable;
	// The fixture holds one reference and gives it up in TearDown(). The two renderer pointers
	// below are found inside this tree and must not be used after the release.
	zem::CObject* tree = nullptr;
	std::string error;
	CWindowRenderer* main = nullptr;
	CWindowRenderer* popupRenderer = nullptr;
};

} // namespace

// Offsets are mostly measured from the opener's lower left corner, (100, 64) in the main window.
// "center" centres the 200 × 120 popup in the 598 × 296 window: (598 − 200) / 2 − 100 = 99 and
// (296 − 120) / 2 − 64 = 24. "left" gives −(100 + 200) = −300 and "right" gives 598 − 100 = 498,
// both with −64 to line up with the window's top. The local and overlay forms use the opener's own
// size: (80 − 200) / 2 = −60 and (24 − 120) / 2 = −48.
TEST_F(CWindowRendererPlacement, AlignmentOffsetsFromTheOpener)
{
	zem::CView* popupRoot = popupRenderer->rootView;
	const struct
	{
		const char* alignment;
		double x;
		double y;
	} cases[] = {
		{"bottom-center", 99, 0}, {"center", 99, 24}, {"bottom-local-center", -60, 0}, {"center-overlay", -60, -48},
		{"left", -300, -64}, {"right", 498, -64}, {"bottom", 0, 0},
	};
	for (const auto& item : cases)
	{
		// The alignment is read again on each createWindow(), so one popup can run through all the
		// cases without reloading the tree.
		ASSERT_EQ(nullptr, popupRoot->setAttr(CString("window-alignment"), CString(item.alignment), true));
		ASSERT_EQ(nullptr, popupRenderer->createWindow()) << item.alignment;
		EXPECT_EQ(item.x, popupRenderer->requestedPosition[0]) << item.alignment;
		EXPECT_EQ(item.y, popupRenderer->requestedPosition[1]) << item.alignment;
	}

	// Beside the pointer.
	zem_test::sharedDataOf(tree)->hidInfo.pointerX = 300;
	zem_test::sharedDataOf(tree)->hidInfo.pointerY = 200;
	ASSERT_EQ(nullptr, popupRoot->setAttr(CString("window-alignment"), CString("cursor"), true));
	ASSERT_EQ(nullptr, popupRenderer->createWindow());
	// The popup opens 5 to the right of the pointer and 3 below it: 300 + 5 and 200 + 3.
	EXPECT_EQ(305, popupRenderer->requestedPosition[0]);
	EXPECT_EQ(203, popupRenderer->requestedPosition[1]);

	// An unknown or empty alignment is an error, not a fallback to a default. The position from
	// the cursor case must survive it, which shows that a failed call leaves requestedPosition
	// alone.
	for (const char* invalid : {"top", ""})
	{
		ASSERT_EQ(nullptr, popupRoot->setAttr(CString("window-alignment"), CString(invalid), true));
		EXPECT_EQ("Invalid window alignment '" + std::string(invalid) + "'", zem_test::takeFirstLine(popupRenderer->createWindow()));
		EXPECT_EQ(305, popupRenderer->requestedPosition[0]);
		EXPECT_EQ(203, popupRenderer->requestedPosition[1]);
	}
}

TEST_F(CWindowRendererPlacement, OpeningCentresTheMainWindowOnTheMainScreen)
{
	// Opened headless (no host window): a window of its own, centred on the screen.
	ASSERT_NE(nullptr, headless(main));
	EXPECT_FALSE(main->isEmbedded);
	EXPECT_TRUE(main->isCreated);
	// The order is x, y, width, height. The default headless screen works out as 1440 × 900: (1440
	// − 598) / 2 = 421 and (900 − 296) / 2 = 302.
	const std::int32_t centred[4] = {421, 302, 598, 296};
	EXPECT_TRUE(std::equal(centred, centred + 4, main->appliedFrame));
	const zem::CNativeWindowFrame frame = main->nativeWindow->frame();
	EXPECT_EQ(421, frame.x);
	EXPECT_EQ(302, frame.y);
}

// Each case gives the window a width and a position, then expects the nearest position that fits a
// 1000 × 800 screen. The right limit is 1000 − width, so 500 wide at 588 goes back to 500. A
// window wider than the screen has no such position, and there the left edge wins.
TEST_F(CWindowRendererPlacement, ConstrainingKeepsEveryWindowInsideItsScreen)
{
	setScreens({{0, 0, 1000, 800}});
	const struct
	{
		double width;
		int x;
		int y;
		int movedX;
		int movedY;
	} cases[] = {
		{500, 300, 100, 300, 100},  // inside: stays
		{900, 50, 100, 50, 100},    // most of the screen's width, inside: stays
		{900, 500, 100, 100, 100},  // most of the screen's width, over its edge: back inside
		{500, 588, 100, 500, 100},  // 88 points over the right edge: back inside
		{500, 750, 100, 500, 100},  // half over the edge: back inside
		{500, 850, 100, 500, 100},  // over by more than two thirds: back inside
		{500, -30, 100, 0, 100},    // over the left edge
		{500, 100, -10, 100, 0},    // above the screen's top
		{500, 100, 600, 100, 504},  // below the screen's bottom (the window is 296 high)
		{1100, 200, 100, 0, 100},   // wider than the screen: its left edge on the screen's
	};
	zem::CView* root = zem_test::findIn(tree, "main");
	for (const auto& item : cases)
	{
		// The width has to go through the layout before the position is set, since the limits
		// depend on the window's size.
		root->viewArea()->setWidth(item.width);
		ASSERT_EQ(nullptr, root->updateLayout());
		ASSERT_EQ(nullptr, main->setAttrDouble(CString("x"), item.x, false));
		ASSERT_EQ(nullptr, main->setAttrDouble(CString("y"), item.y, true));
		// Makes sure the window really stood at the starting point. Without this, a case could
		// pass because the move had never reached the native window.
		ASSERT_EQ(item.x, main->nativeWindow->frame().x);
		ASSERT_EQ(nullptr, main->constrainWindow());
		EXPECT_EQ(item.movedX, main->nativeWindow->frame().x) << item.width << " at " << item.x;
		EXPECT_EQ(item.movedY, main->nativeWindow->frame().y) << item.width << " at " << item.x;
	}
	// An embedded window is never moved.
	main->isEmbedded = true;
	ASSERT_EQ(nullptr, main->setAttrDouble(CString("x"), 850, true));
	// The frame is read after x has been set, so the comparison covers constrainWindow() alone and
	// not what setting x does to an embedded window.
	const zem::CNativeWindowFrame before = main->nativeWindow->frame();
	ASSERT_EQ(nullptr, main->constrainWindow());
	EXPECT_EQ(before.x, main->nativeWindow->frame().x);
}

// Two rules decide whether a popup flips above its opener. It flips when its bottom would pass
// 750, which is 50 short of the screen's 800, or when the opener lies in the lower half of the
// screen. In the last two cases the opener is at 252 + 40 = 292 and 252 + 200 = 452, on either
// side of the middle at 400, and the second one gives 452 − 120 = 332. The flip is dropped if it
// would bring the popup too near the top.
TEST_F(CWindowRendererPlacement, PopupsNearTheScreensBottomOpenAboveTheirOpener)
{
	setScreens({{0, 0, 1000, 800}});
	const struct
	{
		int mainY;
		double openerY;
		int popupY;
		double placedY;
	} cases[] = {
		{252, 40, 700, 172},  // its bottom (820) passes 750: above the opener (40 + 252 − 120)
		{20, 40, 700, 700},   // above it would begin at −60, within 50 of the top: stays
		{252, 40, 300, 300},  // room below, opener in the upper half: stays
		{252, 200, 300, 332}, // room below, opener in the lower half: above it
	};
	for (const auto& item : cases)
	{
		zem_test::placeView(zem_test::findIn(tree, "main.opener"), 100, item.openerY, 80, 24);
		ASSERT_EQ(nullptr, zem_test::findIn(tree, "main")->updateLayout());
		main->nativeWindow->setFrame({201, item.mainY, 598, 296});
		// The popup's alignment is "bottom", which adds an offset of 0, so the base position is
		// the position asked for before the flip is considered.
		popupRenderer->basePosition[1] = item.popupY;
		ASSERT_EQ(nullptr, popupRenderer->createWindow());
		EXPECT_EQ(item.placedY, popupRenderer->requestedPosition[1]) << item.mainY << ", " << item.openerY;
	}
}

// A popup's position is kept as an offset from its owner's window under "winpos-", the owner's id
// and its own id. A window without an owner keeps a screen position under its own id alone.
TEST_F(CWindowRendererPlacement, StoredPositionsFollowTheOwnerAndTheScope)
{
	zem_test::CEmptyAppData appData;
	zem::CAppData& local = *zem::CAppData::getLocalScope();
	popupRenderer->isPositionStored = true;
	main->nativeWindow->setFrame({421, 302, 598, 296});
	const CString key("winpos-plugin-presets");
	// Restoring adds the stored offset to the owner's origin (421, 302): "0x10 20" gives 421 + 16
	// = 437 and 302 + 20 = 322. Hexadecimal, negative numbers and extra spaces are accepted, but
	// there must be exactly two numbers.
	const struct
	{
		const char* stored;
		bool restores;
		double x;
		double y;
	} cases[] = {
		{"0x10 20", true, 437, 322}, {"  5   -7 ", true, 426, 295}, {"12 -40 7", false, 0, 0}, {"12", false, 0, 0}, {"", false, 0, 0},
	};
	for (const auto& item : cases)
	{
		zem::saveAppDataString(local, key, CString(item.stored), nullptr);
		// −1 marks a position that was not touched. Unusable stored text is not an error, so this
		// marker is the only sign that nothing was restored.
		popupRenderer->requestedPosition[0] = popupRenderer->requestedPosition[1] = -1;
		ASSERT_EQ(nullptr, popupRenderer->restoreWindowPosition()) << item.stored;
		EXPECT_EQ(item.restores ? item.x : -1, popupRenderer->requestedPosition[0]) << item.stored;
		EXPECT_EQ(item.restores ? item.y : -1, popupRenderer->requestedPosition[1]) << item.stored;
	}

	// Storing waits for the pointer to have moved over the window; then the offset from the
	// owner goes to the scope the window names.
	popupRenderer->nativeWindow->setFrame({500, 400, 200, 120});
	zem::saveAppDataString(local, key, CString(), nullptr);
	popupRenderer->storeWindowPosition();
	// The pointer has not moved over the window yet, so the call must leave the empty value in
	// place.
	EXPECT_EQ("", zem_test::text(zem::loadAppDataString(local, key, CString())));
	popupRenderer->hasPointerMoved = true;
	popupRenderer->storeWindowPosition();
	// The offset is the popup's origin minus the owner's: 500 − 421 = 79 and 400 − 302 = 98.
	EXPECT_EQ("79 98", zem_test::text(zem::loadAppDataString(local, key, CString())));
	popupRenderer->isPositionStoredGlobally = true;
	popupRenderer->nativeWindow->setFrame({430, 310, 200, 120});
	popupRenderer->storeWindowPosition();
	EXPECT_EQ("9 8", zem_test::text(zem::loadAppDataString(*zem::CAppData::getGlobalScope(), key, CString())));
	// The local value must still be the earlier one, since the switch to the global scope
	// redirects the write and does not copy it to both.
	EXPECT_EQ("79 98", zem_test::text(zem::loadAppDataString(local, key, CString())));

	// Without ids.
	ASSERT_EQ(nullptr, popupRenderer->rootView->setAttr(CString("window-position-id"), CString(), true));
	// A missing id on the window itself is returned as an error. A missing id on its owner,
	// checked next, is only logged with the renderer's path, and the restore then ends as a
	// success without a position.
	EXPECT_EQ("Window position ID is empty.", zem_test::takeFirstLine(popupRenderer->restoreWindowPosition()));
	ASSERT_EQ(nullptr, popupRenderer->rootView->setAttr(CString("window-position-id"), CString("presets"), true));
	ASSERT_EQ(nullptr, main->rootView->setAttr(CString("window-position-id"), CString(), true));
	{
		zem_test::CLogCapture log;
		popupRenderer->requestedPosition[0] = -1;
		ASSERT_EQ(nullptr, popupRenderer->restoreWindowPosition());
		EXPECT_EQ(-1, popupRenderer->requestedPosition[0]);
		ASSERT_FALSE(log.lines.empty());
		EXPECT_EQ("Parent window position ID is empty. // main.opener.popup.window-renderer", log.lines.back());
	}

	// A window without an owner restores only a point on a screen.
	main->isPositionStored = true;
	ASSERT_EQ(nullptr, main->rootView->setAttr(CString("window-position-id"), CString("plugin"), true));
	// The first point lies on no screen and is ignored. The second is on the 1440 wide screen, but
	// a 598 wide window would run over its edge, so x is pulled back.
	const struct
	{
		const char* stored;
		double x;
	} own[] = {{"5000 5000", -1}, {"1400 100", 842}};
	for (const auto& item : own)
	{
		zem::saveAppDataString(local, CString("winpos-plugin"), CString(item.stored), nullptr);
		main->requestedPosition[0] = -1;
		ASSERT_EQ(nullptr, main->restoreWindowPosition());
		// Clamped into the screen, keeping the window's size: 1440 − 598.
		EXPECT_EQ(item.x, main->requestedPosition[0]) << item.stored;
	}
}

// While embedded, the window's position belongs to the host, so the frame starts at (0, 0)
// whatever x and y say. Before the first paint a frame is applied at once; after it, a new size is
// only marked as pending until the "render-timer" event.
TEST_F(CWindowRendererPlacement, EmbeddedFramesStayAtTheOriginAndResizeOnTheRenderTick)
{
	zem::CHeadlessWindow* window = headless(main);
	ASSERT_NE(nullptr, window);
	main->isEmbedded = true;
	ASSERT_EQ(nullptr, main->updateWindowPlacement());
	const std::int32_t origin[4] = {0, 0, 598, 296};
	EXPECT_TRUE(std::equal(origin, origin + 4, main->appliedFrame));
	// Nothing changed: nothing is asked of the native window.
	const int calls = window->setFrameCount;
	ASSERT_EQ(nullptr, main->setAttrDouble(CString("x"), 40, true));
	EXPECT_EQ(calls, window->setFrameCount);

	// After the first paint a new size waits for the render tick.
	main->paintCount = 1;
	zem::CView* root = zem_test::findIn(tree, "main");
	root->viewArea()->setWidth(700);
	ASSERT_EQ(nullptr, root->updateLayout());
	ASSERT_EQ(nullptr, main->updateWindowPlacement());
	EXPECT_TRUE(main->isFramePending);
	// The native window must still have its old width here, while the layout is already 700 wide.
	EXPECT_EQ(598, window->frame().width);
	ASSERT_EQ(nullptr, main->runEvent(CString("render-timer")));
	EXPECT_FALSE(main->isFramePending);
	EXPECT_EQ((std::vector<int>{0, 0, 700, 296}),
		(std::vector<int>{window->frame().x, window->frame().y, window->frame().width, window->frame().height}));
}

// Sectors depend on the window's size and not on its position, so a pure move must keep the same
// sector objects, while a wider window needs more columns.
TEST_F(CWindowRendererPlacement, AMoveKeepsTheSectorsAResizeRebuildsThem)
{
	// The map is held by reference across the resize, so the test counts on the map object staying
	// in place while its contents are rebuilt.
	zem::CSectorMap& map = *main->rootView->getSectorMap();
	ASSERT_GT(map.sectors.count(), 0);
	const int columns = map.columns;
	// Comparing this pointer after the move detects a rebuild that would produce equal-looking
	// sectors. It must not be dereferenced once the resize has rebuilt them.
	zem::CSector* first = map.sectors[0];
	ASSERT_EQ(nullptr, main->setAttrDouble(CString("x"), 40, true));
	ASSERT_EQ(40, main->nativeWindow->frame().x);
	EXPECT_EQ(first, map.sectors[0]);
	EXPECT_EQ(columns, map.columns);

	zem::CView* root = zem_test::findIn(tree, "main");
	root->viewArea()->setWidth(1200);
	ASSERT_EQ(nullptr, root->updateLayout());
	ASSERT_EQ(nullptr, main->updateWindowPlacement());
	EXPECT_GT(map.columns, columns);
	EXPECT_EQ(1200, map.windowRect.width);
}

TEST_F(CWindowRendererPlacement, ScalesFollowVisualScaleStoredScaleBackingAndRetina)
{
	zem_test::CEmptyAppData appData;
	// windowScale() is the backing scale, with 0 counting as 1, and pixelScale() is that times the
	// visual scale: 2 × 1.25 = 2.5. A VisualScale above 0 wins over the stored "ui-scale", so 1.5
	// beats "1.25". Stored text that is not a number, or is negative, counts as 1.
	const struct
	{
		double visualScale;
		const char* stored;
		double backing;
		double e;
		double f;
	} cases[] = {
		{0, "1.25", 2, 2, 2.5}, {0, "abc", 2, 2, 2}, {0, "-3", 1, 1, 1}, {1.5, "1.25", 0, 1, 1.5}, {0, "1.0", 1, 1, 1},
	};
	for (const auto& item : cases)
	{
		ASSERT_EQ(nullptr, tree->setAttrDouble(CString("VisualScale"), item.visualScale, true));
		zem::saveAppDataString(*zem::CAppData::getLocalScope(), CString("ui-scale"), CString(item.stored), nullptr);
		main->backingScale = item.backing;
		ASSERT_EQ(nullptr, main->updateWindowScale(false));
		EXPECT_EQ(item.e, main->windowScale()) << item.stored;
		EXPECT_EQ(item.f, main->pixelScale()) << item.stored;
		// The view area keeps its own pixel scale, which must agree with the renderer's after
		// every update.
		EXPECT_EQ(item.f, main->rootView->viewArea()->pixelScale()) << item.stored;
	}

	// Retina mode of the main window doubles every window, and one opened later too.
	ASSERT_EQ(nullptr, main->setAttrInt(CString("is-retina-mode"), 1, true));
	EXPECT_EQ(2, main->windowScale());
	EXPECT_EQ(2, popupRenderer->windowScale());
	// The attribute was set on the main window only, so finding it on the popup shows that it is
	// passed on.
	EXPECT_EQ(1, popupRenderer->getAttrInt("is-retina-mode"));
	// Sets the popup's backing scale back to 1, so the update has to work out 2 again from the
	// retina mode and cannot pass by keeping the earlier value.
	popupRenderer->rootView->viewArea()->viewScale()->backingScale = 1;
	ASSERT_EQ(nullptr, popupRenderer->updateWindowScale(true));
	EXPECT_EQ(2, popupRenderer->windowScale());

	// Unchanged scales: no restore, no placement.
	main->isPositionStored = true;
	// A usable position is stored on purpose: if the unchanged scale still triggered a restore,
	// requestedPosition would no longer be −1.
	zem::saveAppDataString(*zem::CAppData::getLocalScope(), CString("winpos-plugin"), CString("10 10"), nullptr);
	const int calls = headless(main)->setFrameCount;
	main->requestedPosition[0] = -1;
	ASSERT_EQ(nullptr, main->updateWindowScale(false));
	EXPECT_EQ(-1, main->requestedPosition[0]);
	EXPECT_EQ(calls, headless(main)->setFrameCount);
}

TEST_F(CWindowRendererPlacement, AVisualScaleSizesTheWindowAndItsViews)
{
	zem_test::CEmptyAppData appData;
	ASSERT_EQ(nullptr, tree->setAttrDouble(CString("VisualScale"), 1.5, true));
	ASSERT_EQ(nullptr, main->updateWindowScale(false));
	zem::CView* root = main->rootView;
	EXPECT_EQ(1.5, root->viewArea()->viewScale()->visualScale);
	ASSERT_EQ(nullptr, root->updateLayout());
	// Layout sizes are multiplied by the visual scale: 598 × 1.5 = 897 and 296 × 1.5 = 444. The
	// view, the renderer and the native window must all agree on the result.
	EXPECT_EQ(897, root->viewArea()->totalRect().width);
	EXPECT_EQ(444, root->viewArea()->totalRect().height);
	EXPECT_EQ(897, main->getWindowRect().width);
	EXPECT_EQ(897, main->nativeWindow->frame().width);
	// The popup is a window of its own: its scale changes with its own update.
	EXPECT_EQ(1.0, popupRenderer->rootView->viewArea()->viewScale()->visualScale);
}

// Covers the two events that reach the placement code by name with parameters. They have to check
// their input themselves, since a mode can arrive as any text.
TEST_F(CWindowRendererPlacement, WindowScaleAndBoundsEvents)
{
	zem_test::CEmptyAppData appData;
	for (const char* mode : {"0", "3", "a"})
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("mode")->value.setFromCString(mode);
		EXPECT_EQ("Invalid mode.", zem_test::takeFirstLine(main->runEvent(CString("update-window-scale"), params))) << mode;
	}
	// Mode 1 stores the position, once the pointer moved over the window.
	main->isPositionStored = true;
	zem::CAttrMap store;
	store.findOrInsertCStr("mode")->value.setInt(1);
	ASSERT_EQ(nullptr, main->runEvent(CString("update-window-scale"), store));
	EXPECT_EQ("", zem_test::text(zem::loadAppDataString(*zem::CAppData::getLocalScope(), CString("winpos-plugin"), CString())));
	main->hasPointerMoved = true;
	ASSERT_EQ(nullptr, main->runEvent(CString("update-window-scale"), store));
	// The main window has no owner, so its own screen position is stored and not an offset.
	EXPECT_EQ("421 302", zem_test::text(zem::loadAppDataString(*zem::CAppData::getLocalScope(), CString("winpos-plugin"), CString())));

	// Bounds: re-placed, and kept on screen only for "is-winsize".
	setScreens({{0, 0, 1000, 800}});
	// At 900 a 598 wide window runs far over the right edge of the 1000 wide screen, so any
	// constraining would show up at once.
	ASSERT_EQ(nullptr, main->setAttrDouble(CString("x"), 900, true));
	// "abc" must count as not set, just like "0": the event succeeds and the window stays over the
	// edge.
	for (const char* winsize : {"0", "abc"})
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("is-winsize")->value.setFromCString(winsize);
		ASSERT_EQ(nullptr, main->runEvent(CString("update-window-bounds"), params));
		EXPECT_EQ(900, main->nativeWindow->frame().x) << winsize;
	}
	zem::CAttrMap params;
	params.findOrInsertCStr("is-winsize")->value.setInt(1);
	ASSERT_EQ(nullptr, main->runEvent(CString("update-window-bounds"), params));
	// Now the window is pulled back to the last position that fits, 1000 − 598 = 402.
	EXPECT_EQ(402, main->nativeWindow->frame().x);
}

namespace {

// Two monitors side by side on a private X server: 1024 × 768 and 800 × 600 to its right.
class CWindowRendererOnTwoMonitors : public ::testing::Test
{
protected:
	// Builds the monitors on a private server and then the window that plays the host. It skips
	// the test when the server, XRandR or an output is missing, and TearDown() copes with a setup
	// that stopped halfway by checking its pointers.
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		host = XOpenDisplay(server.display().c_str());
		ASSERT_NE(nullptr, host);
		int eventBase = 0, errorBase = 0;
		if (!XRRQueryExtension(host, &eventBase, &errorBase))
			GTEST_SKIP() << "no XRandR";
		// The first monitor takes the screen's output, which hides the server's own monitor.
		int count = 0;
		XRRMonitorInfo* existing = XRRGetMonitors(host, DefaultRootWindow(host), True, &count);
		// The id is copied out before the list is freed, because the outputs array is part of the
		// memory XRRFreeMonitors() releases.
		RROutput output = count > 0 && existing[0].noutput > 0 ? existing[0].outputs[0] : 0;
		if (existing != nullptr)
			XRRFreeMonitors(existing);
		if (output == 0)
			GTEST_SKIP() << "no output to build monitors on";
		const std::pair<int, int> origins[] = {{0, 0}, {1024, 0}};
		const std::pair<int, int> sizes[] = {{1024, 768}, {800, 600}};
		for (int i = 0; i < 2; ++i)
		{
			XRRMonitorInfo monitor{};
			// An output can belong to one monitor only, so the second monitor is defined by its
			// geometry alone, without outputs.
			monitor.noutput = i == 0 ? 1 : 0;
			monitor.outputs = i == 0 ? &output : nullptr;
			monitor.name = XInternAtom(host, i == 0 ? "ZEM-A" : "ZEM-B", False);
			monitor.primary = i == 0;
			monitor.x = origins[i].first;
			monitor.y = origins[i].second;
			monitor.width = sizes[i].first;
			monitor.height = sizes[i].second;
			monitor.mwidth = sizes[i].first / 4;
			monitor.mheight = sizes[i].second / 4;
			XRRSetMonitor(host, DefaultRootWindow(host), &monitor);
		}
		// Xlib buffers requests. The sync makes sure the server has the monitors before other
		// connections ask for them, and the later one does the same for the host's window.
		XSync(host, False);
		parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 100, 100, 800, 600, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);
		display = std::make_unique<zem_test::CDisplayVariable>(server.display());
	}
	void TearDown() override
	{
		if (tree != nullptr)
			tree->release();
		if (host != nullptr)
			XCloseDisplay(host);
	}

	// Declared first so that it is destroyed last, after the display variable that refers to it.
	// The screen's width is the sum of the two monitors, 1024 + 800, and its height is the taller
	// one's.
	zem_test::CPrivateXServer server{"1824x768x24"};
	zem_test::CSharedObjectScope writable;
	Display* host = nullptr;
	Window parent = 0;
	std::unique_ptr<zem_test::CDisplayVariable> display;
	zem::CObject* tree = nullptr;
};

} // namespace

// The helper starts at (1000, 650) and is 200 wide. Only its first 24 points are on the 1024 wide
// monitor; the rest lies below the right one, which is just 600 high. It should move left to 1024
// − 200 = 824, while y stays because 650 + 100 = 750 still fits into 768.
TEST_F(CWindowRendererOnTwoMonitors, AHelperWindowNearTheFirstScreensEdgeIsConstrainedOntoIt)
{
	std::string error;
	const std::string helper = "<ui:view name='helper' is-root-view='true' is-helper-window='true' opener='main.opener' "
							   "width='200' height='100' window-alignment='bottom' window-x='1000' window-y='650'>"
		+ rendererElement() + "</ui:view>";
	tree = zem_test::loadViewTree("test/ui/two-monitors.xml",
		"<ui:view name='main' width='598' height='296' window-alignment='center'><ui:view name='opener'>" + helper
			+ "</ui:view>" + rendererElement("is-main-window='true'") + "</ui:view>",
		error);
	ASSERT_EQ("", error);
	auto* main = zem_test::findIn<CWindowRenderer>(tree, "main.window-renderer");
	auto* window = zem_test::findIn<CWindowRenderer>(tree, "main.opener.helper.window-renderer");
	ASSERT_NE(nullptr, main);
	ASSERT_NE(nullptr, window);

	// The screens as the editor sees them.
	zem::CArray<zem::CNativeScreen> screens;
	zem::CNativeScreens::listOf(host, screens);
	ASSERT_EQ(2, screens.count());
	EXPECT_EQ(1024, screens[0].visible.width);
	EXPECT_EQ(1024, screens[1].frame.x);
	EXPECT_EQ(600, screens[1].frame.height);

	// The editor embedded into the host's window, then the helper window on the screen.
	main->destroyWindow(true);
	// An X window is a number, not an address. It only travels through the pointer attribute and
	// must not be dereferenced.
	ASSERT_EQ(nullptr, tree->setAttrPtr(CString("ParentWindow"), reinterpret_cast<void*>(parent), true));
	ASSERT_EQ(nullptr, main->runEvent(CString("content-ready")));
	ASSERT_TRUE(main->isEmbedded);
	window->destroyWindow(true);
	ASSERT_EQ(nullptr, window->runEvent(CString("content-ready")));
	ASSERT_NE(nullptr, window->nativeWindow);
	ASSERT_FALSE(window->nativeWindow->isHeadless());

	// Mostly on the first screen, its right part on none: moved back onto the first screen.
	ASSERT_EQ(nullptr, window->constrainWindow());
	const std::int32_t expected[4] = {824, 650, 200, 100};
	EXPECT_TRUE(std::equal(expected, expected + 4, window->appliedFrame))
		<< window->appliedFrame[0] << "," << window->appliedFrame[1];

	// Where the server has it.
	XSync(host, False);
	const Window id = window->nativeWindow->windowId();
	Window root = 0, child = 0;
	int x = 0, y = 0;
	unsigned int width = 0, height = 0, border = 0, depth = 0;
	ASSERT_NE(0, XGetGeometry(host, id, &root, &x, &y, &width, &height, &border, &depth));
	// XGetGeometry() reports a position relative to the window's parent, so x and y are
	// overwritten here with the position of its corner on the root window.
	ASSERT_TRUE(XTranslateCoordinates(host, id, root, 0, 0, &x, &y, &child));
	EXPECT_EQ((std::vector<int>{824, 650, 200, 100}), (std::vector<int>{x, y, int(width), int(height)}));

	// The embedded editor: once re-placed its frame is the origin of the host's window, and
	// it is measured where the host's window is.
	zem::CAttrMap bounds;
	ASSERT_EQ(nullptr, main->runEvent(CString("update-window-bounds"), bounds));
	const std::int32_t origin[4] = {0, 0, 598, 296};
	EXPECT_TRUE(std::equal(origin, origin + 4, main->appliedFrame));
	double actualX = 0, actualY = 0;
	main->getActualPosition(actualX, actualY);
	// The applied frame says (0, 0), but the actual position is that of the host's window, which
	// was created at (100, 100) on the root window.
	EXPECT_EQ(100, actualX);
	EXPECT_EQ(100, actualY);
}

} // namespace
} // namespace ZEM_UNITY_ID
