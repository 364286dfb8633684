/*
 * Measures the font's dot at a scale and leaves its image and widths in the fields that cut reads;
 * dot is set last, so a failed measurement keeps cut from cutting.
 */
#include "UI/CLineEllipsis.h"

#include "Core/CNumberRounding.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

#include <cmath>

namespace zem {

bool CLineEllipsis::takeDots(const CFont* font, double scale)
{
	dot = nullptr;
	dotsWidth = 0.0;
	if (font == nullptr)
		return false;
	CImage* image = font->glyphOrReplacement(U'.');
	const CImageLayer* layer = image != nullptr && image->layers.count() > 0 ? image->layers[0] : nullptr;
	if (layer == nullptr)
		return false;
	double advance = layer->advance * scale * layer->invScale;
	if (!std::isfinite(advance))
		advance = 0.0;
	// An advance of 3.6 gives 3, 3 and 4, so dotsWidth is 10.
	dotWidths[0] = std::floor(advance);
	dotWidths[1] = std::floor(advance);
	dotWidths[2] = roundHalfAway(advance);
	dotsWidth = dotWidths[0] + dotWidths[1] + dotWidths[2];
	dot = image;
	return true;
}

} // namespace zem
