#include "UI/Controls/CFrameBand.h"

#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

std::string bandXml(const char* name, const std::string& attributes)
{
	return std::string("<ui:frame-band name='") + name +
		"' image-set='shared::is.frame' color='Frame' has-borders='true' has-center='true' "
		"colorized-bands-color-modifier='Shadow' " +
		attributes + "/>";
}

std::string setColor(CObject* view, const char* value)
{
	return zem_test::takeText(view->setAttr(CString("color"), CString(value), true));
}

TEST(CFrameBand, ReadsHexColoursAsTheColourArithmeticDoes)
{
	const struct
	{
		const char* text;
		std::int32_t value;
	} cases[] = {
		{"#ff8000", 0xff8000},
		// Four digits: red 0, green 255, blue 128.
		{"#ff80", 65408},
		{"#zz0000", -1},
		{"#", -1},
		{"#ff8000aa", 0xff8000},
		{"#-12345", -1},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CFrameBand::parseHexColor(CString(c.text)), c.value) << c.text;
}

// A literal colour makes the band's record, a palette name frees it and draws a plain frame,
// and a literal again makes a new one; the literal is tinted by the modifier and drawn at the
// colour opacity (none given: fully transparent).
TEST(CFrameBand, ALiteralColourTintsTheFrameAndAPaletteNameFreesIt)
{
	zem_test::CFrameTestWindow window(bandXml("band", "color-opacity='1'") + bandXml("clear", ""), 200, 100);
	ASSERT_EQ(window.error, "");
	auto* band = window.view<CFrameBand>("band");
	auto* clear = window.view<CFrameBand>("clear");
	ASSERT_NE(band, nullptr);
	ASSERT_NE(clear, nullptr);
	// The test palette's colours came after the views looked their modifier up.
	band->readSettings();
	clear->readSettings();
	zem_test::placeView(band, 10, 10, 60, 60);
	zem_test::placeView(clear, 100, 10, 60, 60);
	EXPECT_EQ(band->colorModifier, window.shadow);

	ASSERT_EQ(setColor(band, "#ff8000"), "");
	ASSERT_EQ(setColor(clear, "#ff8000"), "");
	ASSERT_NE(band->bandRecord, nullptr);
	EXPECT_EQ(band->bandRecord->color.opacity, 1.0);
	EXPECT_EQ(clear->bandRecord->color.opacity, 0.0);
	CLinearBitmap picture;
	window.paint(picture);
	// The literal normalised to full luminance (red clipped, green raised: a yellower orange),
	// turned by the red modifier's hue (none), at the modifier's saturation and value.
	EXPECT_EQ(zem_test::pixelRgb(picture, 40, 40), "f,b,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 12, 12), "f,b,0");
	EXPECT_EQ(band->fillColor, &band->bandRecord->color);
	EXPECT_EQ(band->bandColor, &band->bandRecord->color);
	EXPECT_EQ(zem_test::pixelRgb(picture, 130, 40), "0,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 102, 12), "0,0,0");

	ASSERT_EQ(setColor(band, "Panel"), "");
	EXPECT_EQ(band->bandRecord, nullptr);
	EXPECT_EQ(zem_test::text(band->getColorSlots()->baseColor), "Panel");
	window.paint(picture);
	EXPECT_EQ(band->bandColor, nullptr);
	EXPECT_EQ(zem_test::pixelRgb(picture, 40, 40), "8,8,8");

	ASSERT_EQ(setColor(band, "#zz0000"), "");
	ASSERT_NE(band->bandRecord, nullptr);
	window.paint(picture);
	// White turned by red's hue: red at the modifier's saturation and value.
	EXPECT_EQ(zem_test::pixelRgb(picture, 40, 40), "f,0,0");
}

// Without a palette modifier the normalised literal itself is drawn.
TEST(CFrameBand, WithoutAModifierTheLiteralIsDrawnNormalised)
{
	zem_test::CFrameTestWindow window(
		"<ui:frame-band name='band' image-set='shared::is.frame' color='#00ff00' has-borders='true' has-center='true' "
		"color-opacity='1'/>",
		100, 100);
	ASSERT_EQ(window.error, "");
	auto* band = window.view<CFrameBand>("band");
	ASSERT_NE(band, nullptr);
	zem_test::placeView(band, 10, 10, 60, 60);
	// The authored literal came before its opacity: the band still draws it opaque.
	ASSERT_NE(band->bandRecord, nullptr);
	EXPECT_EQ(band->bandRecord->color.opacity, 1.0);
	CLinearBitmap picture;
	window.paint(picture);
	const std::uint8_t* centre = picture.pixelAt(40, 40);
	EXPECT_EQ(centre[0], 0);
	EXPECT_GT(centre[1], 200);
	EXPECT_EQ(centre[2], 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
