#pragma once

#include <string>
#include <vector>

namespace zem {
class CFont;
}

namespace zem::tools {

// One font line of the fonts manifest.
struct CFontRecipe
{
	std::string name;
	std::string face;
	double height = 0.0;
	double ascent = 0.0;
	double descent = 0.0;
	double extra = 0.0;
};

// Renders the editor's glyph set from a face with FreeType (hinted, 8-bit coverage) into a
// bitmap font: one raw 1-byte layer per glyph at scale 2.0, pen on the baseline (offsetY =
// -bitmap top), fractional advance in 2× pixels.
class CFontRasterizer
{
public:
	// The code points every editor font holds; 164 is the replacement glyph.
	static const std::vector<char32_t>& codePoints();

	// False with a message when the face cannot be read or lacks a code point.
	static bool render(const CFontRecipe& recipe, const std::string& facePath, CFont& font, std::string& error);
	// Lines "name face height ascent descent extra"; '#' starts a comment. Errors name file and line.
	static bool readManifest(const std::string& path, std::vector<CFontRecipe>& recipes, std::string& error);
};

} // namespace zem::tools
