// The picker's colour arithmetic: RGB to HSV and the tinted ramps views keep in a cache.
#include "UI/ColorArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColor;
using zem::CColorRampCache;

namespace {

// Hue is a fraction of a full turn, not degrees: green is 1/3, blue 2/3.
struct Hsv
{
	double h, s, v;
};

Hsv hsvOf(double r, double g, double b)
{
	Hsv out{};
	zem::rgbToHsv(r, g, b, out.h, out.s, out.v);
	return out;
}

} // namespace

TEST(ColorArithmetic, RgbToHsv)
{
	struct Case
	{
		double r, g, b;
		Hsv expected;
	};
	// A grey has no hue of its own, so 0 is expected for it, and black gets saturation 0 although
	// its maximum is 0. For {0.5, 0.25, 0.25} the saturation is (0.5 - 0.25) / 0.5 = 0.5. Magenta,
	// at 5/6, checks that the hue between blue and red comes out positive.
	const Case cases[] = {
		{0.5, 0.5, 0.5, {0.0, 0.0, 0.5}},
		{0.0, 0.0, 0.0, {0.0, 0.0, 0.0}},
		{1.0, 0.0, 0.0, {0.0, 1.0, 1.0}},
		{0.0, 1.0, 0.0, {1.0 / 3.0, 1.0, 1.0}},
		{0.0, 0.0, 1.0, {2.0 / 3.0, 1.0, 1.0}},
		{1.0, 0.0, 1.0, {5.0 / 6.0, 1.0, 1.0}},
		{0.5, 0.25, 0.25, {0.0, 0.5, 0.5}},
	};
	for (const Case& c : cases)
	{
		const Hsv got = hsvOf(c.r, c.g, c.b);
		EXPECT_NEAR(got.h, c.expected.h, 1e-12) << c.r << " " << c.g << " " << c.b;
		EXPECT_NEAR(got.s, c.expected.s, 1e-12) << c.r << " " << c.g << " " << c.b;
		EXPECT_NEAR(got.v, c.expected.v, 1e-12) << c.r << " " << c.g << " " << c.b;
	}
}

TEST(ColorArithmetic, HsvRoundTrip)
{
	// Saturation and value stay well above zero because a grey or a black would lose its hue on
	// the way back.
	for (double h = 0.0; h < 1.0; h += 1.0 / 24.0)
	{
		const CColor::CRgb rgb = zem::hsvToRgb(h, 0.6, 0.8);
		const Hsv back = hsvOf(rgb.red, rgb.green, rgb.blue);
		EXPECT_NEAR(back.h, h, 1e-9) << h;
		EXPECT_NEAR(back.s, 0.6, 1e-9) << h;
		EXPECT_NEAR(back.v, 0.8, 1e-9) << h;
	}
}

TEST(ColorArithmetic, NormalizeLuminance)
{
	CColor::CRgb grey{0.25, 0.25, 0.25};
	// All components are equal, so the scale factor is 1 / 0.25 = 4 and each ends at 1.
	zem::normalizeLuminance(grey);
	EXPECT_NEAR(grey.red, 1.0, 1e-12);
	EXPECT_NEAR(grey.blue, 1.0, 1e-12);
	// Black has no luminance to scale to and stays black.
	CColor::CRgb black{0.0, 0.0, 0.0};
	zem::normalizeLuminance(black);
	EXPECT_EQ(black.red, 0.0);
	EXPECT_EQ(black.green, 0.0);
	EXPECT_EQ(black.blue, 0.0);
	// A dark blue is brightened, its components clamped.
	CColor::CRgb blue{0.0, 0.0, 0.5};
	zem::normalizeLuminance(blue);
	// The clamp yields exactly 1, hence the exact comparison.
	EXPECT_EQ(blue.blue, 1.0);
	EXPECT_EQ(blue.red, 0.0);
}

TEST(ColorArithmetic, RampRebuiltOnlyWhenAnInputChanges)
{
	CColor base;
	base.buildLinearRamp(0, 0, 255);
	base.opacity = 0.5;
	CColorRampCache cache;
	const CColor::CRgb green{0.0, 1.0, 0.0};
	zem::updateColorRamp(cache, green, &base, false);
	const std::int32_t built = cache.color.revision;
	// Blue (hue 2/3) turned by green's hue (1/3) comes round to red, at the base's opacity.
	const std::uint8_t* full = cache.color.ramp + 4 * (CColor::kRampEntries - 1);
	// An entry takes four bytes, red first, and this points at the last entry, where the tint has
	// its full strength.
	EXPECT_EQ(full[0], 255);
	EXPECT_EQ(full[1], 0);
	EXPECT_EQ(full[2], 0);
	EXPECT_EQ(cache.color.opacity, 0.5);

	zem::updateColorRamp(cache, green, &base, false);
	EXPECT_EQ(cache.color.revision, built) << "same inputs: nothing rebuilt";

	// The same colour is built again, so only the base's revision can tell the cache that
	// something happened.
	base.buildLinearRamp(0, 0, 255);
	zem::updateColorRamp(cache, green, &base, false);
	EXPECT_GT(cache.color.revision, built) << "the base's revision changed";

	const std::int32_t rebuilt = cache.color.revision;
	zem::updateColorRamp(cache, green, &base, true);
	EXPECT_GT(cache.color.revision, rebuilt) << "the normalise flag changed";
}

TEST(ColorArithmetic, RampWithoutBase)
{
	CColorRampCache cache;
	zem::updateColorRamp(cache, CColor::CRgb{1.0, 0.5, 0.0}, nullptr, false);
	const std::uint8_t* full = cache.color.ramp + 4 * (CColor::kRampEntries - 1);
	// The last entry is the tint itself in bytes: 0.5 * 255 = 127.5, which gives 128 below.
	EXPECT_EQ(full[0], 255);
	EXPECT_EQ(full[1], 128) << "halves go away from zero";
	EXPECT_EQ(full[2], 0);
	EXPECT_EQ(cache.color.opacity, 1.0);
	// Normalising black leaves it black instead of dividing by its zero luminance.
	zem::updateColorRamp(cache, CColor::CRgb{0.0, 0.0, 0.0}, nullptr, true);
	full = cache.color.ramp + 4 * (CColor::kRampEntries - 1);
	// The bytes are unsigned, so a zero sum means that all three are zero.
	EXPECT_EQ(full[0] + full[1] + full[2], 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
