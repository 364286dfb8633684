/*
 * Feeds hand-made byte patterns to CWaveSampleDecoder::decodeChannel and compares the resulting
 * doubles exactly. Integers are expected as fractions of full scale and floats unchanged, in both
 * byte orders. The helpers build a layout and decode a single sample, and the last test covers the
 * stride across several frames.
 */
#include "Other/CWaveSampleDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// Treats the whole vector as one frame, so the stride is its length. The start value matches no
// expected result, which exposes a decoder that writes nothing.
double decodeOne(const CWaveSampleLayout& layout, std::vector<std::uint8_t> bytes)
{
	double value = 12345.0;
	CWaveSampleDecoder::decodeChannel(layout, bytes.data(), static_cast<int>(bytes.size()), 1, &value);
	return value;
}

// The last flag is given for 8-bit samples, where zero is either 0x80 (unsigned) or 0x00 (signed).
CWaveSampleLayout integer(int bits, bool littleEndian = true, bool unsigned8 = true)
{
	return CWaveSampleLayout{false, bits, littleEndian, unsigned8};
}

CWaveSampleLayout floating(int bits, bool littleEndian = true)
{
	return CWaveSampleLayout{true, bits, littleEndian, false};
}

} // namespace

// The divisor is 2^(bits - 1), so the lowest value is exactly -1.0 and the highest stays one step
// below 1.0. For 24 bits in big-endian order, FF FF FE is -2, giving -2 / 8388608.
TEST(CWaveSampleDecoder, IntegerScaleAndSign)
{
	struct Case
	{
		CWaveSampleLayout layout;
		std::vector<std::uint8_t> bytes;
		double expected;
	};
	const Case cases[] = {
		{integer(8), {0x00}, -1.0},
		{integer(8), {0x80}, 0.0},
		{integer(8), {0xFF}, 127.0 / 128.0},
		{integer(8, false, false), {0x80}, -1.0},
		{integer(8, false, false), {0x7F}, 127.0 / 128.0},
		{integer(16), {0x00, 0x80}, -1.0},
		{integer(16), {0xFF, 0x7F}, 32767.0 / 32768.0},
		{integer(16), {0xFF, 0xFF}, -1.0 / 32768.0},
		{integer(16, false), {0x80, 0x00}, -1.0},
		{integer(16, false), {0x00, 0x01}, 1.0 / 32768.0},
		{integer(24), {0x00, 0x00, 0x80}, -1.0},
		{integer(24), {0xFF, 0xFF, 0x7F}, 8388607.0 / 8388608.0},
		{integer(24), {0x01, 0x00, 0x00}, 1.0 / 8388608.0},
		{integer(24, false), {0xFF, 0xFF, 0xFE}, -2.0 / 8388608.0},
		{integer(32), {0x00, 0x00, 0x00, 0x80}, -1.0},
		{integer(32), {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0 / 2147483648.0},
		{integer(32, false), {0x00, 0x00, 0x00, 0x01}, 1.0 / 2147483648.0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(decodeOne(c.layout, c.bytes), c.expected) << c.layout.physicalBitDepth << " bits";
}

TEST(CWaveSampleDecoder, FloatsAreUnscaledInEitherByteOrder)
{
	// The bit patterns are IEEE 754 values: 0x3FC00000 is 1.5, and a first half of 0x40040000 in a
	// double is 2.5.
	EXPECT_EQ(decodeOne(floating(32), {0x00, 0x00, 0xC0, 0x3F}), 1.5);
	EXPECT_EQ(decodeOne(floating(32, false), {0xBF, 0xC0, 0x00, 0x00}), -1.5);
	EXPECT_EQ(decodeOne(floating(64), {0, 0, 0, 0, 0, 0, 0x04, 0x40}), 2.5);
	EXPECT_EQ(decodeOne(floating(64, false), {0x3F, 0xD0, 0, 0, 0, 0, 0, 0}), 0.25);
}

TEST(CWaveSampleDecoder, StridesOverInterleavedFrames)
{
	// Three frames of stereo 16-bit plus one ignored byte each: the right channel only.
	const std::uint8_t frames[] = {0, 0, 0x00, 0x40, 9, 0, 0, 0x00, 0xC0, 9, 0, 0, 0x01, 0x00, 9};
	double right[3] = {};
	// Starting 2 bytes in skips the left sample, and the stride of 5 covers left, right and the
	// extra byte. The values 0x4000, 0xC000 and 0x0001 are 16384, -16384 and 1.
	CWaveSampleDecoder::decodeChannel(integer(16), frames + 2, 5, 3, right);
	EXPECT_EQ(right[0], 0.5);
	EXPECT_EQ(right[1], -0.5);
	EXPECT_EQ(right[2], 1.0 / 32768.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
