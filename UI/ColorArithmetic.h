#pragma once

#include "Other/CColor.h"

#include <cstdint>

namespace zem {

// Colour arithmetic of the colour picker and of the views that tint their colours towards a
// base colour. Components are doubles 0..1. Main thread.

// Hue, saturation and value of an RGB triple; a grey has hue and saturation 0.
void rgbToHsv(double red, double green, double blue, double& hue, double& saturation, double& value);
// The RGB triple of hue, saturation and value.
CColor::CRgb hsvToRgb(double hue, double saturation, double value);
// Scales the triple so that its gamma-2.2 luminance becomes 1 (each component clamped to 0..1).
// Black, whose luminance is 0, stays as it is.
void normalizeLuminance(CColor::CRgb& rgb);

// A tinted colour with the inputs it was built from, owned by the calling view, so that the
// ramp is rebuilt only when an input changes.
struct CColorRampCache
{
	CColorRampCache() { color.opacity = 1.0; }

	CColor color;
	// Not owned.
	const CColor* baseColor = nullptr;
	std::int32_t baseRevision = -1;
	bool isNormalized = false;
	CColor::CRgb lastRgb{-1.0, -1.0, -1.0};
};

// Builds cache.color from rgb (normalised when asked); with a base colour the result keeps the
// base's saturation, value and opacity and turns its hue by the hue of rgb. Nothing is rebuilt
// when the inputs equal the cached ones.
void updateColorRamp(CColorRampCache& cache, const CColor::CRgb& rgb, const CColor* base, bool normalize);

// Equality up to the relative rounding error of doubles.
bool nearlyEqual(double a, double b);
// x limited to 0..1.
double clamp01(double x);
// A 0..1 colour component as a byte value 0..255, rounded.
int toByte(double component);

} // namespace zem
