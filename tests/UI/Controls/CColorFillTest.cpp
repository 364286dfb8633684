#include "UI/Controls/CColorFill.h"

#include "Other/CLinearBitmap.h"
#include "support/FrameTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

std::vector<int> rgb(const CLinearBitmap& picture, int x, int y)
{
	const std::uint8_t* p = picture.pixelAt(x, y);
	return {p[0], p[1], p[2]};
}

// Never set: opaque white. Set by its owner: the colour at full strength, at the colour's
// opacity times the view's draw opacity.
TEST(CColorFill, FillsWithItsOwnersColourOrWhite)
{
	zem_test::CFrameTestWindow window("<ui:color-fill name='unset'/><ui:color-fill name='set'/>"
									  "<ui:color-fill name='faded' draw-opacity='0.5'/>",
		150, 50);
	ASSERT_EQ(window.error, "");
	auto* unset = window.view<CColorFill>("unset");
	auto* set = window.view<CColorFill>("set");
	auto* faded = window.view<CColorFill>("faded");
	ASSERT_NE(unset, nullptr);
	ASSERT_NE(set, nullptr);
	ASSERT_NE(faded, nullptr);
	zem_test::placeView(unset, 0, 0, 40, 40);
	zem_test::placeView(set, 50, 0, 40, 40);
	zem_test::placeView(faded, 100, 0, 40, 40);
	set->color.buildLinearRamp(255, 128, 0);
	faded->color.buildLinearRamp(0, 0, 254);
	faded->color.opacity = 0.5;
	set->invalidate();
	CLinearBitmap picture;
	window.paint(picture);
	EXPECT_EQ(rgb(picture, 20, 20), (std::vector<int>{255, 255, 255}));
	EXPECT_EQ(rgb(picture, 70, 20), (std::vector<int>{255, 128, 0}));
	// A quarter of the blue over black.
	const std::vector<int> quarter = rgb(picture, 120, 20);
	EXPECT_EQ(quarter[0], 0);
	EXPECT_NEAR(quarter[2], 64, 1);
	// Outside the fills nothing is painted.
	EXPECT_EQ(rgb(picture, 45, 20), (std::vector<int>{0, 0, 0}));
}

} // namespace
} // namespace ZEM_UNITY_ID
