#pragma once

#include <cstdint>

namespace zem {

class CColor;
class CImageLayerData;

// An encoded image layer prepared for drawing with a colour and an opacity; drawn by
// CLinearBitmap::blitImage as often as needed. Prepared on the main thread, drawn on render
// threads.
struct CImageBlit
{
	std::int32_t width = 0;
	std::int32_t height = 0;
	std::int32_t offsetX = 0;
	std::int32_t offsetY = 0;
	// The colour's ramp; may be null only for four-byte layers.
	const std::uint8_t* ramp = nullptr;
	const CImageLayerData* layer = nullptr;
	// Stored bytes per pixel: 1 coverage, 2 ramp index and alpha, 4 red, green, blue, alpha.
	std::int32_t channels = 0;
	// Q15; 0 draws nothing.
	std::int32_t opacity = 0;
	// Arguments of a set-up that waits for a scaled copy of the layer; not read by the blit.
	double pendingOpacity = 0.0;
	const CColor* pendingColour = nullptr;
	bool pendingOpacityIsFinal = false;
	// opacity below the store threshold: the blending handlers draw.
	bool translucent = false;
};

// Fills the record; unless opacityIsFinal the colour's opacity multiplies opacity. Below 0.005,
// for an empty or raw layer, or without the ramp a one- or two-byte layer needs, the record
// draws nothing.
void setupImageBlit(CImageBlit& blit, const CImageLayerData& layer, const CColor& colour, bool opacityIsFinal,
	double opacity);

} // namespace zem
