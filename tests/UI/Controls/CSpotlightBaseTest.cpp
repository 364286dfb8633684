#include "UI/Controls/CSpotlightBase.h"

#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

std::string lightXml(const char* name, const std::string& attributes)
{
	return std::string("<ui:spotlight-base name='") + name + "' color='Light' " + attributes + "/>";
}

// A window with a light colour (white, opacity 1 unless given) looked up by its lights.
struct CLightWindow
{
	CLightWindow(const std::string& body, double width, double height, double opacity = 1.0, double scale = 1.0)
		: window(body, width, height, scale)
	{
		if (!window.error.empty())
			return;
		light = zem_test::setPaletteColor(*zem_test::paletteOf(window.root), "Light", 255, 255, 255, opacity);
		if (light == nullptr)
			return;
		// A linear ramp has opacity 1.
		light->buildLinearRamp(255, 255, 255);
		light->opacity = opacity;
	}
	CSpotlightBase* view(const char* name)
	{
		auto* found = window.view<CSpotlightBase>(name);
		if (found != nullptr)
			found->lookUpColor();
		return found;
	}

	zem_test::CFrameTestWindow window;
	CColor* light = nullptr;
};

TEST(CSpotlightBase, PlacesItsCentreAndRadiusByPercentagesAndViewUnits)
{
	const struct
	{
		const char* attributes;
		double scale;
		double x, y, width, height;
		double centerX, centerY, radius;
	} cases[] = {
		// 30 % of the 800-pixel window, then -75 % of the view's x of 100.
		{"brightness='1' center-x='30%' center-y='50%' offset-x='-75%' offset-y='0' radius='65%' use-window-size-center='true'", 1.0, 100,
			0, 200, 100, 165, 200, 130},
		// 65 % of the larger side of 300 by 200; percentages of the view's own size.
		{"brightness='1' center-x='50%' center-y='50%' radius='65%'", 1.0, 0, 0, 300, 200, 150, 100, 195},
		// Plain numbers are view units at the visual scale; a bad number reads 0.
		{"brightness='1' center-x='10' center-y='x' offset-x='12' offset-y='0' radius='20'", 2.0, 0, 0, 100, 100, 44, 0, 40},
	};
	for (const auto& c : cases)
	{
		CLightWindow lit(lightXml("light", c.attributes), 800, 400, 1.0, c.scale);
		ASSERT_EQ(lit.window.error, "");
		CSpotlightBase* light = lit.view("light");
		ASSERT_NE(light, nullptr);
		zem_test::placeView(light, c.x, c.y, c.width, c.height);
		CLinearBitmap picture;
		lit.window.paint(picture);
		EXPECT_DOUBLE_EQ(light->centerX, c.centerX) << c.attributes;
		EXPECT_DOUBLE_EQ(light->centerY, c.centerY) << c.attributes;
		EXPECT_DOUBLE_EQ(light->radius, c.radius) << c.attributes;
	}
}

TEST(CSpotlightBase, FallsOffFromTheFullWeightAtTheCentre)
{
	CLightWindow lit(lightXml("light", "center-x='50%' center-y='50%' radius='40' brightness='1'"), 100, 100);
	ASSERT_EQ(lit.window.error, "");
	CSpotlightBase* light = lit.view("light");
	ASSERT_NE(light, nullptr);
	zem_test::placeView(light, 0, 0, 100, 100);
	CLinearBitmap picture;
	lit.window.paint(picture);
	EXPECT_EQ(light->falloff[0], 32768.0);
	// x = 1 (i = 1 / 0.07): close to e^-1.
	EXPECT_NEAR(light->weightAt(1.0 / 0.07) / 32768.0, 0.3683, 0.0005);
	// At the radius, x = 2.25.
	EXPECT_NEAR(light->weightAt(2.25 / 0.07) / 32768.0, 0.1048, 0.0005);
	EXPECT_EQ(light->weightAt(1e9), static_cast<std::int32_t>(32768.0 * 0.0017196962734455372));
	// The centre pixel takes the target exactly; a weight of a half floors toward it.
	EXPECT_EQ(zem_test::pixelRgb(picture, 50, 50), "f,f,f");
	EXPECT_EQ(CSpotlightBase::blendChannel(101, 0, 16384), 50);
	EXPECT_EQ(CSpotlightBase::blendChannel(100, 255, 16384), 177);
	// Darker toward the edges, and symmetric about the centre.
	EXPECT_GT(picture.pixelAt(50, 50)[0], picture.pixelAt(70, 50)[0]);
	EXPECT_GT(picture.pixelAt(70, 50)[0], picture.pixelAt(99, 50)[0]);
	EXPECT_EQ(picture.pixelAt(40, 50)[0], picture.pixelAt(60, 50)[0]);
	EXPECT_EQ(picture.pixelAt(50, 40)[0], picture.pixelAt(50, 60)[0]);
}

TEST(CSpotlightBase, RebuildsItsTableOnlyWhenTheWeightScaleChanges)
{
	CLightWindow lit(lightXml("light", "center-x='50%' center-y='50%' radius='40' brightness='1'"), 100, 100);
	ASSERT_EQ(lit.window.error, "");
	CSpotlightBase* light = lit.view("light");
	zem_test::placeView(light, 0, 0, 100, 100);
	CLinearBitmap picture;
	lit.window.paint(picture);
	const std::int32_t builds = light->tableBuildCount;
	lit.window.paint(picture);
	lit.window.paint(picture);
	EXPECT_EQ(light->tableBuildCount, builds);
	lit.light->opacity = 0.5;
	lit.window.paint(picture);
	EXPECT_EQ(light->tableBuildCount, builds + 1);
	EXPECT_EQ(light->falloff[0], 16384.0);
}

// Brightness 0 or a transparent colour change nothing; a radius of 0 or below and a view
// without a colour draw nothing; a weight scale above the full weight is held at it, so that
// no byte overshoots and wraps.
TEST(CSpotlightBase, DegenerateLightsLeaveThePixelsOrClampTheWeight)
{
	const std::string centred = "center-x='50%' center-y='50%' ";
	const struct
	{
		const char* name;
		std::string attributes;
		double opacity;
		const char* centre;
	} cases[] = {
		{"dark", centred + "radius='40' brightness='0'", 1.0, "8,8,8"},
		{"clear", centred + "radius='40' brightness='1'", 0.0, "8,8,8"},
		{"pointlike", centred + "radius='0' brightness='1'", 1.0, "8,8,8"},
		{"inverted", centred + "radius='-5' brightness='1'", 1.0, "8,8,8"},
		{"bright", centred + "radius='40' brightness='2'", 1.0, "f,f,f"},
	};
	for (const auto& c : cases)
	{
		CLightWindow lit("<ui:frame-base name='panel' image-set='shared::is.frame' color='Panel'>" + lightXml(c.name, c.attributes) +
				"</ui:frame-base>",
			100, 100,
			c.opacity);
		ASSERT_EQ(lit.window.error, "");
		zem_test::placeView(lit.window.view("panel"), 0, 0, 100, 100);
		CSpotlightBase* light = lit.view((std::string("panel.") + c.name).c_str());
		ASSERT_NE(light, nullptr);
		zem_test::placeView(light, 0, 0, 100, 100);
		CLinearBitmap picture;
		lit.window.paint(picture);
		EXPECT_EQ(zem_test::pixelRgb(picture, 50, 50), c.centre) << c.name;
		EXPECT_LE(light->tableScale, 32768.0) << c.name;
		// Beyond the radius a bright light only brightens: no byte wrapped to dark.
		EXPECT_GE(picture.pixelAt(99, 99)[0], 128) << c.name;
	}
	CLightWindow unnamed("<ui:spotlight-base name='none' center-x='50%' center-y='50%' radius='40' brightness='1'/>", 100,
		100);
	ASSERT_EQ(unnamed.window.error, "");
	CSpotlightBase* none = unnamed.window.view<CSpotlightBase>("none");
	none->color = nullptr;
	zem_test::placeView(none, 0, 0, 100, 100);
	EXPECT_FALSE(none->prepareDraw());
}

// The light with a panel gradient beneath it, as the editor lays them out: written to
// build/test-output/spotlight-gradient.png.
TEST(CSpotlightBase, LightsAGradientPanelInThePicture)
{
	CLightWindow lit("<ui:frame-base name='panel' image-set='shared::is.frame' color='Panel'><ui:gradient-base name='gradient' placement='overlay' "
					 "width='100%' height='100%' mult-top='0.9' mult-center='1.0' mult-bottom='1.2' draw-opacity='0.66'/>" +
			lightXml("light", "center-x='30%' center-y='20%' offset-x='-75%' offset-y='-75%' radius='320' brightness='1' "
							  "use-window-size-center='true' draw-opacity='0.45'") +
			"</ui:frame-base>",
		600, 300, 0.5);
	ASSERT_EQ(lit.window.error, "");
	zem_test::placeView(lit.window.view("panel"), 0, 0, 600, 300);
	CSpotlightBase* light = lit.view("panel.light");
	ASSERT_NE(light, nullptr);
	zem_test::placeView(light, 0, 0, 600, 300);
	CLinearBitmap picture;
	lit.window.paint(picture);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/spotlight-gradient.png", picture));
	// Brightest at the light's centre (180, 60), darker away from it.
	EXPECT_GT(picture.pixelAt(180, 60)[0], picture.pixelAt(590, 60)[0]);
	EXPECT_GT(picture.pixelAt(180, 60)[0], 128);
	// The gradient: the bottom row brighter than the top row far from the light.
	EXPECT_GT(picture.pixelAt(590, 295)[0], picture.pixelAt(590, 2)[0]);
}

} // namespace
} // namespace ZEM_UNITY_ID
