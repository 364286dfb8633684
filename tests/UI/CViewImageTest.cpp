/*
 * Checks how a view picks, sizes, aligns, prepares and draws the images of its set, and how it
 * draws fills, lines and pixel ops into a sector. The fixture builds one view with three synthetic
 * images and known palette colours. The drawing tests call the view's methods directly instead of
 * running a paint pass, so they must set the sector's target and clip themselves before drawing.
 * Prepared images take their layer entries from a pool in the window's shared data, which gets
 * them all back at once.
 */
#include "Core/CZemMemAllocator.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelOp.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CPreparedImage.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/RasterTestSupport.h"
#include "support/ViewPaintHarness.h"
#include "support/PaletteColors.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAreaRect;
using zem::CIntRect;
using zem::CString;
using zem::CView;

namespace {

// A one-byte layer at scale 1, encoded: coverage 255 in column 0, nothing elsewhere.
zem::CImageLayer* makeLayer(int width, int height, int slot)
{
	std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * height, 0);
	for (int y = 0; y < height; ++y)
		source[static_cast<std::size_t>(y) * width] = 255;
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(slot, 1.0, width, height, 0, 0, 0, 0, 0, 0.0, 1, 128, source.data(), 8);
	layer->encodePixels(source.data(), 8);
	return layer;
}

// Layer k is given slot k, so in a view the k-th colour slot colours the k-th layer.
zem::CImage* makeImage(int width, int height, int layers)
{
	auto* image = zem::zemNew<zem::CImage>();
	for (int k = 0; k < layers; ++k)
		image->layers.add(makeLayer(width, height, k));
	return image;
}

// A view "main.v" with an image set, in a 240 × 144 window (one sector) at scale 1.
class CViewImage : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string error;
		root = zem_test::loadViewTree("test/images/tree.xml",
			"<ui:view name='main'><ui:view name='v' color='Img' color-slots='.|B|C'/></ui:view>", error);
		// A failed assertion here skips the test body but still runs TearDown, which is why
		// TearDown checks root for null.
		ASSERT_EQ(error, "");
		v = zem_test::findIn(root, "main.v");
		zem::CDynamicPalette& palette = *zem_test::paletteOf(root);
		given = zem_test::setLinearPaletteColor(palette, "Given", 10, 20, 30);
		// With color 'Img' and color-slots '.|B|C', the slots resolve to Img, ImgB and ImgC: the
		// dot keeps the base name, and the letters are appended to it.
		slot0 = zem_test::setLinearPaletteColor(palette, "Img", 200, 0, 0);
		slot1 = zem_test::setLinearPaletteColor(palette, "ImgB", 0, 200, 0);
		slot2 = zem_test::setLinearPaletteColor(palette, "ImgC", 0, 0, 200);
		disabled = zem_test::setLinearPaletteColor(palette, "Disabled", 128, 128, 128);
		// The widths 11, 30 and 5 differ so that a measured width tells which image was chosen.
		set.setImage(0, makeImage(11, 4, 1));
		set.setImage(1, makeImage(30, 4, 1));
		set.setImage(2, makeImage(5, 5, 3));
		set.ranges[CString("Far")] = {2, 2};
		// The view points at the fixture's own set, which outlives the tree because TearDown
		// releases the tree before the members are destroyed.
		v->imageSet = &set;
		harness = std::make_unique<zem_test::CViewPaintHarness>(zem_test::findIn(root, "main"), 0);
		harness->openWindow(240, 144, 1.0);
		v->getColorSlots()->update();
	}
	void TearDown() override
	{
		// The harness refers to a view in the tree, so it goes before the tree is released.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	// Gives the view its area without a layout, with the same rectangle as total and clip area, so
	// nothing is cut off.
	void setRect(const CAreaRect& rect) { zem::CErrorChain::release(v->handleViewAreaUpdate(rect, rect)); }
	zem::CSector& sector() const { return *v->getRootView()->getSectorMap()->sectorAt(0, 0); }

	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	CView* v = nullptr;
	zem::CImageSet set;
	const zem::CColor* given = nullptr;
	const zem::CColor* slot0 = nullptr;
	const zem::CColor* slot1 = nullptr;
	const zem::CColor* slot2 = nullptr;
	const zem::CColor* disabled = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

} // namespace

TEST_F(CViewImage, SizesRangesAndAlignment)
{
	double w = 0, h = 0;
	EXPECT_NE(v->getImageSize(0, false, true, w, h), nullptr);
	EXPECT_EQ(w, 11);
	EXPECT_EQ(zem_test::takeText(v->setAttr(CString("image-set-range"), CString("Far"), true)), "");
	EXPECT_NE(v->getImageSize(0, true, false, w, h), nullptr);
	EXPECT_EQ(w, 5) << "index 0 of the range Far is image 2";
	v->ensureStateRecord().rangeName = "";
	EXPECT_EQ(v->imageRangeStart(), 2);
	// A range the set does not hold falls back to start 0. The capture takes whatever is logged,
	// and its lines are not checked.
	v->ensureStateRecord().rangeName = "Missing";
	{
		zem_test::CLogCapture log;
		EXPECT_EQ(v->imageRangeStart(), 0);
	}
	v->ensureStateRecord().rangeName = "";
	// Index 9 is past the three images: the result is null and the width is reset to 0 rather than
	// left at 5.
	EXPECT_EQ(v->getImageSize(9, false, false, w, h), nullptr);
	EXPECT_EQ(w, 0);

	// An 11-pixel image in a region 20 wide at x = 100.
	setRect({100, 50, 20, 30});
	struct CCase
	{
		int alignH, alignV, x, y;
	};
	// Centring leaves (20 - 11) / 2 = 4.5, which rounds up to x = 105, and (30 - 4) / 2 = 13 gives
	// y = 63. Alignment 1 goes to the far edge: 100 + 20 - 11 = 109 and 50 + 30 - 4 = 76. Both -1
	// and 7 fall to the near edge.
	const CCase cases[] = {{0, 0, 105, 63}, {1, 1, 109, 76}, {-1, 7, 100, 50}};
	for (const CCase& c : cases)
	{
		std::int32_t x = -1, y = -1;
		v->getAlignedImageCoords(0, false, c.alignH, c.alignV, 1, x, y);
		EXPECT_EQ(x, c.x) << c.alignH;
		EXPECT_EQ(y, c.y) << c.alignV;
	}
	zem_test::CLogCapture log;
	std::int32_t x = -1, y = -1;
	v->getAlignedImageCoords(0, false, 0, 0, 0, x, y);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0], "getAlignedImageCoords CLIP 0 // main.v");
	EXPECT_EQ(x, 105) << "region 0 is still used";
	x = -1;
	v->getAlignedImageCoords(42, false, 0, 0, 1, x, y);
	EXPECT_EQ(x, -1) << "no image: nothing written";
}

TEST_F(CViewImage, PreparedColoursAndTheDisabledTree)
{
	zem::CPreparedImage prepared;
	struct CCase
	{
		bool disabledTree;
		const zem::CColor* expected[3];
	};
	// The colour passed in replaces slot 0 only. In a disabled tree the other layers change to the
	// Disabled colour, but the passed colour is kept.
	const CCase cases[] = {{false, {given, slot1, slot2}}, {true, {given, disabled, disabled}}};
	for (const CCase& c : cases)
	{
		v->isDisabledInTree = c.disabledTree;
		v->prepareImage(prepared, 2, false, false, given, 1.0);
		ASSERT_EQ(prepared.layerCount, 3);
		EXPECT_EQ(prepared.width, 5);
		for (int k = 0; k < 3; ++k)
		{
			ASSERT_NE(prepared.layers[k], nullptr);
			EXPECT_EQ(prepared.layers[k]->pendingColour, c.expected[k]) << "layer " << k << " disabled " << c.disabledTree;
		}
	}
	v->isDisabledInTree = false;
	v->prepareImage(prepared, 2, false, false, nullptr, 1.0);
	EXPECT_EQ(prepared.layers[0]->pendingColour, slot0);
	// An index without an image empties the prepared image, so the three layers of the previous
	// call no longer count.
	v->prepareImage(prepared, 77, false, false, nullptr, 1.0);
	EXPECT_EQ(prepared.layerCount, 0);

	// The pool hands out entries until the window takes them all back at once.
	zem::CWindowSharedData& data = *v->getSharedData();
	// Three successful prepareImage calls with three layers each make at least 9 entries.
	const int taken = data.takenCount();
	EXPECT_GE(taken, 9);
	// One full page on top of the entries already taken cannot fit in the first page, so the pool
	// has to grow to two.
	for (int i = 0; i < zem::CWindowSharedData::kPoolPage; ++i)
		data.takeImageBlit();
	EXPECT_EQ(data.poolSize(), 2 * zem::CWindowSharedData::kPoolPage);
	data.recycleImageBlits();
	EXPECT_EQ(data.takenCount(), 0);
	for (int i = 0; i < 2 * zem::CWindowSharedData::kPoolPage; ++i)
		data.takeImageBlit();
	EXPECT_EQ(data.poolSize(), 2 * zem::CWindowSharedData::kPoolPage) << "recycled entries are used again";
	data.recycleImageBlits();
}

TEST_F(CViewImage, TilesAreAnchoredAtTheirPosition)
{
	setRect({0, 0, 240, 144});
	zem::CPreparedImage prepared;
	v->prepareImage(prepared, 1, false, false, slot0, 1.0);
	zem::CSector& s = sector();
	s.target = s.dc;
	s.clip = {0, 0, 100, 4};
	// The anchors are all 20 modulo the tile width of 30 (-70 + 90 = 20, 50 - 30 = 20), so the
	// pattern is the same for each. Only column 0 of a tile has coverage, which gives 20, 50 and
	// 80; the next, 110, is past the clip.
	for (int anchor : {-70, 50, 20})
	{
		zem_test::fillWord(*s.dc, 0xFF000000u);
		v->drawImage(s, prepared, anchor, 0, 1, true, false);
		std::vector<int> columns;
		for (int x = 0; x < 100; ++x)
			if (s.dc->pixelWord(x, 0) != 0xFF000000u)
				columns.push_back(x);
		EXPECT_EQ(columns, (std::vector<int>{20, 50, 80})) << "anchor " << anchor;
	}
	// Without tiling the one position; a region that misses the sector draws nothing.
	zem_test::fillWord(*s.dc, 0xFF000000u);
	v->drawImage(s, prepared, 7, 0, 1, false, false);
	EXPECT_NE(s.dc->pixelWord(7, 3), 0xFF000000u);
	EXPECT_EQ(s.dc->pixelWord(37, 3), 0xFF000000u);
	const int region = v->addDrawRegion();
	// The region starts at 500, outside the 240-wide view. Anchor 7 with tiling would otherwise
	// mark the pixel checked below.
	v->setDrawRegion(region, 500, 0, 10, 10);
	zem_test::fillWord(*s.dc, 0xFF000000u);
	v->drawImage(s, prepared, 7, 0, region, true, true);
	EXPECT_EQ(s.dc->pixelWord(7, 0), 0xFF000000u);
}

TEST_F(CViewImage, FillsLinesAndPixelOps)
{
	zem_test::placeView(v, 10, 10, 30, 20);
	EXPECT_EQ(harness->layout(), "");
	zem::CSector& s = sector();
	s.target = s.dc;
	s.clip = s.bounds;
	zem_test::fillWord(*s.dc, 0xFF000000u);
	v->fillRegion(s, 0, *slot1, 255);
	EXPECT_EQ(s.dc->pixelWord(10, 10), zem_test::word(0, 200, 0, 255));
	EXPECT_EQ(s.dc->pixelWord(40, 10), 0xFF000000u);
	v->isDisabledInTree = true;
	v->fillRegion(s, 0, *slot1, 255);
	EXPECT_EQ(s.dc->pixelWord(10, 10), zem_test::word(128, 128, 128, 255)) << "the disabled colour replaces it";
	v->isDisabledInTree = false;

	struct CCase
	{
		double opacity;
		bool drawn;
	};
	// Lines are dropped somewhere between opacity 0.003 and 0.004, a lower limit than the 0.005 at
	// which painting skips a whole view.
	for (const CCase& c : {CCase{0.003, false}, CCase{0.004, true}, CCase{1.0, true}})
	{
		zem_test::fillWord(*s.dc, 0xFF000000u);
		v->drawStraightLine(s, 5, 100, 60, 100, *slot2, 255, c.opacity);
		// Lies wholly to the right of the 240-pixel sector and must be clipped away without
		// touching memory outside it.
		v->drawStraightLine(s, 300, 5, 300, 9, *slot2, 255, 1.0);
		// Runs upwards and ends above the sector, so it covers both swapped ends and clipping: row
		// 0 still has to be reached.
		v->drawStraightLine(s, 200, 50, 200, -40, *slot2, 255, c.opacity);
		EXPECT_EQ(s.dc->pixelWord(30, 100) != 0xFF000000u, c.drawn) << c.opacity;
		EXPECT_EQ(s.dc->pixelWord(200, 0) != 0xFF000000u, c.drawn) << c.opacity;
	}
	EXPECT_EQ(s.dc->pixelWord(60, 100), zem_test::word(0, 0, 200, 255)) << "both ends are drawn";

	zem::CPixelPoint points[2] = {{0, 0}, {10, 10}};
	zem::CPixelOp op;
	op.points = points;
	// One point makes no line, so no drawing function is chosen even though a thin line is asked
	// for.
	op.count = 1;
	op.opacity = 0.8;
	v->selectPixelOp(op, true, false, false, false, 0, 0, 0);
	EXPECT_EQ(op.function, &zem::noPixelOp);
	EXPECT_EQ(op.opacity, 0.8);
	op.count = 2;
	struct COp
	{
		bool thin, curve, gradient;
		zem::PixelOpFunction function;
	};
	const COp ops[] = {{false, false, false, &zem::noPixelOp}, {true, false, false, &zem::strokeThinPolyline},
		{true, true, false, &zem::strokeThinCurve}, {true, true, true, &zem::fillCurveGradient}};
	v->setDrawOpacity(0.5);
	for (const COp& o : ops)
	{
		// The call multiplies the opacity in place, 0.8 × 0.5 = 0.4, so it is reset for each case.
		op.opacity = 0.8;
		v->selectPixelOp(op, o.thin, o.curve, o.gradient, true, 0.1, 0.9, 0.3);
		EXPECT_EQ(op.function, o.function);
		EXPECT_DOUBLE_EQ(op.opacity, 0.4);
	}
	// The gradient's top and height equal the view's own y and height, and the split is the last
	// argument unchanged.
	EXPECT_EQ(op.gradientTop, 10);
	EXPECT_EQ(op.gradientHeight, 20);
	EXPECT_EQ(op.gradientSplit, 0.3);
}

} // namespace
} // namespace ZEM_UNITY_ID
