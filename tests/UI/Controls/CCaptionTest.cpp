#include "UI/Controls/CCaption.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "Other/CImageBlit.h"
#include "UI/CCaptionText.h"
#include "UI/Controls/CFrame.h"
#include "support/ErrorText.h"
#include "support/FrameTestTree.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

std::string set(CObject* object, const char* name, const char* value)
{
	return zem_test::takeText(object->setAttr(CString(name), CString(value), true));
}

TEST(CCaption, CompactSizeFollowsTheTextAtTheScale)
{
	zem_test::CFrameTestWindow window("<ui:caption name='odd' font-name='shared::font.odd' title='w' width='compact'"
									  " height='compact'/><ui:caption name='fixed' font-name='shared::font.test'"
									  " title='abc' width='13' height='compact'/>",
		200, 100, 2.0);
	ASSERT_EQ(window.error, "");
	auto* odd = window.view<CCaption>("odd");
	double width = 0.0;
	double height = 0.0;
	odd->measureText(width, height, false);
	EXPECT_DOUBLE_EQ(width, 37.0);
	EXPECT_NEAR(height, 11.2, 1e-9);
	// The width as measured, the height rounded up to the pixel, both in points.
	EXPECT_DOUBLE_EQ(odd->getAttrDouble("compact-width"), 18.5);
	EXPECT_DOUBLE_EQ(odd->getAttrDouble("compact-height"), 6.0);
	odd->measureText(width, height, true);
	EXPECT_DOUBLE_EQ(width, 37.0);

	auto* fixed = window.view<CCaption>("fixed");
	EXPECT_EQ(zem_test::text(fixed->getAttrString("compact-width")), "13");
	ASSERT_EQ(set(fixed, "title", "a much longer title"), "");
	window.settle();
	EXPECT_EQ(zem_test::text(fixed->getAttrString("compact-width")), "13");
	EXPECT_DOUBLE_EQ(fixed->getAttrDouble("compact-height"), 10.0);
}

TEST(CCaption, AScaleChangeMeasuresAgain)
{
	zem_test::CFrameTestWindow window(
		"<ui:caption name='c' font-name='shared::font.test' title='ab' width='compact' height='compact'/>", 200, 100);
	ASSERT_EQ(window.error, "");
	auto* caption = window.view<CCaption>("c");
	EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), 20.0);
	window.setScale(1.5);
	window.harness->openWindow(200, 100, 1.5);
	window.settle();
	// 15 + 15 pixels at 1.5: the same 20 points, measured at the new scale.
	EXPECT_DOUBLE_EQ(caption->getCaptionText().textWidth, 30.0);
	EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), 20.0);
}

TEST(CCaption, TitleChangesReachTheFrameOnlyWhenTheTextChanges)
{
	zem_test::CFrameTestWindow window("<ui:frame-base name='f' image-set='shared::is.frame' has-borders='true'"
									  " path-caption='.c'><ui:caption name='c' font-name='shared::font.test' title='ab'/>"
									  "</ui:frame-base>",
		200, 100);
	ASSERT_EQ(window.error, "");
	auto* frame = window.view<CFrame>("f");
	auto* caption = window.view<CCaption>("f.c");
	zem_test::placeView(frame, 0, 0, 150, 50);
	window.settle();
	ASSERT_TRUE(frame->prepareDraw());
	EXPECT_FALSE(frame->needsLayout);
	ASSERT_EQ(set(caption, "title", "ab"), "");
	EXPECT_FALSE(frame->needsLayout);
	ASSERT_EQ(set(caption, "title", "abc"), "");
	EXPECT_TRUE(frame->needsLayout);
}

TEST(CCaption, AlignmentsAndFonts)
{
	zem_test::CFrameTestWindow window(
		"<ui:caption name='c' font-name='shared::font.test' title='ab' width='compact' height='compact'/>", 200, 100);
	ASSERT_EQ(window.error, "");
	auto* caption = window.view<CCaption>("c");
	const struct
	{
		const char* value;
		int horizontal, vertical;
	} cases[] = {{"Right", -1, -1}, {"left", -1, -1}, {"", -1, -1}, {"center", 0, 0}, {"right", 1, -1}, {"bottom", -1, 1}};
	for (const auto& c : cases)
	{
		ASSERT_EQ(set(caption, "text-alignment", c.value), "");
		ASSERT_EQ(set(caption, "text-alignment-v", c.value), "");
		EXPECT_EQ(caption->getTextAlignment(), c.horizontal) << c.value;
		EXPECT_EQ(caption->getTextAlignmentV(), c.vertical) << c.value;
	}
	// The same font again measures nothing anew; another one does.
	ASSERT_EQ(zem_test::takeText(caption->setAttrDouble(CString("compact-width"), 99.0, true)), "");
	ASSERT_EQ(set(caption, "font-name", "shared::font.test"), "");
	EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), 99.0);
	ASSERT_EQ(set(caption, "font-name", "shared::font.odd"), "");
	EXPECT_DOUBLE_EQ(caption->getAttrDouble("compact-width"), 20.0);
	// A bad name keeps the font it had.
	EXPECT_NE(set(caption, "font-name", "").find("Attribute 'font-name' is empty"), std::string::npos);
	EXPECT_NE(set(caption, "font-name", "shared::is.frame").find("Font 'shared::is.frame' not found."), std::string::npos);
	EXPECT_NE(caption->getCaptionText().fontObject, nullptr);
}

TEST(CCaption, DrawsInItsTextColourWithAnOptionalOutline)
{
	zem_test::CFrameTestWindow window(
		"<ui:caption name='plain' font-name='shared::font.test' title='ab' text-color='/Text'/>"
		"<ui:caption name='outlined' font-name='shared::font.test' title='ab' text-color='/Text' shadow-color='/Shadow'"
		" text-alignment='center' text-alignment-v='center'/>"
		"<ui:caption name='right' font-name='shared::font.test' title='ab' text-color='/Text' text-alignment='right'"
		" right-side-gap='2'/>",
		200, 100);
	ASSERT_EQ(window.error, "");
	zem_test::placeView(window.view("plain"), 10, 10, 60, 20);
	zem_test::placeView(window.view("outlined"), 10, 40, 60, 20);
	zem_test::placeView(window.view("right"), 100, 10, 60, 20);
	EXPECT_EQ(window.view<CCaption>("plain")->getCaptionText().outlineColorIndex, -1);
	CLinearBitmap picture;
	window.paint(picture);
	EXPECT_EQ(zem_test::pixelRgb(picture, 12, 15), "f,f,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 9, 15), "0,0,0");
	// Centred: 20 pixels from x 30, the outline one pixel further left.
	EXPECT_EQ(zem_test::pixelRgb(picture, 29, 50), "f,0,0");
	EXPECT_EQ(zem_test::pixelRgb(picture, 32, 50), "f,f,f");
	// Right-aligned 2 pixels off the right edge: "b" ends at 157.
	EXPECT_EQ(zem_test::pixelRgb(picture, 145, 15), "f,f,f");
	EXPECT_EQ(zem_test::pixelRgb(picture, 158, 15), "0,0,0");
}

// The placed glyphs' left edges, and whether every glyph ends inside the box's right edge.
std::vector<std::int32_t> glyphXs(const CCaption& caption)
{
	std::vector<std::int32_t> xs;
	for (const CCaptionText::CGlyph& glyph : caption.getCaptionText().glyphs())
		xs.push_back(glyph.x);
	return xs;
}

bool glyphsEndInside(const CCaption& caption, double right)
{
	for (const CCaptionText::CGlyph& glyph : caption.getCaptionText().glyphs())
		if (glyph.image == nullptr || glyph.x + glyph.image->width > right)
			return false;
	return true;
}

// A title wider than its place shows its beginning up to the last glyph that fits with "..."
// behind it, never a space before the dots, inside the place whatever its alignment (the cut of
// read-only text views); a title that fits shows whole. The font: 10-pixel advances, "." too.
TEST(CCaption, ATitleWiderThanItsPlaceEndsWithDotsInsideIt)
{
	zem_test::CFrameTestWindow window(
		"<ui:caption name='c' font-name='shared::font.test' title='ab' text-color='/Text'/>", 200, 100);
	ASSERT_EQ(window.error, "");
	auto* caption = window.view<CCaption>("c");
	// A 50-pixel place from x 10.
	zem_test::placeView(caption, 10, 10, 50, 20);
	const struct
	{
		const char* title;
		const char* alignment;
		std::vector<std::int32_t> xs;
	} cases[] = {
		{"abcdefgh", "left", {10, 20, 30, 40, 50}},
		{"abcdefgh", "center", {10, 20, 30, 40, 50}},
		{"abcdefgh", "right", {10, 20, 30, 40, 50}},
		// The space before "c" would be the last glyph before the dots: it goes as well.
		{"ab cdefgh", "left", {10, 20, 30, 40, 50}},
		{"abcdef", "left", {10, 20, 30, 40, 50}},
		// Five glyphs fill the place exactly: whole.
		{"abcde", "left", {10, 20, 30, 40, 50}},
		{"abcd", "center", {15, 25, 35, 45}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.title) + " " + c.alignment);
		ASSERT_EQ(set(caption, "text-alignment", c.alignment), "");
		ASSERT_EQ(set(caption, "title", c.title), "");
		CLinearBitmap picture;
		window.paint(picture);
		EXPECT_EQ(glyphXs(*caption), c.xs);
		EXPECT_TRUE(glyphsEndInside(*caption, 60));
		// Nothing is drawn right of the place.
		for (int x = 60; x < 100; ++x)
			EXPECT_EQ(zem_test::pixelRgb(picture, x, 15), "0,0,0") << x;
	}
}

// A place narrower than "..." (30 pixels) shows as many dots as fit, or nothing: the cut never
// runs past the place, and a place 0 pixels wide draws nothing.
TEST(CCaption, APlaceNarrowerThanTheDotsShowsOnlyTheDotsThatFit)
{
	zem_test::CFrameTestWindow window(
		"<ui:caption name='c' font-name='shared::font.test' title='abcd' text-color='/Text'/>", 200, 100);
	ASSERT_EQ(window.error, "");
	auto* caption = window.view<CCaption>("c");
	const struct
	{
		double width;
		const char* alignment;
		std::vector<std::int32_t> xs;
	} cases[] = {
		{30, "left", {10, 20, 30}},
		{25, "left", {10, 20}},
		{25, "center", {13, 23}},
		{25, "right", {15, 25}},
		{15, "left", {10}},
		{9, "left", {}},
		{9, "right", {}},
		{0, "left", {}},
		{0, "center", {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + " " + c.alignment);
		ASSERT_EQ(set(caption, "text-alignment", c.alignment), "");
		zem_test::placeView(caption, 10, 10, c.width, 20);
		CLinearBitmap picture;
		window.paint(picture);
		EXPECT_EQ(glyphXs(*caption), c.xs);
		EXPECT_TRUE(glyphsEndInside(*caption, 10 + c.width));
		// Nothing is drawn outside the place.
		for (int x = 0; x < 100; ++x)
		{
			const bool outside = x < 10 || x >= 10 + c.width;
			EXPECT_TRUE(!outside || zem_test::pixelRgb(picture, x, 15) == "0,0,0") << x;
		}
	}
}

// At 175 % the dots and the glyphs before them stay inside the place as well: 17.5-pixel
// advances, floored but the last, in an 87.5-pixel place.
TEST(CCaption, ATitleWiderThanItsPlaceEndsWithDotsInsideItAtScale175)
{
	zem_test::CFrameTestWindow window(
		"<ui:caption name='c' font-name='shared::font.test' title='abcdefgh' text-color='/Text'/>", 200, 100, 1.75);
	ASSERT_EQ(window.error, "");
	auto* caption = window.view<CCaption>("c");
	zem_test::placeView(caption, 17.5, 17.5, 87.5, 35);
	CLinearBitmap picture;
	window.paint(picture);
	// "ab" on floored advances, then the dots: 17, 17 and 18 pixels.
	EXPECT_EQ(glyphXs(*caption), (std::vector<std::int32_t>{18, 35, 52, 69, 86}));
	EXPECT_TRUE(glyphsEndInside(*caption, 105));
}

} // namespace
} // namespace ZEM_UNITY_ID
