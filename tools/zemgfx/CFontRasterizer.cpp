/*
 * Renders a fixed set of characters from a font face into the glyph images of a CFont, using
 * FreeType. The recipe gives the height of the capital H, so the code first searches for the size
 * at which the hinted H has that many rows, then renders every character at it. Glyph bitmaps hold
 * twice the recipe's resolution, while the line metrics are copied from the recipe unchanged.
 * readManifest() supplies the recipes, one per line.
 */
#include "tools/zemgfx/CFontRasterizer.h"

#include "Core/CZemMemAllocator.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "tools/zemgfx/CManifestLines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <sstream>

namespace zem::tools {

namespace {

// Lists the codes in ascending order. Every face must have all of them, since render() stops at
// the first one missing. The jumps over 215 and 247 leave out the multiplication and division
// signs.
std::vector<char32_t> makeCodePoints()
{
	std::vector<char32_t> points;
	auto span = [&](char32_t first, char32_t last) {
		for (char32_t c = first; c <= last; ++c)
			points.push_back(c);
	};
	span(32, 126);
	for (char32_t c : {161, 164, 170, 181, 183, 186})
		points.push_back(c);
	span(191, 214);
	span(216, 246);
	span(248, 255);
	for (char32_t c : {305, 321, 322, 338, 339, 352, 353, 376, 381, 382, 402, 731, 915, 920, 931, 934, 937, 945, 948,
			 949, 956, 960, 963, 964, 966, 8710})
		points.push_back(c);
	return points;
}

// Closes the library and the face on every path out.
struct CFreeType
{
	~CFreeType()
	{
		// The face goes first, because closing the library would also free the faces opened from
		// it.
		if (face != nullptr)
			FT_Done_Face(face);
		if (library != nullptr)
			FT_Done_FreeType(library);
	}
	FT_Library library = nullptr;
	FT_Face face = nullptr;
};

// The capital H's height as a fraction of the em, from the unscaled outline.
bool capitalHeight(FT_Face face, double& fraction)
{
	const FT_UInt index = FT_Get_Char_Index(face, 'H');
	// Index 0 means the face lacks the character. Unscaled loading gives font units, so 1400 units
	// in an em of 2048 yield about 0.68.
	if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
		return false;
	FT_BBox box;
	FT_Outline_Get_CBox(&face->glyph->outline, &box);
	fraction = static_cast<double>(box.yMax - box.yMin) / face->units_per_EM;
	return fraction > 0.0;
}

// Rows of the hinted capital H at a size in 1/64 pixels per em, or -1.
long capitalRows(FT_Face face, long size)
{
	// At 72 dots per inch a point is a pixel, so the size in 1/64 points is also in 1/64 pixels.
	if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0)
		return -1;
	const FT_UInt index = FT_Get_Char_Index(face, 'H');
	if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0
		|| FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
		return -1;
	return static_cast<long>(face->glyph->bitmap.rows);
}

// Sets the size nearest to the outline's estimate (pixels per em = rows / cap height) at which
// the hinted H is exactly `rows` pixels tall: hinting may round the estimate a pixel off.
bool chooseSize(FT_Face face, long rows, double cap)
{
	// For 20 rows and a cap height of 0.7 this is 20 / 0.7 * 64, about 1829.
	const long estimate = std::lround(static_cast<double>(rows) / cap * 64.0);
	// Searches outwards from the estimate, up to two pixels per em each way, so the closest match
	// wins. The face is left at the size that matched, and render() relies on that.
	for (long delta = 0; delta <= 128; ++delta)
		for (long size : {estimate - delta, estimate + delta})
			if (size > 0 && capitalRows(face, size) == rows)
				return true;
	return false;
}

CImage* glyphImage(const FT_GlyphSlot slot)
{
	const FT_Bitmap& bitmap = slot->bitmap;
	const auto width = static_cast<std::int32_t>(bitmap.width);
	const auto height = static_cast<std::int32_t>(bitmap.rows);
	auto* layer = zemNew<CImageLayer>();
	// The vertical offset is negated because FreeType counts upwards from the baseline. The linear
	// advance is a 16.16 fixed-point number, hence the division.
	layer->init(0, 2.0, width, height, slot->bitmap_left, -slot->bitmap_top, 0, 0, 0,
		static_cast<double>(slot->linearHoriAdvance) / 65536.0, 1, 255, nullptr, 8);
	// The pixels have to be copied now, as the next glyph loaded into the face reuses the slot.
	layer->pixels.reset(width * height);
	for (std::int32_t y = 0; y < height; ++y)
		for (std::int32_t x = 0; x < width; ++x)
			layer->pixels[y * width + x] = bitmap.buffer[y * bitmap.pitch + x];
	auto* image = zemNew<CImage>();
	image->layers.add(layer);
	return image;
}

} // namespace

const std::vector<char32_t>& CFontRasterizer::codePoints()
{
	static const std::vector<char32_t> points = makeCodePoints();
	return points;
}

bool CFontRasterizer::render(const CFontRecipe& recipe, const std::string& facePath, CFont& font, std::string& error)
{
	CFreeType ft;
	if (FT_Init_FreeType(&ft.library) != 0 || FT_New_Face(ft.library, facePath.c_str(), 0, &ft.face) != 0)
	{
		error = "cannot read the face " + facePath;
		return false;
	}
	double cap = 0.0;
	if (!capitalHeight(ft.face, cap))
	{
		error = facePath + " has no outline for 'H'";
		return false;
	}
	// Layers are made at scale 2.0, so a recipe height of 9.5 asks for an H of 19 rows.
	if (!chooseSize(ft.face, std::lround(2.0 * recipe.height), cap))
	{
		error = "no size of " + facePath + " gives 'H' a height of " + std::to_string(std::lround(2.0 * recipe.height)) + " pixels";
		return false;
	}
	for (char32_t code : codePoints())
	{
		const FT_UInt index = FT_Get_Char_Index(ft.face, code);
		if (index == 0)
		{
			error = facePath + " has no glyph for U+" + std::to_string(static_cast<unsigned>(code));
			return false;
		}
		// The pixel mode is tested because glyphImage() reads one grey byte per pixel.
		if (FT_Load_Glyph(ft.face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0
			|| FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL) != 0
			|| ft.face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
		{
			error = "cannot render U+" + std::to_string(static_cast<unsigned>(code)) + " of " + facePath;
			return false;
		}
		font.setImage(static_cast<std::int32_t>(code), glyphImage(ft.face->glyph));
	}
	// Set only after every glyph succeeded; a failure above leaves the font with the glyphs made
	// so far.
	font.fontAscent = recipe.ascent;
	font.fontDescent = recipe.descent;
	font.fontExtra = recipe.extra;
	font.fontHeight = recipe.height;
	return true;
}

bool CFontRasterizer::readManifest(const std::string& path, std::vector<CFontRecipe>& recipes, std::string& error)
{
	return CManifestLines::read(path, [&recipes](std::istringstream& fields, const std::string& where, int, std::string& message) {
		CFontRecipe recipe;
		std::string rest;
		// A seventh word is an error. Testing for not greater than zero also refuses a height that
		// is not a number.
		if (!(fields >> recipe.name >> recipe.face >> recipe.height >> recipe.ascent >> recipe.descent >> recipe.extra) || (fields >> rest)
			|| !(recipe.height > 0.0))
		{
			message = where + "expected name, face, height, ascent, descent and extra";
			return false;
		}
		recipes.push_back(recipe);
		return true;
	}, error);
}

} // namespace zem::tools
