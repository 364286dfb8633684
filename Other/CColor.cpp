/*
 * Turns one base colour into a table of 256 shades with an opacity, and saves or loads that table.
 * The builders differ in how they find a shade: through L*a*b* lightness, by plain scaling, or
 * through hue, saturation and value. Each gets its block from ensureRamp, fills it in place and
 * raises revision. The static conversions share no state with the object. entry and write use the
 * ramp without a null check, so a build or a successful read must come first.
 */
#include "Other/CColor.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CPixelBlend.h"
#include "UI/ColorArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZEM_ERROR_SOURCE("Other/CColor");

namespace zem {

namespace {

// Goes through a 64-bit integer, so a value outside 0..255 wraps (256 becomes 0) instead of
// saturating; callers must pass values already in range.
std::uint8_t roundedByte(double v)
{
	return static_cast<std::uint8_t>(static_cast<std::int64_t>(roundHalfAway(v)));
}

double labComponent(double t)
{
	// The cube root and the straight line meet at the threshold: both give about 0.2069 for
	// 0.008856, so the curve has no visible jump.
	return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 0.13793103448275862;
}

double srgbToLinear(double c)
{
	// The test works on the 0..1 scale, while the constants below have the division by 255 folded
	// in: 0.0037171 is 1 / (255 * 1.055) and 0.00030353 is 1 / (255 * 12.92).
	if (c / 255.0 > 0.04045)
		return std::pow(c * 0.0037171266610909765 + 0.05213270142180095, 2.4);
	return c * 0.0003035269835488375;
}

double linearToSrgb(double v)
{
	const double encoded = v > 0.0031308 ? 1.055 * std::pow(v, 0.4166666666666667) - 0.055 : 12.92 * v;
	return encoded * 255.0;
}

double inverseLabComponent(double f)
{
	const double cube = f * f * f;
	return cube > 0.008856 ? cube : f * 0.1284191601386927 - 0.017712987605336922;
}

// 0..1, with NaN as 0.
double unitClamp(double v)
{
	if (!(v > 0.0))
		return 0.0;
	return v > 1.0 ? 1.0 : v;
}

} // namespace

CColor::~CColor()
{
	if (ramp != nullptr)
		CZemMemAllocator::free(ramp);
}

CColor::CRgb CColor::hueToRgb(double hue)
{
	if (hue > 1.0)
		hue = 1.0;
	// Written as a negated comparison so that NaN also becomes 0.
	if (!(hue >= 0.0))
		hue = 0.0;
	const double x = hue * 6.0;
	const double whole = std::floor(x);
	const double f = x - whole;
	// The remainder matters for hue 1.0: sector 6 wraps to 0 with f = 0 and gives the same red as
	// hue 0. Hue 0.5 gives sector 3 with f = 0, which is {0, 1, 1}.
	switch (static_cast<int>(whole) % 6)
	{
	case 0: return {1, f, 0};
	case 1: return {1 - f, 1, 0};
	case 2: return {0, 1, f};
	case 3: return {0, 1 - f, 1};
	case 4: return {f, 0, 1};
	default: return {1, 0, 1 - f};
	}
}

CColor::CLab CColor::rgbToLab(const CRgb& rgb)
{
	const double r = srgbToLinear(rgb.red);
	const double g = srgbToLinear(rgb.green);
	const double b = srgbToLinear(rgb.blue);
	const double x = 41.24 * r + 35.76 * g + 18.05 * b;
	const double y = 21.26 * r + 71.52 * g + 7.22 * b;
	const double z = 1.93 * r + 11.92 * g + 95.05 * b;
	// Each factor is the reciprocal of the white point's component (95.047, 100, 108.883), so
	// white comes out with l near 100 and a and b near 0.
	const double fx = labComponent(x * 0.010521110608435826);
	const double fy = labComponent(y * 0.01);
	const double fz = labComponent(z * 0.009184170164304804);
	return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

CColor::CRgb CColor::labToRgb(const CLab& lab)
{
	const double fy = lab.l * 0.00862068965517241 + 0.13793103448275856;
	const double fx = fy + lab.a * 0.002;
	const double fz = fy - lab.b * 0.005;
	const double xr = inverseLabComponent(fx);
	const double yr = fy * fy * fy > 0.008856 ? fy * fy * fy : lab.l * 0.0011070617253335572;
	const double zr = inverseLabComponent(fz);
	// These coefficients already contain the white point, because xr, yr and zr are relative to
	// white. Strong a or b values can push a channel below 0 or above 1; the caller has to clamp.
	const double r = 3.0800930819999994 * xr - 1.5372 * yr - 0.5428906379999999 * zr;
	const double g = -0.9209103829999999 * xr + 1.8758 * yr + 0.045186445 * zr;
	const double b = 0.052941179 * xr - 0.2040 * yr + 1.1508933099999998 * zr;
	return {linearToSrgb(r), linearToSrgb(g), linearToSrgb(b)};
}

std::uint8_t* CColor::ensureRamp()
{
	// Allocated once and then refilled, so rebuilding a colour keeps its ramp address.
	if (ramp == nullptr)
		ramp = static_cast<std::uint8_t*>(CZemMemAllocator::allocate(kRampBytes));
	return ramp;
}

void CColor::buildRamp(int red, int green, int blue, double contrast, double opacityValue, double brightness)
{
	++revision;
	std::uint8_t* entries = ensureRamp();
	opacity = opacityValue;
	// Contrast 0.5 gives exponent 1, an even rise in lightness; contrast 0 gives 4, which darkens
	// the middle shades; contrast 1 gives 0, so every entry gets the full lightness.
	const double e = (2.0 - 2.0 * contrast) * (2.0 - 2.0 * contrast);
	const CLab lab = rgbToLab({double(red), double(green), double(blue)});
	const double lightness = lab.l + brightness;
	for (int i = 0; i < kRampEntries; ++i)
	{
		// Entries 0 to 7 repeat the shade of entry 8.
		const int k = i < 8 ? 8 : i;
		const double g = std::pow(k * 0.00392156862745098, e);
		const CRgb shade = labToRgb({g * lightness, lab.a, lab.b});
		std::uint8_t* out = entries + 4 * i;
		out[0] = roundedByte(unitClamp(shade.red / 255.0) * 255.0);
		out[1] = roundedByte(unitClamp(shade.green / 255.0) * 255.0);
		out[2] = roundedByte(unitClamp(shade.blue / 255.0) * 255.0);
		out[3] = 255;
	}
}

void CColor::buildLinearRamp(int red, int green, int blue)
{
	++revision;
	std::uint8_t* entries = ensureRamp();
	opacity = 1.0;
	for (int i = 0; i < kRampEntries; ++i)
	{
		// Components must lie in 0..255, as nothing clamps here. Red 200 at entry 128 is 100.39,
		// stored as 100.
		const double t = i / 255.0;
		std::uint8_t* out = entries + 4 * i;
		out[0] = roundedByte(t * red);
		out[1] = roundedByte(t * green);
		out[2] = roundedByte(t * blue);
		out[3] = 255;
	}
}

namespace {

std::uint8_t knobRampByte(double value)
{
	return static_cast<std::uint8_t>(roundHalfAway(std::clamp(value, 0.0, 1.0) * 255.0));
}

} // namespace

void CColor::buildKnobRamp(double red, double green, double blue)
{
	opacity = 1.0;
	std::uint8_t* entries = ensureRamp();
	for (int a = 0; a < kRampEntries; ++a)
	{
		const double factor = a * 0.00392156862745098;
		double h = 0.0, s = 0.0, v = 0.0;
		rgbToHsv(red * factor, green * factor, blue * factor, h, s, v);
		// f is 0 up to level 193 and reaches 1 at 242, since the factor is 1 / 49. At level 217 it
		// is about 0.49, so saturation grows by about 33 % and value by about 17 %. Results beyond
		// 1 are clamped in knobRampByte.
		const double f = std::clamp((a - 193) * 0.0204081632653, 0.0, 1.0);
		s *= 1.0 + 0.65 * (1.0 - f);
		v *= 1.0 + 0.35 * f;
		const CRgb rgb = hsvToRgb(h, s, v);
		std::uint8_t* out = entries + 4 * a;
		out[0] = knobRampByte(rgb.red);
		out[1] = knobRampByte(rgb.green);
		out[2] = knobRampByte(rgb.blue);
		out[3] = 255;
	}
	++revision;
}

std::uint32_t CColor::entry(int index) const
{
	return pixel::load(ramp + 4 * index);
}

CErrorChain* CColor::read(CInputStream& stream)
{
	double newOpacity = 0.0;
	if (CErrorChain* error = stream.read(&newOpacity, 8))
		return ZEM_PASS_UP(error);
	std::uint8_t planes[3 * kRampEntries];
	if (CErrorChain* error = stream.read(planes, sizeof planes))
		return ZEM_PASS_UP(error);
	// Both parts arrived: only now does the colour change.
	opacity = newOpacity;
	std::uint8_t* entries = ensureRamp();
	for (int i = 0; i < kRampEntries; ++i)
	{
		// Entry i gathers its colour from plane bytes i, 256 + i and 512 + i. The fourth byte is
		// not stored, so it is set again here.
		entries[4 * i] = planes[i];
		entries[4 * i + 1] = planes[kRampEntries + i];
		entries[4 * i + 2] = planes[2 * kRampEntries + i];
		entries[4 * i + 3] = 255;
	}
	return nullptr;
}

CErrorChain* CColor::write(COutputStream& stream) const
{
	if (CErrorChain* error = stream.write(&opacity, 8))
		return ZEM_PASS_UP(error);
	std::uint8_t planes[3 * kRampEntries];
	for (int i = 0; i < kRampEntries; ++i)
	{
		planes[i] = ramp[4 * i];
		planes[kRampEntries + i] = ramp[4 * i + 1];
		planes[2 * kRampEntries + i] = ramp[4 * i + 2];
	}
	return ZEM_PASS_UP(stream.write(planes, sizeof planes));
}

} // namespace zem
