// View trees painted sector by sector through the headless harness. The small scene is compared
// byte for byte with tests/data/views/scene.png, made by make_reference.py beside it from a
// model of the compositing written apart from this code: change both together.
#include "Core/CZemMemAllocator.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "support/PngReader.h"
#include "support/RasterTestSupport.h"
#include "support/TestViews.h"
#include "support/ViewPaintHarness.h"
#include "support/PaletteColors.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CView;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The size is odd in both directions, so tiles do not line up with the even view sizes used below.
constexpr int kTileWidth = 7, kTileHeight = 5;

// Column 0 has full coverage and the others a fixed mix: x = 2, y = 3 gives (106 + 291) % 256 =
// 141. The reference picture depends on these values, so changing the formula changes what
// MatchesTheModel expects.
zem::CImage* makeTileImage()
{
	Bytes source;
	for (int y = 0; y < kTileHeight; ++y)
		for (int x = 0; x < kTileWidth; ++x)
			source.push_back(static_cast<std::uint8_t>(x == 0 ? 255 : (x * 53 + y * 97) % 256));
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(0, 1.0, kTileWidth, kTileHeight, 0, 0, 0, 0, 0, 0.0, 1, 128, source.data(), 8);
	layer->encodePixels(source.data(), 8);
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

// Copies the pixels out because the composed bitmap ends with this call. It takes stride × height
// bytes, so whatever a row holds beyond its pixels would be compared too.
Bytes windowBytes(const zem_test::CViewPaintHarness& harness)
{
	zem::CLinearBitmap window;
	harness.compose(window);
	const auto* p = window.pixels;
	return Bytes(p, p + static_cast<std::size_t>(window.stride) * window.height);
}

// Holds the tree, the palette colours and the tile image for the paint tests. Each test calls load
// with its own markup and then makes its harness as a local, so the harness is gone before
// TearDown releases the tree.
class CViewPaint : public ::testing::Test
{
protected:
	void load(const char* name, const std::string& body)
	{
		zem_test::registerTestViews();
		std::string error;
		root = zem_test::loadViewTree(name, body, error);
		ASSERT_EQ(error, "");
		main = zem_test::findIn(root, "main");
		ASSERT_NE(main, nullptr);
		zem::CDynamicPalette& palette = *zem_test::paletteOf(root);
		zem_test::setLinearPaletteColor(palette, "Back", 40, 80, 120);
		// A view with the colour 'M' has no plain palette entry here; the colour states A and B
		// select M_A and M_B.
		zem_test::setLinearPaletteColor(palette, "M_A", 200, 30, 30);
		zem_test::setLinearPaletteColor(palette, "M_B", 30, 200, 60);
		zem_test::setLinearPaletteColor(palette, "Tile", 250, 200, 20);
		zem_test::setLinearPaletteColor(palette, "Disabled", 128, 128, 128);
		tiles.setImage(0, makeTileImage());
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
	}
	CView* view(const char* name) const { return zem_test::findIn(root, (std::string("main.") + name).c_str()); }

	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	CView* main = nullptr;
	// Views point at this set, so it has to outlive the tree; it does, as the tree is released in
	// TearDown.
	zem::CImageSet tiles;
};

} // namespace

TEST_F(CViewPaint, MatchesTheModel)
{
	load("test/paint/scene.xml", "<ui:view name='main'>"
								 "<test:fill-view name='back' color='Back'/>"
								 "<test:fill-view name='morph' color='M' opacity='0.5'/>"
								 "<test:image-view name='tiles' color='Tile'/>"
								 "<test:fill-view name='off' color='Back'/>"
								 "</ui:view>");
	zem_test::placeView(view("back"), 0, 0, 64, 48);
	zem_test::placeView(view("morph"), 8, 8, 24, 16);
	zem_test::placeView(view("tiles"), 36, 4, 24, 20);
	zem_test::placeView(view("off"), 8, 30, 20, 10);
	zem::CViewStateRecord& morph = view("morph")->ensureStateRecord();
	// The morph is set by hand at a fixed phase, so the picture does not depend on the clock.
	morph.isMorphRunning = true;
	morph.morphPhase = 0.25;
	morph.fromColorState = "A";
	morph.toColorState = "B";
	morph.colorState = "B";
	auto* tileView = dynamic_cast<zem_test::CTestImageView*>(view("tiles"));
	tileView->imageSet = &tiles;
	tileView->tile = true;
	EXPECT_EQ(nullptr, view("off")->setDisabled(true));

	zem_test::CViewPaintHarness harness(main, 0);
	harness.openWindow(64, 48, 1.0);
	// The 64 × 48 window fits in one sector, and paint returns the number of sectors painted.
	EXPECT_EQ(harness.paint(), 1);
	int width = 0, height = 0;
	Bytes expected;
	ASSERT_TRUE(zem_test::readPngRgba(zem_test::sourcePath("tests/data/views/scene.png"), width, height, expected));
	zem::CLinearBitmap window;
	harness.compose(window);
	ASSERT_EQ(window.width, width);
	ASSERT_EQ(window.height, height);
	// The counter rises for each differing byte, but only the first five are reported one by one,
	// which keeps a badly wrong picture from flooding the log.
	int wrong = 0;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			for (int c = 0; c < 4; ++c)
				if (window.pixelAt(x, y)[c] != expected[(y * width + x) * 4 + c] && wrong++ < 5)
					ADD_FAILURE() << "pixel " << x << "," << y << " byte " << c << ": " << int(window.pixelAt(x, y)[c])
								  << " != " << int(expected[(y * width + x) * 4 + c]);
	EXPECT_EQ(wrong, 0);

	// Nothing dirty, nothing painted; a repaint request paints the sectors under the view.
	EXPECT_EQ(harness.paint(), 0);
	view("off")->invalidate();
	EXPECT_EQ(harness.paint(), 1);
	// Only one view asked for the repaint, yet the whole window must come out as in the first
	// frame, with the other views of that sector intact.
	EXPECT_EQ(windowBytes(harness), Bytes(window.pixels, window.pixels + window.stride * window.height));
}

TEST_F(CViewPaint, ThreadsPaintTheSamePixels)
{
	std::string body = "<ui:view name='main'><test:fill-view name='back' color='Back'/>";
	for (int i = 0; i < 40; ++i)
	{
		// Of every four views two are fills, one a tiled image and one a curve, so the worker
		// threads meet different drawing paths.
		const char* tag = i % 4 == 3 ? "test:curve-view" : (i % 4 == 2 ? "test:image-view" : "test:fill-view");
		body += std::string("<") + tag + " name='v" + std::to_string(i) + "' color='" + (i % 2 ? "Tile" : "M") + "'" +
			(i % 5 == 0 ? " opacity='0.6'" : "") + " z-index='" + std::to_string(i % 3) + "'/>";
	}
	load("test/paint/threads.xml", body + "</ui:view>");
	zem_test::placeView(view("back"), 0, 0, 1000, 600);
	for (int i = 0; i < 40; ++i)
	{
		CView* v = view(("v" + std::to_string(i)).c_str());
		// Positions and sizes come from the index alone, so both runs paint the same overlapping
		// layout. For i = 10 that is x = 120, y = 130, 230 wide and 150 high.
		zem_test::placeView(v, (i * 97) % 850, (i * 61) % 480, 60 + (i * 37) % 200, 40 + (i * 23) % 120);
		if (auto* image = dynamic_cast<zem_test::CTestImageView*>(v))
		{
			image->imageSet = &tiles;
			image->tile = true;
		}
		if (i % 7 == 1)
		{
			zem::CViewStateRecord& record = v->ensureStateRecord();
			record.isMorphRunning = true;
			record.morphPhase = 0.6;
			record.fromColorState = "A";
			record.toColorState = "B";
		}
	}
	std::vector<Bytes> frames;
	for (int workers : {0, 3})
	{
		zem_test::CViewPaintHarness harness(main, workers);
		// 500 × 300 units at scale 2 make 1000 × 600 pixels. With sectors of 240 × 144 that is 5
		// columns and 5 rows, hence the 25 sectors expected below.
		harness.openWindow(500, 300, 2.0);
		harness.invalidateAll();
		// Gives the bitmaps of both runs the same known content before painting, so the comparison
		// does not depend on what their memory held.
		for (zem::CSector* sector : main->getSectorMap()->sectors)
			zem_test::fillWord(*sector->dc, 0x12345678u);
		EXPECT_EQ(harness.paint(), 25);
		frames.push_back(windowBytes(harness));
	}
	ASSERT_EQ(frames[0].size(), 1000u * 600u * 4u);
	// Compared as a plain bool, so a failure prints the message and not the contents of two
	// buffers of 2,400,000 bytes.
	EXPECT_TRUE(frames[0] == frames[1]) << "one thread and four threads differ";
}

TEST_F(CViewPaint, CoveredAndSkippedViewsAreNotDrawn)
{
	load("test/paint/cover.xml", "<ui:view name='main'>"
								 "<test:fill-view name='below' color='Back'/>"
								 "<test:fill-view name='faint' color='Back' opacity='0.004'/>"
								 "<test:fill-view name='thin' color='Back'/>"
								 "<test:fill-view name='cover' color='Tile'/>"
								 "</ui:view>");
	auto fill = [this](const char* name) { return dynamic_cast<zem_test::CTestFillView*>(view(name)); };
	zem_test::placeView(view("below"), 10, 10, 40, 20);
	zem_test::placeView(view("faint"), 10, 10, 40, 20);
	zem_test::placeView(view("thin"), 10, 10, 0.05, 20);
	// Spans 5 to 65 by 5 to 45 and so contains the three views under it completely.
	zem_test::placeView(view("cover"), 5, 5, 60, 40);
	// An opaque border of 0 on all sides declares the whole view opaque, which is what lets the
	// views beneath be skipped.
	view("cover")->viewArea()->setOpaqueBorder(true, 0, 0, 0, 0);
	zem_test::CViewPaintHarness harness(main, 0);
	harness.openWindow(100, 60, 1.0);
	struct CCase
	{
		double coverage;
		int belowDraws;
	};
	// At full coverage the view below is hidden and must not be drawn. At 0.5 it shows through, so
	// the opaque area alone is not enough to skip it.
	for (const CCase& c : {CCase{1.0, 0}, CCase{0.5, 1}})
	{
		fill("cover")->coverage = c.coverage;
		fill("below")->draws = 0;
		harness.invalidateAll();
		EXPECT_EQ(harness.paint(), 1);
		EXPECT_EQ(fill("below")->draws, c.belowDraws) << "coverage " << c.coverage;
		EXPECT_EQ(fill("cover")->draws, 1);
		fill("cover")->draws = 0;
	}
	// The counters of faint and thin are not reset between the passes, so 0 also holds for the
	// pass in which the cover hides nothing.
	EXPECT_EQ(fill("faint")->draws, 0) << "below 0.005 opacity";
	EXPECT_EQ(fill("thin")->draws, 0) << "0.1 pixel or less wide";
}

} // namespace
} // namespace ZEM_UNITY_ID
