/*
 * Checks colour conversions and the 256-entry ramps built from them, then the ramp's stream form.
 * A build fills the ramp and raises revision, while a read replaces ramp and opacity and leaves
 * revision alone. The ramp pointer is null until a ramp is first needed, and later builds reuse
 * its block. The failure tests cut the input or fail the output, and expect the colour to keep its
 * old state or the writing to stop.
 */
#include "Other/CColor.h"

#include "Core/CMemoryReader.h"
#include "support/ErrorText.h"
#include "support/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColor;

namespace {

std::array<int, 4> entryOf(const CColor& colour, int index)
{
	// An entry takes four bytes, in the order red, green, blue and a fourth that is 255 in the
	// ramps tested here.
	const std::uint8_t* e = colour.ramp + 4 * index;
	return {e[0], e[1], e[2], e[3]};
}

} // namespace

TEST(CColor, HueToRgbSectors)
{
	struct Case
	{
		double hue;
		double r, g, b;
	};
	// Hue runs from 0 to 1 and is clamped, not wrapped: -0.3 and 1.7 both give pure red, where
	// wrapping would give the violet of 0.7. For 0.75, six sectors give 4.5, halfway from blue to
	// magenta, so red is 0.5.
	const Case cases[] = {{0, 1, 0, 0}, {1.0 / 6, 1, 1, 0}, {0.5, 0, 1, 1}, {1, 1, 0, 0}, {-0.3, 1, 0, 0}, {1.7, 1, 0, 0},
		{0.75, 0.5, 0, 1}};
	for (const Case& c : cases)
	{
		const CColor::CRgb rgb = CColor::hueToRgb(c.hue);
		EXPECT_NEAR(rgb.red, c.r, 1e-12) << c.hue;
		EXPECT_NEAR(rgb.green, c.g, 1e-12) << c.hue;
		EXPECT_NEAR(rgb.blue, c.b, 1e-12) << c.hue;
	}
}

TEST(CColor, LabRoundTripKeepsInGamutColours)
{
	const CColor::CRgb colours[] = {{69, 69, 69}, {255, 128, 0}, {12, 200, 255}, {255, 255, 255}, {1, 2, 3}};
	for (const CColor::CRgb& c : colours)
	{
		const CColor::CRgb back = CColor::labToRgb(CColor::rgbToLab(c));
		// The inverse matrix folds in the white point with rounded constants.
		EXPECT_NEAR(back.red, c.red, 0.25);
		EXPECT_NEAR(back.green, c.green, 0.25);
		EXPECT_NEAR(back.blue, c.blue, 0.25);
	}
	EXPECT_NEAR(CColor::rgbToLab({255, 255, 255}).l, 100.0, 1e-3);
}

TEST(CColor, PerceptualRampEntries)
{
	CColor grey;
	// The last entry is the colour itself. The fifth argument becomes opacity and does not dim the
	// entries.
	grey.buildRamp(69, 69, 69, 0.5, 1.0, 0.0);
	EXPECT_EQ(entryOf(grey, 255), (std::array<int, 4>{69, 69, 69, 255}));
	EXPECT_EQ(entryOf(grey, 128), (std::array<int, 4>{37, 37, 37, 255}));
	for (int i = 0; i <= 8; ++i)
		EXPECT_EQ(entryOf(grey, i), (std::array<int, 4>{3, 3, 3, 255})) << i;

	CColor orange;
	orange.buildRamp(255, 128, 0, 0.5, 0.7, 0.0);
	EXPECT_EQ(orange.opacity, 0.7);
	EXPECT_EQ(entryOf(orange, 255), (std::array<int, 4>{255, 128, 0, 255}));
	// The ramp does not scale the channels evenly: the linear ramp of the same colour holds 128,
	// 64, 0 at this level.
	EXPECT_EQ(entryOf(orange, 128), (std::array<int, 4>{149, 41, 0, 255}));
	EXPECT_EQ(entryOf(orange, 0), (std::array<int, 4>{72, 0, 0, 255}));
}

TEST(CColor, ContrastAndBrightnessExtremes)
{
	CColor flat;
	// A fourth argument of 1.0 removes the slope, so the lowest entry equals the highest.
	flat.buildRamp(40, 90, 200, 1.0, 1.0, 0.0);
	for (int i = 0; i < 256; ++i)
		ASSERT_EQ(entryOf(flat, i), entryOf(flat, 255)) << i;

	CColor bright;
	// The last argument shifts brightness; ±400 is far enough to show that the channels stop at
	// 255 and at 0 instead of wrapping round.
	bright.buildRamp(40, 90, 200, 0.5, 1.0, 400.0);
	EXPECT_EQ(entryOf(bright, 255), (std::array<int, 4>{255, 255, 255, 255}));
	CColor dark;
	dark.buildRamp(69, 69, 69, 0.5, 1.0, -400.0);
	for (int i = 0; i < 256; ++i)
		ASSERT_EQ(entryOf(dark, i), (std::array<int, 4>{0, 0, 0, 255})) << i;
}

TEST(CColor, LinearRampAndRevisions)
{
	CColor colour;
	EXPECT_EQ(colour.revision, 0);
	colour.buildLinearRamp(255, 128, 0);
	EXPECT_EQ(colour.revision, 1);
	EXPECT_EQ(colour.opacity, 1.0);
	EXPECT_EQ(entryOf(colour, 0), (std::array<int, 4>{0, 0, 0, 255}));
	// Entry i is the channel times i / 255, rounded: 128 * 128 / 255 = 64.25 gives 64.
	EXPECT_EQ(entryOf(colour, 128), (std::array<int, 4>{128, 64, 0, 255}));
	EXPECT_EQ(entryOf(colour, 255), (std::array<int, 4>{255, 128, 0, 255}));
	const std::uint8_t* block = colour.ramp;
	colour.buildLinearRamp(255, 128, 0);
	colour.buildRamp(1, 2, 3, 0.5, 1, 0);
	EXPECT_EQ(colour.revision, 3);
	EXPECT_EQ(colour.ramp, block) << "later builds reuse the block";
}

TEST(CColor, StreamFormRoundTrips)
{
	CColor source;
	source.buildRamp(255, 128, 0, 0.5, 0.25, 0.0);
	zem::test::CRecordingOutput out;
	ASSERT_EQ(source.write(out), nullptr);
	ASSERT_EQ(out.data.size(), std::size_t(CColor::kStreamBytes));
	// The opacity goes out as one 8-byte double, then red, green and blue as planes of 256 bytes
	// each, 768 in one call. The fourth byte of an entry is not stored, so a read has to supply
	// it.
	EXPECT_EQ(out.calls, (std::vector<std::int32_t>{8, 768}));
	EXPECT_EQ(out.data[8 + 255], 255);       // red plane, entry 255
	EXPECT_EQ(out.data[264 + 255], 128); // green plane, entry 255

	CColor target;
	target.buildLinearRamp(1, 1, 1);
	const std::int32_t revision = target.revision;
	zem::CMemoryReader reader(out.data.data(), static_cast<std::int32_t>(out.data.size()));
	ASSERT_EQ(target.read(reader), nullptr);
	EXPECT_EQ(target.opacity, 0.25);
	// Code that watches revision for changes does not notice a read.
	EXPECT_EQ(target.revision, revision);
	EXPECT_EQ(std::memcmp(target.ramp, source.ramp, CColor::kRampBytes), 0);
}

TEST(CColor, FailedReadChangesNothing)
{
	CColor source;
	source.buildRamp(10, 20, 30, 0.5, 0.5, 0.0);
	zem::test::CRecordingOutput out;
	ASSERT_EQ(source.write(out), nullptr);
	// The cuts fall inside the opacity, right after it, and inside the green plane, which spans
	// 264 to 519. With 8 or 500 bytes the new opacity, 0.5, is already available, yet the old 1.0
	// must stay: nothing is stored before the planes have arrived too.
	for (std::size_t cut : {std::size_t(4), std::size_t(8), std::size_t(500)})
	{
		CColor target;
		target.buildLinearRamp(9, 9, 9);
		std::uint8_t before[CColor::kRampBytes];
		std::memcpy(before, target.ramp, sizeof before);
		zem::CMemoryReader reader(out.data.data(), static_cast<std::int32_t>(cut));
		EXPECT_NE(zem_test::takeText(target.read(reader)), "") << cut;
		EXPECT_EQ(target.opacity, 1.0) << cut;
		EXPECT_EQ(std::memcmp(target.ramp, before, sizeof before), 0) << cut;
	}
	CColor fresh;
	zem::CMemoryReader empty(out.data.data(), 0);
	EXPECT_NE(zem_test::takeText(fresh.read(empty)), "");
	// A failed first read must not leave a ramp block behind either.
	EXPECT_EQ(fresh.ramp, nullptr);
}

TEST(CColor, FailedWriteStopsAtFirstFailure)
{
	CColor colour;
	colour.buildLinearRamp(1, 2, 3);
	zem::test::CRecordingOutput out;
	out.failFromCall = 0;
	EXPECT_NE(zem_test::takeText(colour.write(out)), "");
	// The failing call is recorded as well, so a count of 1 means the planes were not tried after
	// the opacity failed.
	EXPECT_EQ(out.calls.size(), 1u);
}

// The knob pointer's ramp from (0.5, 0.25, 0.25): dim levels more saturated, bright levels brighter.
TEST(CColor, KnobRampSaturatesTheDimAndBrightensTheBrightLevels)
{
	CColor colour;
	const std::int32_t revision = colour.revision;
	// The channels here run from 0 to 1, not to 255 as in the other builds. At level 100 the
	// saturation becomes 0.825, and 0.196 * (1 - 0.825) * 255 = 8.75 rounds to 9.
	colour.buildKnobRamp(0.5, 0.25, 0.25);
	EXPECT_EQ(revision + 1, colour.revision);
	EXPECT_EQ(1.0, colour.opacity);
	const struct
	{
		int level;
		int red, green, blue;
	} cases[] = {
		// 100: (0.196, 0.098, 0.098), saturation 0.5 × 1.65: the green and blue fall to 9.
		{100, 50, 9, 9},
		// 255: value 0.5 × 1.35, saturation as it was.
		{255, 172, 86, 86},
		// 0 stays black.
		{0, 0, 0, 0},
	};
	for (const auto& c : cases)
	{
		const std::uint8_t* entry = colour.ramp + 4 * c.level;
		EXPECT_EQ(c.red, entry[0]) << c.level;
		EXPECT_EQ(c.green, entry[1]) << c.level;
		EXPECT_EQ(c.blue, entry[2]) << c.level;
		EXPECT_EQ(255, entry[3]) << c.level;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
