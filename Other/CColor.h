#pragma once

#include <cstdint>

namespace zem {

class CErrorChain;
class CInputStream;
class COutputStream;

// A colour prepared for the software renderer: 256 ready-made pixel words (the ramp) and an
// opacity. Entry 255 is the colour at full strength, entry i the shade for intensity i; the
// bytes of an entry are red, green, blue, 255, the bitmap's own order. Built and read on the
// main thread; render threads only read finished colours.
class CColor
{
public:
	static constexpr int kRampEntries = 256;
	static constexpr int kRampBytes = kRampEntries * 4;
	// Stored form: the opacity, then the red, green and blue planes of the ramp.
	static constexpr int kStreamBytes = 8 + 3 * kRampEntries;

	struct CRgb
	{
		double red;
		double green;
		double blue;
	};
	struct CLab
	{
		double l;
		double a;
		double b;
	};

	CColor() = default;
	~CColor();
	CColor(const CColor&) = delete;
	CColor& operator=(const CColor&) = delete;

	// Full saturation and value; hue 0..1 (clamped), components 0..1.
	static CRgb hueToRgb(double hue);
	// sRGB on the 0..255 scale to L*a*b* (D65 white) and back (unclamped).
	static CLab rgbToLab(const CRgb& rgb);
	static CRgb labToRgb(const CLab& lab);

	// Perceptual ramp: the lightness follows (index / 255)^((2 - 2 contrast)^2), shifted by
	// brightness; hue and saturation stay. Stores the opacity.
	void buildRamp(int red, int green, int blue, double contrast, double opacity, double brightness);
	// Black to the colour in equal steps; opacity 1.
	void buildLinearRamp(int red, int green, int blue);
	// The knob pointer's ramp from a base colour (components 0..1): the shades up to level 193
	// get up to 65 % more saturation, those above it progressively more value (35 % from 242 on),
	// so a dim pointer stays coloured and a bright one shines. Opacity 1.
	void buildKnobRamp(double red, double green, double blue);

	// On failure the colour keeps its opacity and ramp.
	[[nodiscard]] CErrorChain* read(CInputStream& stream);
	// The ramp must exist.
	[[nodiscard]] CErrorChain* write(COutputStream& stream) const;

	std::uint32_t entry(int index) const;

	double opacity = 0.0;
	// Null until the first build or read; a pooled block of kRampBytes.
	std::uint8_t* ramp = nullptr;
	std::int32_t revision = 0;

private:
	std::uint8_t* ensureRamp();
};

} // namespace zem
