/*
 * Checks the font manifest reader, the rasterizer and the fonts embedded in the plug-in against
 * each other. readManifest gives a CFontRecipe per font, render draws one from a face file, and
 * loadEditorFont fetches the embedded counterpart by the recipe's name. The tests compare metrics,
 * glyph layers and bytes, then draw three glyphs into a bitmap to see that they share a baseline.
 */
#include "tools/zemgfx/CFontRasterizer.h"

#include "Core/CResourceReader.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CFont;
using zem::CStaticInit;
using zem::tools::CFontRasterizer;
using zem::tools::CFontRecipe;

namespace {

std::vector<CFontRecipe> editorFontRecipes()
{
	std::vector<CFontRecipe> recipes;
	std::string error;
	EXPECT_TRUE(CFontRasterizer::readManifest(std::string(ZEM_TEST_SOURCE_ROOT) + "/Gfx/Sources/Fonts.txt", recipes, error))
		<< error;
	return recipes;
}

// The embedded font of that name, as the font objects load it.
void loadEditorFont(const std::string& name, CFont& font)
{
	// The tests here do not run the plug-in's start-up, so the resources are registered before the
	// load that looks for them.
	zem::CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
	const std::string path = "../../../Gfx/Fonts/" + name + ".fnt";
	// A failed ASSERT leaves only this helper; the calling test goes on with the font as it is.
	ASSERT_EQ(zem_test::takeFirstLine(font.load(zem::CString(path.c_str()))), "") << path;
}

const zem::CImageLayer& glyph(const CFont& font, char32_t code)
{
	// The layer belongs to the font, which must outlive the reference, and the code must be one
	// the font has an image for.
	return *font.imageAt(static_cast<std::int32_t>(code))->layers[0];
}

} // namespace

TEST(CFontRasterizer, ManifestErrorsNameFileAndLine)
{
	zem_test::TempFolder folder;
	const struct
	{
		const char* text;
		const char* expected;
	} cases[] = {
		{"# comment\nbase DejaVuSans.ttf 10.5 14.5 3.25 3.0\nsmall DejaVuSans.ttf 7.5 9.875\n", ":3: expected"},
		{"base DejaVuSans.ttf 10.5 14.5 3.25 3.0 extra\n", ":1: expected"},
		{"base DejaVuSans.ttf -1 14.5 3.25 3.0\n", ":1: expected"},
	};
	for (const auto& c : cases)
	{
		folder.write("fonts.txt", c.text);
		std::vector<CFontRecipe> recipes;
		std::string error;
		EXPECT_FALSE(CFontRasterizer::readManifest(folder.file("fonts.txt"), recipes, error)) << c.text;
		// Comments count as lines, so the short third line of the first case is reported as ":3:".
		EXPECT_NE(error.find(folder.file("fonts.txt") + c.expected), std::string::npos) << error;
	}
	CFont font;
	std::string error;
	EXPECT_FALSE(CFontRasterizer::render(editorFontRecipes().at(0), folder.file("missing.ttf"), font, error));
	EXPECT_NE(error.find("missing.ttf"), std::string::npos) << error;
}

// Every embedded font: the glyph set at its code points and nothing else, exact metrics, one
// raw coverage layer per glyph at 2.0, and the same bytes as a new rendering.
TEST(CFontRasterizer, EditorFontsHoldTheGlyphSet)
{
	const std::vector<CFontRecipe> recipes = editorFontRecipes();
	ASSERT_EQ(recipes.size(), 9u);
	const std::vector<char32_t>& codes = CFontRasterizer::codePoints();
	ASSERT_EQ(codes.size(), 190u);
	const std::set<char32_t> wanted(codes.begin(), codes.end());
	for (const CFontRecipe& recipe : recipes)
	{
		SCOPED_TRACE(recipe.name);
		CFont font;
		loadEditorFont(recipe.name, font);
		EXPECT_EQ(font.fontHeight, recipe.height);
		EXPECT_EQ(font.fontAscent, recipe.ascent);
		EXPECT_EQ(font.fontDescent, recipe.descent);
		EXPECT_EQ(font.fontExtra, recipe.extra);
		EXPECT_EQ(font.ranges.count(), 0);
		ASSERT_EQ(font.images.count(), 8711);
		for (std::int32_t code = 0; code < font.images.count(); ++code)
		{
			const zem::CImage* image = font.images[code];
			// Fails both ways: for a wanted code without an image and for an image at a code
			// outside the set. The table is indexed by code point, so the unwanted slots are null.
			ASSERT_EQ(image != nullptr, wanted.count(static_cast<char32_t>(code)) == 1) << code;
			if (image == nullptr)
				continue;
			ASSERT_EQ(image->layers.count(), 1) << code;
			const zem::CImageLayer& layer = *image->layers[0];
			EXPECT_EQ(layer.scale, 2.0);
			EXPECT_EQ(layer.bytesPerPixel, 1);
			EXPECT_FALSE(layer.isEncoded);
			EXPECT_GT(layer.advance, 0.0) << code;
		}
		// The space has no pixels, yet the loop above requires its advance to be positive.
		EXPECT_EQ(glyph(font, ' ').width, 0);
		EXPECT_EQ(font.imageAt(8364), nullptr);

		CFont fresh;
		std::string error;
		ASSERT_TRUE(CFontRasterizer::render(recipe, std::string(ZEM_DEJAVU_FACES) + "/" + recipe.face, fresh, error)) << error;
		// Differs as soon as the embedded font no longer matches its recipe, the face file or the
		// rasterizer.
		EXPECT_EQ(zem_test::bytesOf(fresh), zem_test::bytesOf(font));
	}
}

// Pens on one baseline: "H" and "x" end on the row above it, "g" reaches below; "H" is
// 2 × height pixels tall.
TEST(CFontRasterizer, GlyphsSitOnTheBaseline)
{
	for (const CFontRecipe& recipe : editorFontRecipes())
	{
		SCOPED_TRACE(recipe.name);
		CFont font;
		loadEditorFont(recipe.name, font);
		const zem::CImageLayer& capital = glyph(font, 'H');
		EXPECT_EQ(capital.height, std::lround(2.0 * recipe.height));
		// offsetY counts from the baseline to the top row, negative upwards: a height of 10.5
		// points gives 21 pixels, so the offset must be -21.
		EXPECT_EQ(capital.offsetY + capital.height, 0);
		EXPECT_EQ(glyph(font, 'x').offsetY + glyph(font, 'x').height, 0);
		EXPECT_GT(glyph(font, 'g').offsetY + glyph(font, 'g').height, 2);
		// Ascender to descender fits the line box (ascent + descent points at 2×).
		const int extent = -glyph(font, 'd').offsetY + glyph(font, 'g').offsetY + glyph(font, 'g').height;
		EXPECT_LE(extent, std::lround(2.0 * (recipe.ascent + recipe.descent)));
	}

	// Drawn through their copies at 2.0 from pen positions on baseline row 40.
	CFont font;
	loadEditorFont("base", font);
	zem::CColor colour;
	colour.buildLinearRamp(255, 255, 255);
	zem::CLinearBitmap bitmap;
	zem::CErrorChain::release(bitmap.resize(120, 64, true));
	double pen = 4.0;
	std::vector<std::pair<int, int>> columns;
	for (char32_t code : {U'H', U'x', U'g'})
	{
		zem::CImageLayer* copy = font.imageAt(static_cast<std::int32_t>(code))->layers[0]->getScaledLayer(2.0);
		ASSERT_NE(copy, nullptr);
		zem::CImageBlit blit;
		zem::setupImageBlit(blit, *copy, colour, true, 1.0);
		// Same truncation and offset as for the blit below, so the column range follows the drawn
		// glyph.
		const int x = static_cast<int>(pen) + copy->offsetX;
		bitmap.blitImage(blit, static_cast<int>(pen), 40, zem::CIntRect{0, 0, 120, 64});
		columns.emplace_back(x, x + copy->width);
		// pen keeps its fraction, so truncating the drawn position adds up no error from glyph to
		// glyph.
		pen += glyph(font, code).advance;
	}
	// Rows are scanned downwards and each hit overwrites the last, so the result is the lowest row
	// with a pixel above 128, or -1 for none.
	auto lowestInk = [&](int from, int to) {
		int lowest = -1;
		for (int y = 0; y < 64; ++y)
			for (int x = from; x < to; ++x)
				if (bitmap.pixelAt(x, y)[0] > 128)
					lowest = y;
		return lowest;
	};
	EXPECT_EQ(lowestInk(columns[0].first, columns[0].second), 39);
	EXPECT_EQ(lowestInk(columns[1].first, columns[1].second), 39);
	EXPECT_GT(lowestInk(columns[2].first, columns[2].second), 40);
}

} // namespace
} // namespace ZEM_UNITY_ID
