#include "UI/CCaptionText.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDrawRegion.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/LogCapture.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/TextWrapperSupport.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// A view that shows one caption text in its whole area, as the caption view will.
class CCaptionTextTestView : public CView
{
public:
	bool prepareDraw() override
	{
		placeCaption();
		return caption.prepareGlyphs();
	}
	void draw(CSector& sector) override
	{
		const CDrawRegion* region = getDrawRegion(1);
		CIntRect clip;
		if (region != nullptr && clipDrawRegion(*region, sector, clip))
			caption.drawGlyphs(sector, clip);
	}
	void placeCaption()
	{
		caption.owner = this;
		caption.scale = visualScale();
		caption.measure(caption.textWidth, caption.textHeight, false);
		const CAreaRect& total = viewArea()->totalRect();
		caption.boxX = total.x;
		caption.boxY = total.y;
		caption.boxWidth = total.width;
		caption.boxHeight = total.height;
	}

	CCaptionText caption;
};

// A solid glyph or image, so that what is drawn shows; offsetY places its top relative to
// the baseline.
CImage* makeSolidImage(int width, int height, int offsetY, double advance)
{
	std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * height, 255);
	auto* layer = zemNew<CImageLayer>();
	layer->init(0, 1.0, width, height, 0, offsetY, 0, 0, 0, advance, 1, 128, source.data(), 8);
	layer->encodePixels(source.data(), 8);
	auto* image = zemNew<CImage>();
	image->layers.add(layer);
	return image;
}

// Caption views "c0" … in a window at a scale, painted on the calling thread. The synthetic
// font: solid 8 × 10 glyphs on a 10-pixel advance, ascent 8, descent 2; "z" advances 10.37.
// "is.button#Check" is a solid 6 × 6 image. Colours: "Text" white, "Shadow" red, "Action" green.
class CCaptionWindow
{
public:
	CCaptionWindow(int views, double scale, double width = 320, double height = 200)
	{
		zem_test::registerViewTag<CCaptionTextTestView>("test:caption-text");
		fonts = std::make_unique<CFontObject>();
		zem_test::fillTextTestFonts(*fonts);
		for (CFont* style : fonts->styles)
		{
			for (int code = 33; code < 127; ++code)
				style->setImage(code, makeSolidImage(8, 10, -8, 10.0));
			style->setImage('z', makeSolidImage(8, 10, -8, 10.37));
		}
		auto* buttons = dynamic_cast<CImageSetObject*>(tree.root->findObject(CString("is.button")));
		if (buttons != nullptr)
		{
			buttons->imageSet->ranges[CString("Check")] = {5, 5};
			buttons->imageSet->setImage(5, makeSolidImage(6, 6, 0, 0.0));
		}
		std::string body = "<ui:view name='main'>";
		for (int i = 0; i < views; ++i)
			body += "<test:caption-text name='c" + std::to_string(i) + "'/>";
		root = zem_test::loadViewTree("test/captiontext/tree.xml", body + "</ui:view>", error);
		if (root == nullptr || !error.empty())
			return;
		CDynamicPalette& palette = *zem_test::paletteOf(root);
		text = zem_test::setLinearPaletteColor(palette, "Text", 255, 255, 255);
		shadow = zem_test::setLinearPaletteColor(palette, "Shadow", 255, 0, 0);
		action = zem_test::setLinearPaletteColor(palette, "Action", 0, 255, 0);
		harness = std::make_unique<zem_test::CViewPaintHarness>(zem_test::findIn(root, "main"), 0);
		zem_test::findIn(root, "main")->viewArea()->viewScale()->visualScale = scale;
		harness->openWindow(width, height, scale);
		for (int i = 0; i < views; ++i)
		{
			CCaptionTextTestView* v = view(i);
			v->viewArea()->viewScale()->visualScale = scale;
			v->getColorSlots()->setSlotName(0, CString("/Text"));
			v->getColorSlots()->setSlotName(1, CString("/Shadow"));
			v->caption.fontObject = fonts.get();
			v->caption.owner = v;
			v->caption.scale = scale;
		}
	}
	~CCaptionWindow()
	{
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	CCaptionWindow(const CCaptionWindow&) = delete;
	CCaptionWindow& operator=(const CCaptionWindow&) = delete;

	CCaptionTextTestView* view(int i) const
	{
		return zem_test::findIn<CCaptionTextTestView>(root, ("main.c" + std::to_string(i)).c_str());
	}
	void settle()
	{
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(harness->layout(), "");
	}
	void paint(CLinearBitmap& window)
	{
		settle();
		harness->invalidateAll();
		harness->paint();
		harness->compose(window);
	}

	zem_test::CTextTestTree tree;
	zem_test::CSharedObjectScope shared;
	std::unique_ptr<CFontObject> fonts;
	CObject* root = nullptr;
	std::string error;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	const CColor* text = nullptr;
	const CColor* shadow = nullptr;
	const CColor* action = nullptr;
};

// Sets the caption's text and box, measures it and places its glyphs.
void prepare(CCaptionText& caption, const char* text, double x, double y, double width, double height)
{
	caption.text = CString(text);
	caption.boxX = x;
	caption.boxY = y;
	caption.boxWidth = width;
	caption.boxHeight = height;
	caption.measure(caption.textWidth, caption.textHeight, false);
	ASSERT_TRUE(caption.prepareGlyphs());
}

std::vector<std::int32_t> glyphXs(const CCaptionText& caption)
{
	std::vector<std::int32_t> xs;
	for (const CCaptionText::CGlyph& glyph : caption.glyphs())
		xs.push_back(glyph.x);
	return xs;
}

// A pixel as "r,g,b", each channel to the nearest 16th step ("f" for 255).
std::string rgb(const CLinearBitmap& bitmap, int x, int y)
{
	const std::uint8_t* p = bitmap.pixelAt(x, y);
	std::string result;
	for (int c = 0; c < 3; ++c)
		result += (c > 0 ? "," : "") + std::string(1, "0123456789abcdef"[(p[c] + 8) / 17]);
	return result;
}

TEST(CCaptionText, MeasuresWholeOrFineAdvances)
{
	CCaptionWindow window(1, 1.0);
	ASSERT_EQ(window.error, "");
	CCaptionText& caption = window.view(0)->caption;
	struct
	{
		const char* text;
		double scale;
		bool fine;
		double width, height;
	} cases[] = {
		{"ab", 1.0, false, 20.0, 10.0},
		{"az", 1.0, false, 20.0, 10.0},
		{"az", 1.0, true, 20.37, 10.0},
		// Only the last advance keeps its fraction; the others are floored.
		{"zz", 1.0, true, 20.37, 10.0},
		{"zz", 1.5, false, 15.0 + 16.0, 15.0},
		{"zz", 1.5, true, 15.0 + 15.555, 15.0},
		// An image adds its rounded width and raises the height past the line when taller.
		{"[IMG=is.button#Color]", 1.0, false, 16.0, 16.0},
		{"a[IMG=is.button#Check]", 2.0, false, 20.0 + 12.0, 20.0},
		{"", 1.0, true, 0.0, 0.0},
	};
	for (const auto& c : cases)
	{
		caption.text = CString(c.text);
		caption.scale = c.scale;
		double width = -1.0;
		double height = -1.0;
		caption.measure(width, height, c.fine);
		EXPECT_NEAR(width, c.width, 1e-9) << c.text << " at " << c.scale;
		EXPECT_NEAR(height, c.height, 1e-9) << c.text << " at " << c.scale;
	}
}

TEST(CCaptionText, WithoutAFontMeasuresNothingAndKeepsItsGlyphs)
{
	CCaptionWindow window(1, 1.0);
	ASSERT_EQ(window.error, "");
	CCaptionText& caption = window.view(0)->caption;
	ASSERT_NO_FATAL_FAILURE(prepare(caption, "ab", 0, 0, 50, 10));
	ASSERT_EQ(caption.glyphs().count(), 2);
	caption.fontObject = nullptr;
	double width = -1.0;
	double height = -1.0;
	caption.measure(width, height, false);
	EXPECT_EQ(width, 0.0);
	EXPECT_EQ(height, 0.0);
	EXPECT_FALSE(caption.prepareGlyphs());
	EXPECT_EQ(caption.glyphs().count(), 2);
}

TEST(CCaptionText, PlacesByAlignmentMarginAndInset)
{
	CCaptionWindow window(1, 2.0);
	ASSERT_EQ(window.error, "");
	CCaptionText& caption = window.view(0)->caption;
	struct
	{
		int alignH;
		double margin, inset, boxWidth;
		std::vector<std::int32_t> xs;
	} cases[] = {
		// 40 pixels of text at scale 2 in a box from x 10.
		{1, 0.0, 0.0, 100, {70, 90}},
		// Margin 2 at scale 2: 4 pixels further left; the inset takes its pixels as well.
		{1, 2.0, 0.0, 100, {66, 86}},
		{1, 2.0, 3.0, 100, {63, 83}},
		{0, 2.0, 3.0, 100, {40, 60}},
		// Wider than its box: centring never goes left of the box.
		{0, 0.0, 0.0, 30, {10, 30}},
		{-1, 2.0, 3.0, 100, {10, 30}},
		{7, 0.0, 0.0, 100, {10, 30}},
	};
	for (const auto& c : cases)
	{
		caption.alignH = c.alignH;
		caption.rightMargin = c.margin;
		caption.rightInset = c.inset;
		ASSERT_NO_FATAL_FAILURE(prepare(caption, "ab", 10, 0, c.boxWidth, 40));
		EXPECT_EQ(glyphXs(caption), c.xs) << c.alignH << " " << c.margin << " " << c.inset;
	}
	// Vertically: the 20-pixel line of ascent 16 in a 40-pixel box.
	const struct
	{
		int alignV;
		std::int32_t baseline;
	} vertical[] = {{-1, 5 + 16}, {0, 5 + 10 + 16}, {1, 5 + 20 + 16}};
	for (const auto& c : vertical)
	{
		caption.alignV = c.alignV;
		ASSERT_NO_FATAL_FAILURE(prepare(caption, "a", 10, 5, 100, 40));
		EXPECT_EQ(caption.glyphs()[0].y, c.baseline) << c.alignV;
	}
}

TEST(CCaptionText, OutlineCopiesComeFirst)
{
	for (const double scale : {1.0, 2.0})
	{
		CCaptionWindow window(1, scale);
		ASSERT_EQ(window.error, "");
		CCaptionText& caption = window.view(0)->caption;
		caption.outlineColorIndex = 1;
		ASSERT_NO_FATAL_FAILURE(prepare(caption, "a", 10, 0, 100, 40));
		// Four one-pixel sides, then the diagonals (0.75 at scale 1; 0.75 and 1.5 at scale 2),
		// then the text on top.
		std::vector<std::int32_t> xs = {9, 10, 11, 10};
		std::vector<std::int32_t> dys = {0, -1, 0, 1};
		if (scale == 1.0)
		{
			xs.push_back(11);
			dys.push_back(1);
		}
		else
		{
			xs.insert(xs.end(), {11, 12});
			dys.insert(dys.end(), {1, 2});
		}
		xs.push_back(10);
		dys.push_back(0);
		EXPECT_EQ(glyphXs(caption), xs) << scale;
		const std::int32_t baseline = caption.glyphs()[caption.glyphs().count() - 1].y;
		std::vector<std::int32_t> got;
		for (const CCaptionText::CGlyph& glyph : caption.glyphs())
			got.push_back(glyph.y - baseline);
		EXPECT_EQ(got, dys) << scale;
		caption.outlineColorIndex = -1;
		ASSERT_NO_FATAL_FAILURE(prepare(caption, "a", 10, 0, 100, 40));
		EXPECT_EQ(caption.glyphs().count(), 1);
	}
}

TEST(CCaptionText, MalformedTagsAreLoggedAndSkipped)
{
	CCaptionWindow window(1, 1.0);
	ASSERT_EQ(window.error, "");
	CCaptionText& caption = window.view(0)->caption;
	const struct
	{
		const char* text;
		std::vector<std::int32_t> xs;
		int logged;
	} cases[] = {
		{"a[b]c", {0, 10}, 1},
		// An unclosed "[" ends the text; so does an image tag without "]".
		{"ab[IMG=is.button#Check", {0, 10}, 1},
		{"a[cd", {0}, 1},
		// An image tag without "#": on after its "]".
		{"a[IMG=is.button]c", {0, 10}, 1},
		{"a[x]b[y]", {0, 10}, 2},
		// An unknown image falls back to the set's first one.
		{"[IMG=is.button#Nothing]", {0}, 0},
		{"[IMG=no.set#Check]a", {0}, 0},
	};
	for (const auto& c : cases)
	{
		zem_test::CLogCapture log;
		ASSERT_NO_FATAL_FAILURE(prepare(caption, c.text, 0, 0, 200, 20));
		EXPECT_EQ(glyphXs(caption), c.xs) << c.text;
		std::vector<std::string> lines;
		for (const std::string& line : log.lines)
			if (line.rfind("Errors in caption: ", 0) == 0)
				lines.push_back(line);
		// Once when measured and once when placed.
		ASSERT_EQ(static_cast<int>(lines.size()), 2 * c.logged) << c.text;
		if (c.logged > 0)
		{
			EXPECT_EQ(lines[0].substr(0, lines[0].find(" // ")), std::string("Errors in caption: ") + c.text);
		}
	}
}

TEST(CCaptionText, DrawsImagesTextAndOutlineInTheirColours)
{
	CCaptionWindow window(4, 1.0);
	ASSERT_EQ(window.error, "");
	const struct
	{
		const char* text;
		int alignH;
		int outline;
	} views[] = {
		{"[IMG=is.button#Check] Off", -1, -1},
		{"[IMG=is.button#Check:Action] Off", 0, -1},
		{"a[b]c", 1, -1},
		{"On", 0, 1},
	};
	for (int i = 0; i < 4; ++i)
	{
		CCaptionTextTestView* v = window.view(i);
		v->caption.text = CString(views[i].text);
		v->caption.alignH = views[i].alignH;
		v->caption.outlineColorIndex = views[i].outline;
		v->caption.alignV = 0;
		zem_test::placeView(v, 10, 10 + 40 * i, 120, 30);
		v->getColorSlots()->isDirty = true;
	}
	CLinearBitmap picture;
	zem_test::CLogCapture log;
	window.paint(picture);
	EXPECT_TRUE(zem_test::writePngRgba(ZEM_TEST_OUTPUT_DIR "/caption-text.png", picture));
	// Images are centred on the box: the 6 × 6 check at y 22 … 27 of the 30-pixel box at 10.
	EXPECT_EQ(rgb(picture, 12, 24), "f,f,f");
	EXPECT_EQ(rgb(picture, 12, 20), "0,0,0");
	// Then a space and "Off" on the 10-pixel line: "O" from x 10 + 6 + 10.
	EXPECT_EQ(rgb(picture, 27, 26), "f,f,f");
	EXPECT_EQ(rgb(picture, 24, 26), "0,0,0");
	// The image in the palette's "Action", the text still in the text colour.
	const int left = 10 + (120 - 46) / 2;
	EXPECT_EQ(rgb(picture, left + 2, 64), "0,f,0");
	EXPECT_EQ(rgb(picture, left + 17, 66), "f,f,f");
	// "a" and "c" right-aligned, nothing for the malformed tag between them.
	EXPECT_EQ(rgb(picture, 10 + 120 - 20 + 2, 106), "f,f,f");
	EXPECT_EQ(rgb(picture, 10 + 120 - 10 + 2, 106), "f,f,f");
	EXPECT_EQ(rgb(picture, 10 + 120 - 10 - 1, 106), "0,0,0");
	// The outline shows one pixel left of the text, red; the text lies on top.
	const int on = 10 + (120 - 20) / 2;
	EXPECT_EQ(rgb(picture, on - 1, 146), "f,0,0");
	EXPECT_EQ(rgb(picture, on + 2, 146), "f,f,f");
}

} // namespace
} // namespace ZEM_UNITY_ID
