/*
 * Paints a gradient over a grey panel into a bitmap and checks the resulting bytes. The markup
 * from panelWithGradient becomes views in CFrameTestWindow, placeView gives the panel its
 * rectangle, and paint fills the picture, so placing must come before painting. One mode scales
 * the pixels beneath by a fixed-point factor, the other paints colour stops over them, and both
 * run from top through centre to bottom.
 */
#include "UI/Controls/CGradientBase.h"

#include "Other/CLinearBitmap.h"
#include "support/FrameTestTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// A grey panel (128) with a gradient over it from window row 0, 100 rows high.
std::string panelWithGradient(const std::string& attributes)
{
	// The attributes land inside the gradient's own tag. The string ends with the panel closed, so
	// a test can append a second panel.
	return "<ui:frame-base name='panel' image-set='shared::is.frame' color='Panel'><ui:gradient-base name='gradient' "
		   "placement='overlay' width='100%' height='100%' " +
		attributes + "/></ui:frame-base>";
}

const char* const kPanelProfile = "is-rgb-mode='false' mult-top='0.9' mult-center='1.0' mult-bottom='1.2'";

TEST(CGradientBase, MultipliesThePixelsBeneathInFixedPoint)
{
	zem_test::CFrameTestWindow window(panelWithGradient(kPanelProfile), 40, 100);
	ASSERT_EQ(window.error, "");
	zem_test::placeView(window.view("panel"), 0, 0, 40, 100);
	auto* gradient = window.view<CGradientBase>("panel.gradient");
	ASSERT_NE(gradient, nullptr);
	CLinearBitmap picture;
	window.paint(picture);
	// A factor is the multiplier times 65536 as an integer. Row 25 is halfway from top to centre:
	// 0.95 * 65536 gives 62259. Row 99 is 0.98 of the way from 1.0 to 1.2: 1.196 gives 78381.
	const struct
	{
		int row;
		std::int64_t factor;
	} rows[] = {{0, 58982}, {25, 62259}, {50, 65536}, {99, 78381}};
	for (const auto& r : rows)
	{
		EXPECT_EQ(gradient->factorAtRow(r.row, 1.0), r.factor) << r.row;
		// The shift drops the fraction: at row 0, 115.2 becomes 115.
		EXPECT_EQ(picture.pixelAt(20, r.row)[0], (128 * r.factor) >> 16) << r.row;
		EXPECT_EQ(picture.pixelAt(20, r.row)[3], 255) << r.row;
	}
	// A byte of 200 at the top edge.
	EXPECT_EQ((200 * gradient->factorAtRow(0, 1.0)) >> 16, 179);
	// Half the draw opacity, half the change.
	EXPECT_EQ(gradient->factorAtRow(0, 0.5), 62259);
}

TEST(CGradientBase, ClampsFactorsBelowZeroAndLimitsBytesTo255)
{
	zem_test::CFrameTestWindow window(
		panelWithGradient("mult-top='-5' mult-center='1' mult-bottom='3'"), 40, 100);
	ASSERT_EQ(window.error, "");
	zem_test::placeView(window.view("panel"), 0, 0, 40, 100);
	auto* gradient = window.view<CGradientBase>("panel.gradient");
	CLinearBitmap picture;
	window.paint(picture);
	EXPECT_EQ(gradient->factorAtRow(0, 1.0), 0);
	EXPECT_EQ(zem_test::pixelRgb(picture, 20, 0), "0,0,0");
	// Row 99 has the factor 1 + 0.98 * 2 = 2.96, and 128 times that is about 379, so the byte
	// stops at 255.
	EXPECT_EQ(zem_test::pixelRgb(picture, 20, 99), "f,f,f");
}

TEST(CGradientBase, RgbModePaintsOpaqueStopsAtAnyDrawOpacityButZero)
{
	// The colours are decimal 0xRRGGBB: pure red, green and blue.
	const std::string stops = "is-rgb-mode='true' color-top='16711680' color-center='65280' color-bottom='255'";
	for (const char* opacity : {"1", "0.3"})
	{
		zem_test::CFrameTestWindow window(panelWithGradient(stops + " draw-opacity='" + opacity + "'"), 40, 100);
		ASSERT_EQ(window.error, "");
		zem_test::placeView(window.view("panel"), 0, 0, 40, 100);
		CLinearBitmap picture;
		window.paint(picture);
		EXPECT_EQ(zem_test::pixelRgb(picture, 20, 0), "f,0,0") << opacity;
		EXPECT_EQ(zem_test::pixelRgb(picture, 20, 50), "0,f,0") << opacity;
		// Row 99: u = 1.98.
		const std::uint8_t* bottom = picture.pixelAt(20, 99);
		// Green is 255 * 0.02 = 5.1 and blue 255 * 0.98 = 249.9, which must round up to 250.
		EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2], bottom[3]}), (std::vector<int>{0, 5, 250, 255}));
	}
}

// Draw opacity 0, and an area of no height (whose relative rows would be 0 / 0), leave the
// pixels as they were.
TEST(CGradientBase, DrawsNothingAtDrawOpacityZeroOrWithoutHeight)
{
	zem_test::CFrameTestWindow window(
		panelWithGradient(std::string(kPanelProfile) + " draw-opacity='0'") +
			"<ui:frame-base name='flat' image-set='shared::is.frame' color='Panel'><ui:gradient-base name='gradient' "
			"placement='overlay' width='100%' height='0' is-rgb-mode='true' color-top='16711680'/></ui:frame-base>",
		100, 100);
	ASSERT_EQ(window.error, "");
	zem_test::placeView(window.view("panel"), 0, 0, 40, 100);
	// This panel starts at column 50, so column 70 samples it 20 columns in, as column 20 does the
	// first.
	zem_test::placeView(window.view("flat"), 50, 0, 40, 100);
	CLinearBitmap picture;
	window.paint(picture);
	for (int row : {0, 50, 99})
	{
		EXPECT_EQ(zem_test::pixelRgb(picture, 20, row), "8,8,8") << row;
		EXPECT_EQ(zem_test::pixelRgb(picture, 70, row), "8,8,8") << row;
	}
	EXPECT_EQ(window.view<CGradientBase>("flat.gradient")->factorAtRow(0, 1.0), CGradientBase::kUnitFactor);
}

} // namespace
} // namespace ZEM_UNITY_ID
