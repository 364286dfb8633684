/*
 * Builds small windows from markup and checks how a frame divides its rectangle into corners,
 * edges and fill, which of those it draws and how much opaque coverage it reports. Tests that look
 * at geometry or pixels place their views first, then either settle the window and call
 * prepareDraw, or paint into a bitmap. Layout results are read from the frame's draw regions
 * through two small helpers, while painted results are sampled as single pixels. A changed caption
 * only marks the layout as stale, so the new geometry can be read only after another prepareDraw.
 */
#include "UI/Controls/CFrame.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "UI/CDrawRegion.h"
#include "UI/Controls/CCaption.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

const char* const kFrameAttributes = "image-set='shared::is.frame' color='Frame' has-borders='true' has-center='true'";

// The extra attributes follow the shared ones in the same tag, so they must not repeat one of
// those; a frame without borders or centre needs its own markup. The body becomes the frame's
// children.
std::string frameXml(const char* name, const std::string& attributes, const std::string& body = "")
{
	return std::string("<ui:frame-base name='") + name + "' " + kFrameAttributes + " " + attributes + ">" + body +
		"</ui:frame-base>";
}

// The piece's region as "x y w h" in window pixels.
std::string pieceRect(const CFrame& frame, int column, int row)
{
	const CDrawRegion* region = frame.getDrawRegion(frame.pieceRegion(column, row));
	// A missing region becomes text, so a failed comparison shows it instead of dereferencing
	// null.
	if (region == nullptr)
		return "none";
	const CIntRect& r = region->setRect;
	return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
		std::to_string(r.height);
}

// A region that does not exist is not empty: the piece must have a region, and both its width and
// height must be zero.
bool isPieceEmpty(const CFrame& frame, int column, int row)
{
	const CDrawRegion* region = frame.getDrawRegion(frame.pieceRegion(column, row));
	return region != nullptr && region->setRect.width == 0 && region->setRect.height == 0;
}

TEST(CFrame, SqueezesCornersThatDoNotFitAndSkipsEmptyPieces)
{
	zem_test::CFrameTestWindow window(frameXml("narrow", "") + frameXml("tiny", ""), 200, 100);
	ASSERT_EQ(window.error, "");
	auto* narrow = window.view<CFrame>("narrow");
	auto* tiny = window.view<CFrame>("tiny");
	zem_test::placeView(narrow, 20, 20, 12, 40);
	zem_test::placeView(tiny, 100, 20, 0.05, 40);
	CLinearBitmap picture;
	window.paint(picture);
	// Corners 10 and 6 in 12 pixels: each gives up 2.
	EXPECT_EQ(pieceRect(*narrow, 0, 0), "20 20 8 4");
	EXPECT_EQ(pieceRect(*narrow, 2, 0), "28 20 4 4");
	// The side edge fills what the two 4-pixel corner rows leave: 40 - 4 - 4 = 32, starting at 20
	// + 4.
	EXPECT_EQ(pieceRect(*narrow, 0, 1), "20 24 8 32");
	// The squeezed corners meet at x = 28 (20 + 8), which leaves the middle column no width.
	EXPECT_TRUE(isPieceEmpty(*narrow, 1, 0));
	EXPECT_TRUE(isPieceEmpty(*narrow, 1, 1));
	EXPECT_TRUE(narrow->isLaidOut);
	EXPECT_EQ(zem_test::pixelRgb(picture, 21, 21), "0,0,f");
	// The frame covers x 20 to 31, so 31 is its last column and 32 below is the first pixel
	// outside.
	EXPECT_EQ(zem_test::pixelRgb(picture, 31, 58), "0,0,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 32, 40), "0,0,0");
	// Below 0.1 pixel nothing is laid out or drawn, and nothing fails.
	EXPECT_FALSE(tiny->isLaidOut);
	// Success here does not mean that something was laid out; a frame too small to draw still
	// returns true.
	EXPECT_TRUE(tiny->prepareDraw());
	EXPECT_EQ(tiny->getOpaqueCoverage(), 0.0);
}

TEST(CFrame, CornersOnlyDrawsTheCornersAndTheFill)
{
	zem_test::CFrameTestWindow window(("<ui:frame-base name='corners' image-set='shared::is.frame' color='Frame' has-corners-only='true' has-center='true'/>"), 120, 100);
	ASSERT_EQ(window.error, "");
	auto* frame = window.view<CFrame>("corners");
	zem_test::placeView(frame, 20, 20, 60, 40);
	CLinearBitmap picture;
	window.paint(picture);
	EXPECT_EQ(zem_test::pixelRgb(picture, 21, 21), "0,0,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 78, 58), "0,0,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 50, 40), "0,0,f");
	// The edges stay empty.
	EXPECT_EQ(zem_test::pixelRgb(picture, 50, 21), "0,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 21, 40), "0,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 50, 58), "0,0,0");
	// The centre piece (1, 1) is expected to be undrawn although the fill was painted at (50, 40):
	// isPieceDrawn does not account for the fill in this mode.
	for (int c = 0; c < CFrame::kColumns; ++c)
		for (int r = 0; r < CFrame::kRows; ++r)
			EXPECT_EQ(frame->isPieceDrawn(c, r), (c == 0 || c == 2) && r != 1) << c << " " << r;
}

TEST(CFrame, FillsAndReportsItsCoverage)
{
	zem_test::CFrameTestWindow window(std::string("<ui:frame-base name='plain' image-set='shared::is.frame' color='Frame'/>") +
			("<ui:frame-base name='nofill' image-set='shared::is.frame' color='Frame' image-set-range='NoFill'/>") + ("<ui:frame-base name='hollow' image-set='shared::is.frame' color='Frame' has-borders='true'/>") +
			frameXml("filled", ""),
		200, 100);
	ASSERT_EQ(window.error, "");
	// Drawing and coverage are separate answers: "hollow" has borders to draw but no fill, so it
	// returns true with coverage 0.
	const struct
	{
		const char* name;
		bool draws;
		double coverage;
	} cases[] = {
		// A borderless frame always fills, whatever "has-center" says.
		{"plain", true, 1.0},
		{"nofill", false, 0.0},
		{"hollow", true, 0.0},
		{"filled", true, 1.0},
	};
	int x = 0;
	for (const auto& c : cases)
	{
		zem_test::placeView(window.view(c.name), x, 0, 40, 40);
		// Frames 40 wide at a step of 50 do not overlap, so x = 20, 70, 120 and 170 below each hit
		// the middle of one frame, in table order.
		x += 50;
	}
	window.settle();
	for (const auto& c : cases)
	{
		auto* frame = window.view<CFrame>(c.name);
		EXPECT_EQ(frame->prepareDraw(), c.draws) << c.name;
		EXPECT_EQ(frame->getOpaqueCoverage(), c.coverage) << c.name;
	}
	CLinearBitmap picture;
	window.paint(picture);
	EXPECT_EQ(zem_test::pixelRgb(picture, 20, 20), "0,0,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 70, 20), "0,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 120, 20), "0,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 170, 20), "0,0,f");
}

TEST(CFrame, TextureOffsetShiftsTheTiledColumnsByTheScale)
{
	zem_test::CFrameTestWindow window(frameXml("a", "is-textured-background='true'") +
			frameXml("b", "is-textured-background='true' textured-background-offset-x='3'"),
		200, 100, 2.0);
	ASSERT_EQ(window.error, "");
	auto* a = window.view<CFrame>("a");
	auto* b = window.view<CFrame>("b");
	// Both frames share one rectangle, so any difference in pieceX comes from the offset alone.
	zem_test::placeView(a, 0, 0, 40, 40);
	zem_test::placeView(b, 0, 0, 40, 40);
	window.settle();
	ASSERT_TRUE(a->prepareDraw());
	ASSERT_TRUE(b->prepareDraw());
	for (int r = 0; r < CFrame::kRows; ++r)
	{
		// The offset of 3 is multiplied by the window scale of 2, giving 6; the corner columns 0
		// and 2 must not move with it.
		EXPECT_EQ(b->pieceX[1][r] - a->pieceX[1][r], 6) << r;
		EXPECT_EQ(b->pieceX[0][r], a->pieceX[0][r]) << r;
		EXPECT_EQ(b->pieceX[2][r], a->pieceX[2][r]) << r;
	}
}

TEST(CFrame, ACaptionOpensTheTopEdgeAtTheNextDraw)
{
	zem_test::CFrameTestWindow window(frameXml("framed", "image-set-range='NoFill' path-caption='.cap'",
										  "<ui:caption name='cap' font-name='shared::font.test' title='abcd'/>"),
		300, 100);
	ASSERT_EQ(window.error, "");
	auto* frame = window.view<CFrame>("framed");
	auto* caption = window.view<CCaption>("framed.cap");
	ASSERT_NE(caption, nullptr);
	zem_test::placeView(frame, 20, 20, 200, 60);
	zem_test::placeView(caption, 80, 0, 40, 18);
	window.settle();
	ASSERT_TRUE(frame->prepareDraw());
	// L = R = 10; a 40-pixel caption and 5 on each side of it.
	EXPECT_EQ(pieceRect(*frame, 1, 0), "30 20 65 4");
	// Column 3 holds the top edge to the right of the caption. The first part ends at 30 + 65 =
	// 95, the gap of 40 + 5 + 5 ends at 145, and 145 + 65 = 210 is where the right corner begins.
	EXPECT_EQ(pieceRect(*frame, 3, 0), "145 20 65 4");
	const int layouts = frame->layoutCount;
	ASSERT_TRUE(frame->prepareDraw());
	// With nothing changed, a second prepareDraw reuses the layout.
	EXPECT_EQ(frame->layoutCount, layouts);

	ASSERT_EQ(zem_test::takeText(caption->setAttr(CString("title"), CString(""), true)), "");
	EXPECT_EQ(frame->layoutCount, layouts);
	EXPECT_TRUE(frame->needsLayout);
	ASSERT_TRUE(frame->prepareDraw());
	EXPECT_EQ(frame->layoutCount, layouts + 1);
	// Without a title the gap closes: column 1 takes the whole 200 - 10 - 10 = 180 and column 3
	// shrinks to nothing.
	EXPECT_EQ(pieceRect(*frame, 1, 0), "30 20 180 4");
	EXPECT_TRUE(isPieceEmpty(*frame, 3, 0));
}

TEST(CFrame, AFixedFrameFramesTheVisiblePart)
{
	zem_test::CFrameTestWindow window(
		"<ui:view name='clipper'>" + frameXml("fixed", "is-fixed-frame='true'") + frameXml("moving", "") + "</ui:view>",
		300, 200);
	ASSERT_EQ(window.error, "");
	zem_test::placeView(window.view("clipper"), 20, 20, 100, 100);
	// Within the clipper this spans window x from -10 to 190, of which only 20 to 120 is visible.
	zem_test::placeView(window.view("clipper.fixed"), -30, 0, 200, 50);
	zem_test::placeView(window.view("clipper.moving"), -30, 0, 200, 50);
	window.settle();
	auto* fixed = window.view<CFrame>("clipper.fixed");
	auto* moving = window.view<CFrame>("clipper.moving");
	ASSERT_TRUE(fixed->prepareDraw());
	ASSERT_TRUE(moving->prepareDraw());
	EXPECT_EQ(pieceRect(*fixed, 0, 0), "20 20 10 4");
	// The right corner ends at the clipper's edge, 114 + 6 = 120, not at the view's own edge of
	// 190.
	EXPECT_EQ(pieceRect(*fixed, 2, 0), "114 20 6 4");
	EXPECT_EQ(pieceRect(*moving, 0, 0), "-10 20 10 4");
}

TEST(CFrame, SecondLayerColourNamesSlotOne)
{
	zem_test::CFrameTestWindow window(frameXml("two", "second-layer-color='Shadow'"), 100, 100);
	ASSERT_EQ(window.error, "");
	const CColorSlotTable* slots = window.view("two")->getColorSlots();
	ASSERT_NE(slots, nullptr);
	// Must stop the test on failure, because both entries are dereferenced next.
	ASSERT_GE(slots->slotNames.count(), 2);
	EXPECT_EQ(zem_test::text(*slots->slotNames[0]), "");
	EXPECT_EQ(zem_test::text(*slots->slotNames[1]), "/Shadow");
}

} // namespace
} // namespace ZEM_UNITY_ID
