/*
 * Converts colours between RGB and HSV and keeps a cached colour ramp in step with its inputs. The
 * ramp update drives the rest: it returns early when nothing changed, else optionally normalises
 * the luminance, takes over the base colour's saturation, value and opacity, and builds the ramp
 * from bytes. Hue is a fraction of a full turn, so 1.0 meets 0.0 again.
 */
#include "UI/ColorArithmetic.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

constexpr double kEpsilon = 2.2204461e-16;
constexpr double kGammaInverse = 0.45454545454545453;

} // namespace

double clamp01(double x)
{
	return std::clamp(x, 0.0, 1.0);
}

int toByte(double component)
{
	// Rounds half away from zero (0.5 gives 127.5, so 128) and does not clamp: a component outside
	// 0 to 1 leaves the byte range.
	return static_cast<int>(std::lround(component * 255.0));
}

bool nearlyEqual(double a, double b)
{
	return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kEpsilon;
}

void rgbToHsv(double red, double green, double blue, double& hue, double& saturation, double& value)
{
	const double max = std::max({red, green, blue});
	const double min = std::min({red, green, blue});
	const double delta = max - min;
	value = max;
	if (delta == 0.0)
	{
		hue = 0.0;
		saturation = 0.0;
		return;
	}
	saturation = delta / max;
	// The delta / 2 term cancels when two distances are subtracted. For (1, 0.5, 0), db - dg is
	// 0.6667 - 0.5833 = 0.0833, a twelfth of a turn.
	auto distance = [&](double c) { return ((max - c) / 6.0 + delta / 2.0) / delta; };
	const double dr = distance(red), dg = distance(green), db = distance(blue);
	if (nearlyEqual(red, max))
		hue = db - dg;
	else if (nearlyEqual(green, max))
		hue = 1.0 / 3.0 + dr - db;
	else
		hue = 2.0 / 3.0 + dg - dr;
	if (hue < 0.0)
		hue += 1.0;
	else if (hue > 1.0)
		hue -= 1.0;
}

CColor::CRgb hsvToRgb(double hue, double saturation, double value)
{
	const double sixth = 6.0 * hue;
	const double whole = std::floor(sixth);
	// The second modulo brings negative hues into 0 to 5; hue 1.0 gives 6 and wraps to sector 0.
	const int sector = ((static_cast<int>(whole) % 6) + 6) % 6;
	const double f = sixth - whole;
	const double p = value * (1.0 - saturation);
	const double q = value * (1.0 - f * saturation);
	const double t = value * (1.0 - (1.0 - f) * saturation);
	switch (sector)
	{
	case 0: return {value, t, p};
	case 1: return {q, value, p};
	case 2: return {p, value, t};
	case 3: return {p, q, value};
	case 4: return {t, p, value};
	default: return {value, p, q};
	}
}

void normalizeLuminance(CColor::CRgb& rgb)
{
	const double luminance = std::pow(0.299 * std::pow(rgb.red, 2.2) + 0.587 * std::pow(rgb.green, 2.2) +
			0.114 * std::pow(rgb.blue, 2.2),
		kGammaInverse);
	// Black has no luminance to scale to: it stays black rather than turning into NaN.
	if (!(luminance > 0.0))
		return;
	// A grey of 0.5 becomes white; pure red would reach about 1.73 and is cut to 1.
	rgb = {clamp01(rgb.red / luminance), clamp01(rgb.green / luminance), clamp01(rgb.blue / luminance)};
}

void updateColorRamp(CColorRampCache& cache, const CColor::CRgb& rgb, const CColor* base, bool normalize)
{
	const std::int32_t baseRevision = base != nullptr ? base->revision : 0;
	if (cache.baseColor == base && cache.baseRevision == baseRevision && cache.isNormalized == normalize &&
		nearlyEqual(rgb.red, cache.lastRgb.red) && nearlyEqual(rgb.green, cache.lastRgb.green) &&
		nearlyEqual(rgb.blue, cache.lastRgb.blue))
		return;
	CColor::CRgb c = rgb;
	if (normalize)
		normalizeLuminance(c);
	double opacity = 1.0;
	if (base != nullptr)
	{
		CColor::CRgb baseRgb{1.0, 1.0, 1.0};
		if (base->ramp != nullptr)
		{
			const std::uint8_t* full = base->ramp + 4 * (CColor::kRampEntries - 1);
			baseRgb = {full[0] / 255.0, full[1] / 255.0, full[2] / 255.0};
		}
		double hb = 0.0, sb = 0.0, vb = 0.0, hc = 0.0, sc = 0.0, vc = 0.0;
		rgbToHsv(baseRgb.red, baseRgb.green, baseRgb.blue, hb, sb, vb);
		rgbToHsv(c.red, c.green, c.blue, hc, sc, vc);
		// Both hues are at most 1, so one subtraction is enough: 0.7 + 0.6 gives 0.3.
		double hue = hc + hb;
		if (hue > 1.0)
			hue -= 1.0;
		c = hsvToRgb(hue, sb, vb);
		opacity = base->opacity;
	}
	cache.color.buildLinearRamp(toByte(c.red), toByte(c.green), toByte(c.blue));
	cache.color.opacity = opacity;
	cache.baseColor = base;
	cache.baseRevision = baseRevision;
	cache.isNormalized = normalize;
	// Stored before normalising, because the check at the top compares the caller's raw
	// components.
	cache.lastRgb = rgb;
}

} // namespace zem
