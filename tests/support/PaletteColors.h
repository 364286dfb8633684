#pragma once

// Named colours for view tests: a palette colour of one gradient entry under the name, computed
// at once, so that tests need not describe a whole palette in XML.
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "Core/CObject.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"

#include <cstdint>
#include <cstdio>

namespace zem_test {

// The colour's ramp: a perceptual one of the tone (contrast 0.5, brightness 0) at the opacity.
inline zem::CColor* setPaletteColor(zem::CDynamicPalette& palette, const char* name, int red, int green, int blue,
	double opacity = 1.0)
{
	char tone[8];
	std::snprintf(tone, sizeof tone, "%02x%02x%02x", red & 0xFF, green & 0xFF, blue & 0xFF);
	auto* colour = dynamic_cast<zem::CDynamicColor*>(palette.findChild(zem::CString(name)));
	if (colour == nullptr)
	{
		zem::CAttrMap attrs;
		attrs.findOrInsertCStr("palette")->value.setFromString(zem::CString("^"));
		attrs.findOrInsertCStr("gradient-size")->value.setFromString(zem::CString("1"));
		attrs.findOrInsertCStr("contrast")->value.setFromString(zem::CString("0.5"));
		if (zem::CErrorChain* error = palette.createChild(colour, zem::CString("ui:dynamic-color"), zem::CString(name),
				false, nullptr, &attrs))
			zem::CErrorChain::release(error);
	}
	if (colour == nullptr || colour->record == nullptr)
		return nullptr;
	colour->isReady = false;
	zem::CErrorChain::release(colour->setAttrDouble(zem::CString("opacity"), opacity, true));
	zem::CErrorChain::release(colour->setAttr(zem::CString("tone"), zem::CString(tone), true));
	colour->isReady = true;
	zem::CErrorChain::release(colour->updateColor());
	return colour->record->gradient[0];
}

// Black to the colour in equal steps, opacity 1.
inline zem::CColor* setLinearPaletteColor(zem::CDynamicPalette& palette, const char* name, int red, int green, int blue)
{
	zem::CColor* colour = setPaletteColor(palette, name, red, green, blue);
	if (colour != nullptr)
		colour->buildLinearRamp(red, green, blue);
	return colour;
}

// Red, green and blue of a pixel, the fourth byte dropped (pictures read from a window).
inline std::uint32_t rgbAt(const zem::CLinearBitmap& bitmap, int x, int y)
{
	return bitmap.pixelWord(x, y) & 0x00FFFFFFu;
}

// Red, green and blue of the editor palette's colour ("ui.palette" under the root) at the shade
// (255 full strength; a frame fills with its image set's shade), in the byte order of rgbAt; ~0
// without the palette.
inline std::uint32_t paletteRgb(zem::CObject* root, const char* name, std::uint32_t shade = 255)
{
	auto* palette = root != nullptr ? dynamic_cast<zem::CDynamicPalette*>(root->findObject(zem::CString("ui.palette"))) : nullptr;
	const zem::CColor* colour = palette != nullptr ? palette->findColor(zem::CString(name), 0.0) : nullptr;
	return colour != nullptr && colour->ramp != nullptr ? colour->entry(static_cast<int>(shade & 0xFFu)) & 0x00FFFFFFu : ~0u;
}

// Whether a pixel shows the colour under a window's light: every channel of the colour itself or
// lifted by at most `lift` levels (the light only brightens, and only a little).
inline bool isLitShadeOf(std::uint32_t colour, std::uint32_t pixel, std::uint32_t lift = 24)
{
	for (int shift = 0; shift < 24; shift += 8)
	{
		const std::uint32_t base = (colour >> shift) & 0xFFu;
		const std::uint32_t shown = (pixel >> shift) & 0xFFu;
		if (shown < base || shown > base + lift)
			return false;
	}
	return true;
}

} // namespace zem_test
