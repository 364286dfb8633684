// The first look at a painted view tree, written to build/test-output/view-tree.png for review.
#include "Other/CLinearBitmap.h"
#include "UI/CSectorMap.h"
#include "support/FirstLookTree.h"
#include "support/PngWriter.h"
#include "support/ViewPaintHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

TEST(CViewFirstLook, PaintsTheViewTree)
{
	zem_test::CFirstLookTree tree;
	ASSERT_EQ(tree.error, "");
	zem_test::CViewPaintHarness harness(tree.main, 2);
	harness.openWindow(zem_test::CFirstLookTree::kWidth, zem_test::CFirstLookTree::kHeight, zem_test::CFirstLookTree::kScale);
	const zem::CSectorMap& map = *tree.main->getSectorMap();
	EXPECT_EQ(map.columns * map.rows, 25);
	EXPECT_EQ(harness.paint(), 25);

	zem::CLinearBitmap window;
	harness.compose(window);
	ASSERT_EQ(window.width, 1196);
	ASSERT_EQ(window.height, 592);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/view-tree.png", window));

	// Every kind of view left its mark: many colours, and the pointer differs between knobs.
	std::set<std::uint32_t> colours;
	for (int y = 0; y < window.height; y += 3)
		for (int x = 0; x < window.width; x += 3)
			colours.insert(window.pixelWord(x, y));
	EXPECT_GT(colours.size(), 100u);
	const zem::CAreaRect knob = tree.view("panel0.knob0")->viewArea()->clipRect();
	EXPECT_EQ(knob.width, 128) << "64 units at scale 2";
	const std::uint32_t centre = window.pixelWord(int(knob.x + 64), int(knob.y + 64));
	EXPECT_NE(centre, window.pixelWord(2, 2)) << "the knob is drawn over the window";

	// A knob turn repaints only the sectors it touches.
	auto* pointer = dynamic_cast<zem_test::CTestImageView*>(tree.view("panel0.knob0.pointer"));
	pointer->imageIndex = 90;
	pointer->invalidate();
	const zem::CSectorMap::CRange range = map.sectorRange(knob);
	const int touched = (range.lastColumn - range.firstColumn + 1) * (range.lastRow - range.firstRow + 1);
	EXPECT_EQ(harness.paint(), touched);
	EXPECT_LE(touched, 4);
}

} // namespace
} // namespace ZEM_UNITY_ID
