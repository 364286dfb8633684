#pragma once

#include <string>
#include <vector>

namespace zem {
class CImageSet;
class CFont;
}

namespace zem::tools {

// A picture for reviewing the generated art, drawn through the run-time path (scaled copies
// and image blits): every glyph of every font on its baseline with the line box, and every
// image of every set on a checkerboard with a test colour per slot; each at 1× and at 2×.
class CContactSheet
{
public:
	static constexpr int kWidth = 1600;

	// Sets are drawn in the order given; fonts when isFont.
	static bool write(const std::vector<CImageSet*>& sets, bool isFont, const std::string& pngPath, std::string& error);
};

} // namespace zem::tools
