/*
 * Checks where a picture puts its image, which pixels it paints and which compact size it reports.
 * Each test builds a frame window from a description; the first two then place the views at fixed
 * rectangles, so that expected positions can be worked out by hand. Alignment is read from the
 * picture after settle(), tiling from painted pixels, and the compact size from attributes
 * straight after the window is built. Nearly all cases use the 40 by 30 image "Big".
 */
#include "UI/Controls/CPicture.h"

#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "UI/CDrawRegion.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Gives "x y width height" in whole numbers, or "none" for a region that does not exist, so a
// missing region fails a comparison with readable text instead of crashing.
std::string regionText(const CView& view, int index)
{
	const CDrawRegion* region = view.getDrawRegion(index);
	if (region == nullptr)
		return "none";
	const CIntRect& r = region->setRect;
	return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
		std::to_string(r.height);
}

// "Big" is one 40 × 30 image of "shared::is.frame".
const char* const kBig = " image-set='shared::is.frame' image-set-range='Big' color='Frame'";

TEST(CPicture, AlignsInItsRegionOrOnItsTarget)
{
	zem_test::CFrameTestWindow window(std::string("<ui:view name='target'") + kBig + "/>" +
			"<ui:picture name='on-target' crop='0' pic-alignment-h='center' pic-alignment-target='^target'" + kBig + "/>" +
			"<ui:picture name='cropped-on-target' crop='L5' pic-alignment-h='center' pic-alignment-target='^target'" +
			kBig + "/>" + "<ui:picture name='middle' crop='0' pic-alignment-h='middle' pic-alignment-v='center'" + kBig +
			"/>" + "<ui:picture name='band' crop='TB2' pic-alignment-v='bottom'" + kBig + "/>" +
			"<ui:picture name='whole'" + kBig + "/>",
		300, 200);
	ASSERT_EQ(window.error, "");
	// The pictures that align on the target stand at x 150, far from it, so an image aligned in
	// its own view would show at once: centred in its own 20 pixels it would start at 150 + (20 -
	// 40) / 2 = 140, not at 40.
	zem_test::placeView(window.view("target"), 10, 10, 100, 50);
	zem_test::placeView(window.view("on-target"), 150, 10, 20, 20);
	zem_test::placeView(window.view("cropped-on-target"), 150, 40, 20, 20);
	zem_test::placeView(window.view("middle"), 10, 100, 100, 50);
	zem_test::placeView(window.view("band"), 150, 100, 100, 50);
	zem_test::placeView(window.view("whole"), 200, 10, 60, 40);
	// Image positions and regions are read only after this, once the new placement has been worked
	// through.
	window.settle();
	// 40 pixels centred in the target's 100: 30 from its left, whatever the picture's size.
	auto* onTarget = window.view<CPicture>("on-target");
	EXPECT_EQ(onTarget->getImageX(), 40);
	EXPECT_EQ(onTarget->getImageY(), 10);
	// A cropping picture has a region the target lacks: it aligns in the target's region 1.
	auto* cropped = window.view<CPicture>("cropped-on-target");
	EXPECT_GE(cropped->getPictureRegion(), 2);
	// 10 + (100 - 40) / 2 = 40, the same as without a crop: the 5 pixels cut from this picture do
	// not shift the place taken from the target.
	EXPECT_EQ(cropped->getImageX(), 40);
	// An unknown word aligns left; "center" centres.
	auto* middle = window.view<CPicture>("middle");
	EXPECT_EQ(middle->getImageX(), 10);
	// The view starts at 100 and is 50 high, so the 30 high image starts at 100 + (50 - 30) / 2 =
	// 110.
	EXPECT_EQ(middle->getImageY(), 110);
	// "TB2" cuts 2 pixels at the top and the bottom; the image aligns in that band.
	auto* band = window.view<CPicture>("band");
	EXPECT_EQ(regionText(*band, band->getPictureRegion()), "150 102 100 46");
	// The band ends at 102 + 46 = 148. Aligned to the whole view's bottom, the image would start
	// at 120 instead of 118.
	EXPECT_EQ(band->getImageY(), 148 - 30);
	// Without "crop" the picture still has a region of its own, the whole view.
	auto* whole = window.view<CPicture>("whole");
	EXPECT_GE(whole->getPictureRegion(), 2);
	EXPECT_EQ(regionText(*whole, whole->getPictureRegion()), "200 10 60 40");
}

TEST(CPicture, TilesOverItsRegionFromTheAlignedPosition)
{
	zem_test::CFrameTestWindow window(
		std::string("<ui:picture name='tiled' crop='0' is-tiling-x='true' is-tiling-y='true' pic-alignment-h='right'") +
			kBig + "/><ui:picture name='once' crop='0'" + kBig + "/>",
		300, 200);
	ASSERT_EQ(window.error, "");
	zem_test::placeView(window.view("tiled"), 10, 10, 100, 70);
	zem_test::placeView(window.view("once"), 150, 10, 100, 70);
	CLinearBitmap picture;
	window.paint(picture);
	// Aligned right, the image starts at x 110 - 40 = 70, and its copies at 30 and -10 fill the
	// view to the left. Downwards they start at 10, 40 and 70, the last cut off at 80. The three
	// points lie in different copies, near two corners and in the middle.
	for (const auto& [x, y] : {std::pair{11, 11}, std::pair{60, 45}, std::pair{109, 79}})
		EXPECT_EQ(zem_test::pixelRgb(picture, x, y), "0,0,f") << x << " " << y;
	// The view covers x 10 to 109, so this pixel just outside shows that the copies are clipped to
	// it.
	EXPECT_EQ(zem_test::pixelRgb(picture, 111, 11), "0,0,0");
	// Without tiling the single image covers x 150 to 189 and y 10 to 39. The first point is
	// inside it; 195 and 45 are past its right and bottom edges but still within the view.
	EXPECT_EQ(zem_test::pixelRgb(picture, 151, 11), "0,0,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 195, 11), "0,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 151, 45), "0,0,0");
}

TEST(CPicture, CompactSizeFollowsTheImageSetRange)
{
	zem_test::CFrameTestWindow window(
		"<ui:picture name='big' image-set='shared::is.frame' image-set-range='Big' width='compact' height='compact'/>"
		"<ui:picture name='edge' image-set='shared::is.frame' image-set-range='NoFill' width='compact' height='compact'/>",
		200, 100, 2.0);
	ASSERT_EQ(window.error, "");
	const struct
	{
		// "Big" reports its image's own 40 by 30 even though the window is made with 2.0 as its
		// last argument.
		const char* name;
		double width, height;
	} cases[] = {{"big", 40.0, 30.0}, {"edge", 2.0, 4.0}};
	for (const auto& c : cases)
	{
		auto* picture = window.view<CPicture>(c.name);
		EXPECT_DOUBLE_EQ(picture->getAttrDouble("compact-width"), c.width) << c.name;
		EXPECT_DOUBLE_EQ(picture->getAttrDouble("compact-height"), c.height) << c.name;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
