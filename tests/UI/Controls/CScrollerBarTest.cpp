/*
 * These tests drive a scroller bar inside a laid-out window and check the offset and ratio it
 * arrives at. A small markup text builds a scrollable view with a track and bar, and the window
 * fixture finds the bar and replaces its clock with a settable one. Tests then call the bar's
 * setters, send it named events, or call its timer handler by hand after moving the clock. Offset
 * and ratio are fractions of the whole range, so on this 400 pixel bar 0.1 stands for 40 pixels.
 * Calls that can fail are turned into text, and an empty text means success.
 */
#include "UI/Controls/CScrollerBar.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Other/CImageSet.h"
#include "UI/CHIDInfo.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor's scroll-bar art as "shared::is.scroller".
std::string addScrollerArt(zem_test::CTextTestTree& tree)
{
	// An empty result means success, as with the other helpers. The window fixture passes this
	// function to its window, so the image set is there for the markup that names it.
	zem::CResourceReader::registerResources(zem::CStaticInit::applicationSetup().resources);
	CObject* folder = tree.root->findObject(CString("is"));
	CObject* object = nullptr;
	CErrorChain::logAndRelease(folder->addChild(CString("imageset"), CString("scroller"), object));
	// The cast of a null pointer is null too, so a child that could not be added and a child of
	// another type both end in the message below.
	auto* set = dynamic_cast<CImageSetObject*>(object);
	if (set == nullptr)
		return "no image set";
	set->imageSet = zemNew<CImageSet>();
	return zem_test::takeText(set->imageSet->load(CString("../../../Gfx/Imagesets/scroller.is")));
}

// A track of the view "list" with its bar, as the editor lays scrollers out.
std::string scrollerXml(bool vertical, const std::string& barAttributes)
{
	// The track has zero size across its axis until the state "shown" gives it 22 pixels. The
	// extra attributes go into the bar's own start tag behind the fixed ones, so they must not
	// repeat a name already used there.
	const char* axis = vertical ? "v" : "h";
	const std::string size = vertical ? "width='0' height='100%'" : "width='100%' height='0'";
	const std::string shown = vertical ? "width='22'" : "height='22'";
	return std::string("<ui:picture name='scroller-") + axis + "' placement='scroller-" + axis + "' " + size +
		" scrolled-view='^' image-set='shared::is.scroller' image-set-range='" + (vertical ? "VBase" : "HBase") + "'>" +
		"<ui:view-state state-name='shown' state-attrs='" + (vertical ? "width" : "height") + "' " + shown +
		" duration='0.0' morph-duration='0.06'/>" + "<ui:scroller-bar name='bar' placement='full' width='100%' height='100%'" +
		" image-set='shared::is.scroller' image-set-range='" + (vertical ? "VBar" : "HBar") + "' color='ScrollerBar'" +
		" is-vertical='" + (vertical ? "true" : "false") + "' scroll-step-size='0.1' scroll-frame-size='0.9'" +
		" scroll-hold-time='0.2' scroll-fast-fps='8' scroll-screens-per-second='4' scroll-timer='.scroll-timer' " +
		barAttributes + "><ui:update-timer name='scroll-timer' interval='0.016'/></ui:scroller-bar></ui:picture>";
}

// Time in seconds, shared by all windows in this program. A test moves it forward by hand, which
// makes hold times and page rates independent of how fast the machine runs.
double fakeNow = 0.0;
double fakeClock()
{
	return fakeNow;
}

// A scrollable view 120 × 400 with a vertical (or horizontal) bar.
struct CScrollerWindow
{
	explicit CScrollerWindow(bool vertical = true, const std::string& barAttributes = "")
		: window("<ui:view name='list' placement='overlay' outer-border='L10 T10' width='" +
					 std::string(vertical ? "120" : "400") + "' height='" + (vertical ? "400" : "120") +
					 "' is-scrollable='true'>" + scrollerXml(vertical, barAttributes) + "</ui:view>",
			  600, 500, 1.0, &addScrollerArt)
	{
		// After a failed build both pointers stay null, so a test has to check window.error before
		// it uses them.
		if (!window.error.empty())
			return;
		bar = window.view<CScrollerBar>(vertical ? "list.scroller-v.bar" : "list.scroller-h.bar");
		list = window.view("list");
		if (bar != nullptr)
			bar->clock = &fakeClock;
		// Each new window starts again at 100, whatever time an earlier test or loop pass left
		// behind.
		fakeNow = 100.0;
	}
	// Needs a bar that was found; the pointer is not checked here.
	std::string event(const char* name, CAttrMap& params) { return zem_test::takeText(bar->runEvent(CString(name), params)); }
	std::string pointer(const char* name, double x, double y, double delta = 0.0, int button = 0)
	{
		// The position is in the bar's own pixels. Delta and button are added only when they are
		// not zero, so the handler otherwise sees no such attribute at all.
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		if (delta != 0.0)
			params.findOrInsertCStr("delta")->value.setDouble(delta);
		if (button != 0)
			params.findOrInsertCStr("button")->value.setInt(button);
		return event(name, params);
	}
	// The view shows the range from the offset on, and the track has its width.
	std::string show(double offset, double ratio)
	{
		// The ratio goes first because the largest offset is 1 minus the ratio. With the order
		// swapped, the offset would be held to the limit of the old ratio. If the ratio fails, the
		// offset is skipped and the first error is returned.
		std::string error = zem_test::takeText(bar->setRatio(ratio, 0, true));
		if (error.empty())
			error = zem_test::takeText(bar->setOffset(offset, true, true));
		window.settle();
		return error;
	}
	// Offset and ratio of the model, "O R".
	std::string model() const
	{
		char text[64];
		// Four significant digits hide rounding noise, so an offset of 0.7 with a ratio of 0.3 can
		// be compared as the plain text "0.7 0.3".
		std::snprintf(text, sizeof text, "%.4g %.4g", bar->getOffset(), bar->getRatio());
		return text;
	}

	// Bar and list point into this window's tree and are not owned here, so they must not be used
	// after the window is gone.
	zem_test::CFrameTestWindow window;
	CScrollerBar* bar = nullptr;
	CView* list = nullptr;
};

TEST(CScrollerBar, TheOffsetStaysWithinTheRange)
{
	CScrollerWindow w;
	ASSERT_EQ(w.window.error, "");
	ASSERT_NE(w.bar, nullptr);
	EXPECT_DOUBLE_EQ(w.bar->length(), 400.0);
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.3, 0, true)), "");
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(1.2, true, true)), "");
	// The range must end at 1 at the latest: 1 - 0.3 leaves 0.7 as the highest offset, although
	// 1.2 was asked for.
	EXPECT_NEAR(w.bar->getOffset(), 0.7, 1e-12);
	// The view follows, with its handler.
	EXPECT_NEAR(w.list->viewArea()->value(CViewArea::OffsetY), 0.7, 1e-12);
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(-0.1, true, true)), "");
	EXPECT_EQ(w.bar->getOffset(), 0.0);
}

TEST(CScrollerBar, AShortRangeGetsAThumbOfFortyPixelsAroundIt)
{
	CScrollerWindow w(true, "is-show-real-range='true'");
	ASSERT_EQ(w.window.error, "");
	// A ratio of 0.05 is 20 of 400 pixels, below the 40 pixel minimum, so the thumb length becomes
	// 40 / 400 = 0.1.
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.05, 0, false)), "");
	EXPECT_NEAR(w.bar->getThumbLength(), 0.1, 1e-12);
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(0.5, false, false)), "");
	// Changing the ratio and putting it back must not make the offset drift, even though the drawn
	// thumb is longer than the range.
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.06, 0, false)), "");
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.05, 0, false)), "");
	EXPECT_NEAR(w.bar->getOffset(), 0.5, 1e-12);
	// The thumb shares its centre with the range: 0.5 + 0.025 = 0.525, less half the thumb length
	// of 0.05, gives 0.475.
	EXPECT_NEAR(w.bar->getThumbPosition(), 0.475, 1e-12);
	// The real range over the enlarged thumb: 0.5 to 0.55 of 400 pixels.
	const CIntRect& real = w.bar->getDrawRegion(w.bar->realRangeRegion)->setRect;
	const CIntRect& whole = w.bar->getDrawRegion(1)->setRect;
	EXPECT_EQ(real.y - whole.y, 200);
	EXPECT_EQ(real.height, 20);
}

TEST(CScrollerBar, TheEndAndStartHandlesKeepTheirFarSide)
{
	CScrollerWindow w;
	ASSERT_EQ(w.window.error, "");
	// The end moves, and cannot pass 1.
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.3, 0, true)), "");
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(0.7, true, true)), "");
	// With -1 the start stays put. The end would land at 0.7 + 0.5 = 1.2 and is cut to 1, which
	// leaves a ratio of 0.3 instead of 0.5.
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.5, -1, true)), "");
	EXPECT_EQ(w.model(), "0.7 0.3");
	// The start moves, cannot pass 0, and the end stays at 0.4.
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(0.1, true, true)), "");
	// With 1 the end stays put at 0.1 + 0.3 = 0.4. The start would land at 0.4 - 0.5 = -0.1 and is
	// cut to 0, so the ratio becomes 0.4.
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.5, 1, true)), "");
	EXPECT_EQ(w.model(), "0 0.4");
	EXPECT_NEAR(w.list->viewArea()->value(CViewArea::RatioY), 0.4, 1e-12);
}

TEST(CScrollerBar, TheTrackCollapsesWhileEverythingIsVisible)
{
	CScrollerWindow w;
	ASSERT_EQ(w.window.error, "");
	CView* track = w.window.view("list.scroller-v");
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.5, 0, false)), "");
	// The state switches inside setRatio itself; the width is only checked after the window has
	// settled.
	EXPECT_TRUE(track->isStateActive(CString("shown")));
	w.window.settle();
	// Within the first second the track takes its width at once.
	EXPECT_DOUBLE_EQ(track->viewArea()->totalRect().width, 22.0);
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(1.0, 0, false)), "");
	EXPECT_FALSE(track->isStateActive(CString("shown")));
	w.window.settle();
	EXPECT_DOUBLE_EQ(track->viewArea()->totalRect().width, 0.0);
}

TEST(CScrollerBar, ArrowsStepAtOnceThenRepeatEveryTickAfterTheHoldTime)
{
	// The clock moves 0.02 per tick in both passes, yet the longer interval must give two steps
	// per tick. The step count therefore follows the timer's interval attribute and not the time
	// that has passed.
	for (const auto& [interval, steps] : {std::pair<const char*, int>{"0.016", 1}, {"0.04", 2}})
	{
		CScrollerWindow w;
		ASSERT_EQ(w.window.error, "");
		ASSERT_EQ(zem_test::takeText(w.bar->scrollTimer.get()->setAttr(CString("interval"), CString(interval), true)), "");
		ASSERT_EQ(w.show(0.0, 0.1), "");
		CAttrMap next;
		next.findOrInsertCStr("delta")->value.setInt(1);
		ASSERT_EQ(w.event("scroll-start", next), "");
		// One step is the step size times the ratio: 0.1 * 0.1 = 0.01. It is taken by the event
		// itself, before any timer tick.
		EXPECT_NEAR(w.bar->getOffset(), 0.01, 1e-12);
		// Nothing before the hold time.
		fakeNow += 0.19;
		ASSERT_EQ(zem_test::takeText(w.bar->onScrollTimer()), "");
		EXPECT_NEAR(w.bar->getOffset(), 0.01, 1e-12);
		for (int tick = 1; tick <= 3; ++tick)
		{
			// The first of these ticks is at 0.21 seconds, just past the hold time of 0.2.
			fakeNow += 0.02;
			ASSERT_EQ(zem_test::takeText(w.bar->onScrollTimer()), "");
			EXPECT_NEAR(w.bar->getOffset(), 0.01 + tick * steps * 0.01, 1e-12) << interval;
		}
		ASSERT_EQ(zem_test::takeText(w.bar->runEvent(CString("scroll-stop"))), "");
		fakeNow += 1.0;
		// A whole second later a tick must change nothing, because the stop event ended the
		// repeat.
		ASSERT_EQ(zem_test::takeText(w.bar->onScrollTimer()), "");
		EXPECT_NEAR(w.bar->getOffset(), 0.01 + 3 * steps * 0.01, 1e-12);
		// "previous" steps back.
		CAttrMap previous;
		previous.findOrInsertCStr("delta")->value.setInt(-1);
		ASSERT_EQ(w.event("scroll-start", previous), "");
		EXPECT_NEAR(w.bar->getOffset(), 3 * steps * 0.01, 1e-12);
	}
}

TEST(CScrollerBar, ATrackPressPagesTowardThePointerUntilTheRangeHoldsIt)
{
	CScrollerWindow w;
	ASSERT_EQ(w.window.error, "");
	ASSERT_EQ(w.show(0.0, 0.1), "");
	// The thumb covers 0 to 40; a press at 300 (0.75) jumps 0.9 R.
	ASSERT_EQ(w.pointer("mouse-press", 5, 300), "");
	EXPECT_TRUE(w.bar->isScrolling());
	EXPECT_NEAR(w.bar->getOffset(), 0.09, 1e-12);
	fakeNow += 0.21;
	std::vector<double> times;
	for (int tick = 0; tick < 100; ++tick, fakeNow += 0.025)
	{
		// Only ticks that moved the offset are recorded, so the list holds the moments at which a
		// page was made.
		const double before = w.bar->getOffset();
		ASSERT_EQ(zem_test::takeText(w.bar->onScrollTimer()), "");
		if (w.bar->getOffset() != before)
			times.push_back(fakeNow);
	}
	// Seven more pages, 8 a second, and it stops with 0.75 in view.
	ASSERT_EQ(times.size(), 7u);
	// A page is due every 1 / 8 = 0.125 seconds but can only happen on a tick, so the tolerance is
	// slightly more than one tick of 0.025.
	for (std::size_t i = 1; i < times.size(); ++i)
		EXPECT_NEAR(times[i] - times[i - 1], 0.125, 0.026);
	// Eight pages of 0.09 give 0.72, and the range 0.72 to 0.82 holds 0.75. One page fewer would
	// end at 0.73 and miss it.
	EXPECT_LE(w.bar->getOffset(), 0.75);
	EXPECT_GE(w.bar->getOffset() + w.bar->getRatio(), 0.75);
	// Paging has stopped, but the button is still down, so the bar stays in its scrolling state
	// and can react to a pointer move.
	EXPECT_TRUE(w.bar->isScrolling());
	// The pointer on the other side of the thumb reverses the direction.
	const double reached = w.bar->getOffset();
	ASSERT_EQ(w.pointer("mouse-move", 5, 20), "");
	ASSERT_EQ(zem_test::takeText(w.bar->onScrollTimer()), "");
	// Pixel 20 is 0.05, which lies before the range. The last page was long ago on the fake clock,
	// so the next tick pages back at once.
	EXPECT_NEAR(w.bar->getOffset(), reached - 0.09, 1e-12);
	ASSERT_EQ(w.pointer("mouse-release", 5, 20), "");
	EXPECT_FALSE(w.bar->isScrolling());
}

TEST(CScrollerBar, AStepSizeOfZeroNeitherStepsNorPages)
{
	CScrollerWindow w(true, "");
	ASSERT_EQ(w.window.error, "");
	ASSERT_EQ(w.show(0.0, 0.1), "");
	// The frame size stays at 0.9, so this shows that a zero step size switches off paging by
	// track press as well as single steps.
	ASSERT_EQ(zem_test::takeText(w.bar->setAttr(CString("scroll-step-size"), CString("0"), true)), "");
	CAttrMap next;
	next.findOrInsertCStr("delta")->value.setInt(1);
	ASSERT_EQ(w.event("scroll-start", next), "");
	ASSERT_EQ(w.pointer("mouse-press", 5, 300), "");
	fakeNow += 1.0;
	ASSERT_EQ(zem_test::takeText(w.bar->onScrollTimer()), "");
	EXPECT_EQ(w.bar->getOffset(), 0.0);
	EXPECT_FALSE(w.bar->isScrolling());
}

TEST(CScrollerBar, TheWheelMovesHalfTheVisiblePartAlongTheBarsAxis)
{
	for (const bool vertical : {true, false})
	{
		CScrollerWindow w(vertical);
		ASSERT_EQ(w.window.error, "");
		// Clip a quarter of the total along the bar's axis only.
		CViewArea* area = w.list->viewArea();
		ASSERT_EQ(zem_test::takeText(w.list->setAttrDouble(CString(vertical ? "ratio-y" : "ratio-x"), 0.25, true)), "");
		// The other axis is fully visible. A bar that read the wrong axis would move by 0.5
		// instead of 0.125 and fail the check below.
		ASSERT_EQ(zem_test::takeText(w.list->setAttrDouble(CString(vertical ? "ratio-x" : "ratio-y"), 1.0, true)), "");
		w.window.settle();
		// Here the values travel from the view to the bar, the opposite way to show().
		ASSERT_EQ(zem_test::takeText(w.list->notifyUpdateScroller()), "");
		ASSERT_EQ(w.model(), "0 0.25") << vertical;
		ASSERT_EQ(zem_test::takeText(w.bar->setOffset(0.5, true, true)), "");
		const double clip = vertical ? area->clipRect().height : area->clipRect().width;
		const double total = vertical ? area->totalRect().height : area->totalRect().width;
		ASSERT_NEAR(clip / total, 0.25, 1e-9) << vertical;
		ASSERT_EQ(w.pointer("mouse-wheel", 5, 5, 1.0), "");
		// Half of the visible 0.25 is 0.125, and a positive delta scrolls back: 0.5 - 0.125 =
		// 0.375.
		EXPECT_NEAR(w.bar->getOffset(), 0.375, 1e-9) << vertical;
	}
}

TEST(CScrollerBar, ADraggedThumbStopsAtTheEndAndComesBackWithThePointer)
{
	CScrollerWindow w;
	ASSERT_EQ(w.window.error, "");
	ASSERT_EQ(w.show(0.25, 0.5), "");
	CHIDInfo* hid = w.bar->getHIDInfo();
	// The view has a 10 pixel border at the top, so a window position of 110 is 100 within the
	// bar. The pointer info and the event have to describe the same place, so both are updated
	// together.
	const auto moveTo = [&](double y) {
		hid->pointerY = hid->eventY = y;
		return w.pointer("mouse-move", 5, y - 10.0);
	};
	hid->pointerX = hid->eventX = 15.0;
	hid->pointerY = hid->eventY = 110.0;
	ASSERT_EQ(w.pointer("mouse-press", 5, 100), "");
	ASSERT_EQ(w.bar->getPressedPart(), 0);
	// The thumb covers 100 to 300; 100 pixels more reach the end.
	ASSERT_EQ(moveTo(150.0), "");
	// The pointer went from 110 to 150, and 40 / 400 adds 0.1 to the starting 0.25.
	EXPECT_NEAR(w.bar->getOffset(), 0.35, 1e-12);
	for (double y = 160.0; y <= 400.0; y += 10.0)
		ASSERT_EQ(moveTo(y), "");
	// The limit is 1 - 0.5 = 0.5, reached at pointer position 210; the rest of the way down to 400
	// adds nothing.
	EXPECT_NEAR(w.bar->getOffset(), 0.5, 1e-12);
	// Back toward where the limit was reached (210) nothing moves; past it the thumb follows.
	for (double y = 390.0; y >= 220.0; y -= 10.0)
		ASSERT_EQ(moveTo(y), "");
	EXPECT_NEAR(w.bar->getOffset(), 0.5, 1e-12);
	for (double y = 210.0; y >= 150.0; y -= 10.0)
		ASSERT_EQ(moveTo(y), "");
	// The bounds leave room around 0.35, the value that 60 pixels back from the limit would give.
	EXPECT_LT(w.bar->getOffset(), 0.4);
	EXPECT_GT(w.bar->getOffset(), 0.3);
	const double held = w.bar->getOffset();
	// A scroller update from the view is ignored during the drag.
	ASSERT_EQ(zem_test::takeText(w.list->setAttrDouble(CString("offset-y"), 0.0, true)), "");
	ASSERT_EQ(zem_test::takeText(w.list->notifyUpdateScroller()), "");
	// The view was told to go to offset 0, so taking over its value here would pull the thumb away
	// from under the pointer.
	EXPECT_EQ(w.bar->getOffset(), held);
	ASSERT_EQ(w.pointer("mouse-release", 5, 260), "");
	EXPECT_EQ(w.bar->getPressedPart(), -1);
}

TEST(CScrollerBar, ADoubleClickSwitchesBetweenTwoSnapshots)
{
	CScrollerWindow w(true, "is-snapshots-enabled='true'");
	ASSERT_EQ(w.window.error, "");
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.2, 0, true)), "");
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(0.6, true, true)), "");
	CAttrMap click;
	click.findOrInsertCStr("is-double-click")->value.setInt(1);
	ASSERT_EQ(w.event("mouse-press", click), "");
	// The first double click keeps the current range and shows everything, offset 0 with ratio 1.
	// The second brings the kept range back.
	EXPECT_EQ(w.model(), "0 1");
	ASSERT_EQ(w.event("mouse-press", click), "");
	EXPECT_EQ(w.model(), "0.6 0.2");
}

TEST(CScrollerBar, ARightDragResizesAResizeableBar)
{
	for (const bool vertical : {true, false})
	{
		CScrollerWindow w(vertical, "is-resizeable='true'");
		ASSERT_EQ(w.window.error, "");
		ASSERT_EQ(w.show(0.25, 0.5), "");
		CHIDInfo* hid = w.bar->getHIDInfo();
		// Position 200 in the bar plus the 10 pixel border gives 210 in the window.
		hid->pointerX = hid->eventX = hid->pointerY = hid->eventY = 210.0;
		const double across = 5.0;
		ASSERT_EQ(w.pointer("mouse-press-r", vertical ? across : 200.0, vertical ? 200.0 : across), "");
		ASSERT_EQ(w.bar->getPressedPart(), 0);
		// 40 pixels further along the axis.
		(vertical ? hid->pointerY : hid->pointerX) = 250.0;
		(vertical ? hid->eventY : hid->eventX) = 250.0;
		// The move names the right button explicitly, since the helper leaves the button out when
		// it is zero.
		ASSERT_EQ(w.pointer("mouse-move", vertical ? across : 240.0, vertical ? 240.0 : across, 0.0, 'R'), "");
		// The same 40 pixels, 0.1 of the length, shrink a vertical bar from 0.5 to 0.4 but widen a
		// horizontal one to 0.6.
		EXPECT_NEAR(w.bar->getRatio(), vertical ? 0.4 : 0.6, 1e-9) << vertical;
		ASSERT_EQ(w.pointer("mouse-release-r", 240, 240), "");
	}
}

TEST(CScrollerBar, PaintsTheBarsForAPersonToLookAt)
{
	CScrollerWindow w(true, "is-show-real-range='true'");
	ASSERT_EQ(w.window.error, "");
	zem::CDynamicPalette& palette = *zem_test::paletteOf(w.window.root);
	zem_test::setLinearPaletteColor(palette, "ScrollerBar", 150, 160, 180);
	zem_test::setLinearPaletteColor(palette, "ScrollerBarEdge", 40, 50, 60);
	zem_test::setLinearPaletteColor(palette, "ScrollerBar_Hilite", 200, 210, 230);
	zem_test::setLinearPaletteColor(palette, "ScrollerBarEdge_Hilite", 60, 70, 80);
	// The palette entries changed after the window was built, so the colours are marked dirty
	// before painting.
	zem_test::CFrameTestWindow::markColoursDirty(w.list);
	// A range of 20 pixels inside the 40 pixel thumb makes the real range show up as a separate
	// part in the picture.
	ASSERT_EQ(zem_test::takeText(w.bar->setRatio(0.05, 0, true)), "");
	ASSERT_EQ(zem_test::takeText(w.bar->setOffset(0.3, true, true)), "");
	CLinearBitmap picture;
	w.window.paint(picture);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/scroller-bar.png"), picture));
	// The thumb's middle is drawn in the bar's colour, nothing beside it.
	const CIntRect& middle = w.bar->getDrawRegion(w.bar->regions[0])->setRect;
	// An empty region would put the sampled pixel outside the thumb, so the height is checked
	// first.
	ASSERT_GT(middle.height, 0);
	EXPECT_NE(zem_test::pixelRgb(picture, middle.x + middle.width / 2, middle.y + middle.height / 2), "0,0,0");
}

} // namespace
} // namespace ZEM_UNITY_ID
