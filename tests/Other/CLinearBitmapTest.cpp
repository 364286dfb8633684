/*
 * Checks a raster of four-byte pixels: resizing, filling and blending rectangles, xor, copying,
 * and drawing weighted lines and columns. The tests draw on small bitmaps and compare pixel words
 * with values worked out by hand or from a formula. The blends share Q15 arithmetic: an opacity
 * becomes a weight k out of 32768, and a byte moves toward its target by ((target - byte) × k +
 * 16384) >> 15. Filling a rectangle takes k 128 as nothing and k 32640 as a plain store, while the
 * row blend applies the formula at both.
 */
#include "Other/CLinearBitmap.h"

#include "Other/CColor.h"
#include "Other/CPixelBlend.h"
#include "support/ErrorText.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace ZEM_UNITY_ID {
namespace {

using zem::CIntRect;
using zem::CLinearBitmap;
using zem_test::word;

TEST(CLinearBitmap, ResizeKeepsEmptiesAndRefuses)
{
	CLinearBitmap bitmap;
	EXPECT_TRUE(bitmap.isEmpty());
	// A null result means success; a refusal returns an error that carries the text checked
	// further down.
	ASSERT_EQ(bitmap.resize(3, 2, true), nullptr);
	EXPECT_EQ(bitmap.stride, 12);
	EXPECT_EQ(bitmap.pixelWord(2, 1), 0u);
	zem::pixel::store(bitmap.pixelAt(1, 1), 0x11223344u);
	ASSERT_EQ(bitmap.resize(3, 2, true), nullptr);
	EXPECT_EQ(bitmap.pixelWord(1, 1), 0x11223344u) << "same size keeps the pixels, clear or not";

	// One zero side is enough to empty the bitmap, and it counts as success: the height of 5 is
	// not kept either.
	ASSERT_EQ(bitmap.resize(0, 5, true), nullptr);
	EXPECT_EQ(bitmap.pixels, nullptr);
	EXPECT_EQ(bitmap.width, 0);
	EXPECT_EQ(bitmap.height, 0);
	EXPECT_EQ(bitmap.stride, 0);

	struct Case
	{
		int width, height;
		const char* text;
	};
	// The last two sizes sit at the edge of 32-bit arithmetic. 65536 × 8192 pixels at 4 bytes are
	// exactly 2^31 bytes, one more than a signed int holds, and 46341 × 46341 is 2147488281, so
	// even the pixel count no longer fits.
	const Case refused[] = {{-1, 5, "Bitmap size -1 x 5 is too large."}, {4, -2, "Bitmap size 4 x -2 is too large."},
		{65536, 8192, "Bitmap size 65536 x 8192 is too large."}, {46341, 46341, "Bitmap size 46341 x 46341 is too large."}};
	for (const Case& c : refused)
	{
		// Starts each case from a real 2 × 2 bitmap, so that the empty state seen afterwards must
		// come from the refusal itself.
		ASSERT_EQ(bitmap.resize(2, 2, false), nullptr);
		EXPECT_EQ(zem_test::takeFirstLine(bitmap.resize(c.width, c.height, false)), c.text);
		EXPECT_TRUE(bitmap.isEmpty());
		EXPECT_EQ(bitmap.width, 0);
	}
}

TEST(CLinearBitmap, FillRectOpacityThresholdsAndColours)
{
	zem::CColor white;
	white.buildLinearRamp(255, 255, 255);
	zem::CColor noRamp;
	noRamp.opacity = 1.0;
	zem::CColor orange;
	orange.buildLinearRamp(255, 128, 0);

	struct Case
	{
		const zem::CColor* colour;
		unsigned index;
		double opacity;
		std::uint32_t before, after;
	};
	// The two threshold rows tell a skip or a store from the formula. At k 128 the formula would
	// still lift byte 1 toward 255 by (254 × 128 + 16384) >> 15 = 1, and at k 32640 it would add
	// 253 and stop at 254 instead of 255.
	const Case cases[] = {
		{&white, 255, 0.5, 0, word(128, 128, 128, 128)},
		{&orange, 0, 0.5, word(255, 255, 255, 255), word(128, 128, 128, 255)}, // 255 toward 0 at 16384
		{&white, 255, 0.0039, word(1, 2, 3, 4), word(1, 2, 3, 4)},             // k 128: nothing
		{&orange, 255, 0.99609375, word(1, 2, 3, 4), word(255, 128, 0, 255)},  // k 32640: stored
		{&orange, 300, 1.0, 0, word(255, 255, 255, 255)},                      // past the ramp: white
		{&noRamp, 3, 1.0, 0, word(255, 255, 255, 255)},
	};
	for (const Case& c : cases)
	{
		CLinearBitmap bitmap;
		zem_test::makeBitmap(bitmap, 5, 4);
		zem_test::fillWord(bitmap, c.before);
		// The rectangle is x, y, width, height: columns 1 to 3 and rows 1 to 2, which puts (2, 2)
		// inside and both corners probed below outside.
		bitmap.fillRect({1, 1, 3, 2}, *c.colour, c.index, c.opacity);
		EXPECT_EQ(bitmap.pixelWord(2, 2), c.after) << c.index << " " << c.opacity;
		EXPECT_EQ(bitmap.pixelWord(0, 0), c.before) << "outside the rectangle";
		EXPECT_EQ(bitmap.pixelWord(4, 3), c.before);
	}

	// The colour's opacity multiplies: 0.5 × 0.5 blends at k 8192.
	zem::CColor half;
	half.buildRamp(255, 255, 255, 0.5, 0.5, 0.0);
	CLinearBitmap bitmap;
	zem_test::makeBitmap(bitmap, 1, 1);
	bitmap.fillRect({0, 0, 1, 1}, half, 255, 0.5);
	// 255 × 8192 + 16384 is 2105344, and shifted right by 15 that gives 64.
	EXPECT_EQ(bitmap.pixelWord(0, 0), word(64, 64, 64, 64));
}

TEST(CLinearBitmap, XorBrightenAndCopies)
{
	std::mt19937 random(7);
	CLinearBitmap bitmap;
	zem_test::makeBitmap(bitmap, 7, 5);
	zem_test::fillRandom(bitmap, random);
	const auto original = zem_test::pixelBytes(bitmap);
	bitmap.xorRect({1, 1, 5, 3}, 0x0F, 0xFF, 0x80, 0x01);
	// The first xor value lands in the highest byte of the word and the other three fill it from
	// the lowest byte up, hence 0x0F0180FF. Pixel (1, 1) is the ninth of a 7-wide bitmap, so its
	// bytes start at (7 + 1) × 4.
	EXPECT_EQ(bitmap.pixelWord(1, 1), (zem::pixel::load(&original[(7 + 1) * 4]) ^ 0x0F0180FFu));
	// The same xor applied twice cancels out, so all the bytes must return, those outside the
	// rectangle included.
	bitmap.xorRect({1, 1, 5, 3}, 0x0F, 0xFF, 0x80, 0x01);
	EXPECT_EQ(zem_test::pixelBytes(bitmap), original);

	zem::pixel::store(bitmap.pixelAt(0, 0), word(0, 239, 240, 255));
	bitmap.brighten();
	// A byte gains 16 only if the sum still fits: 239 becomes 255, but 240 stays 240 rather than
	// being clamped to 255.
	EXPECT_EQ(bitmap.pixelWord(0, 0), word(16, 255, 240, 255));

	CLinearBitmap copy;
	copy.copyBitmap(bitmap);
	EXPECT_EQ(zem_test::pixelBytes(copy), zem_test::pixelBytes(bitmap));
	CLinearBitmap part;
	zem_test::makeBitmap(part, 7, 5);
	// The rectangle names the same place in both bitmaps, columns 2 to 4 and rows 1 to 2; the
	// zeros checked last are the first column to the right and the first row below.
	part.copyFrom(bitmap, {2, 1, 3, 2});
	EXPECT_EQ(part.pixelWord(2, 1), bitmap.pixelWord(2, 1));
	EXPECT_EQ(part.pixelWord(4, 2), bitmap.pixelWord(4, 2));
	EXPECT_EQ(part.pixelWord(5, 2), 0u);
	EXPECT_EQ(part.pixelWord(2, 3), 0u);
}

TEST(CLinearBitmap, CopyRectClipsToBothBitmaps)
{
	CLinearBitmap source;
	// Each source pixel has 7 and 255 in its upper bytes, so none is zero, and counting the
	// nonzero pixels of a cleared target counts the copied ones.
	zem_test::makeBitmap(source, 4, 4);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			zem::pixel::store(source.pixelAt(x, y), word(x, y, 7, 255));

	struct Case
	{
		int offsetX, offsetY;
		CIntRect rect;
		int copied;       // pixels changed in the destination
		int probeX, probeY; // a destination pixel that receives source (probeX - offsetX, probeY - offsetY)
	};
	// The offset is added to source coordinates, not to the rectangle's corner. With offset 1 and
	// a rectangle from -2 to 1, clipping leaves source 0 to 1, which lands on target 1 to 2: four
	// pixels.
	const Case cases[] = {
		{0, 0, {0, 0, 4, 4}, 16, 3, 3},
		{2, 0, {0, 0, 4, 4}, 8, 2, 0},     // half outside the destination: the inside half
		{5, 0, {0, 0, 4, 4}, 0, -1, -1},   // wholly outside
		{0, 0, {2, 2, 6, 6}, 4, 3, 3},     // source rectangle past the source: clipped to it
		{1, 1, {-2, -2, 4, 4}, 4, 1, 1},   // left of the source: the destination moves with the clip
		{0, 0, {-10, -10, 5, 5}, 0, -1, -1},
	};
	for (const Case& c : cases)
	{
		CLinearBitmap target;
		zem_test::makeBitmap(target, 4, 4);
		target.copyRect(source, c.offsetX, c.offsetY, c.rect);
		int changed = 0;
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 4; ++x)
				changed += target.pixelWord(x, y) != 0;
		EXPECT_EQ(changed, c.copied) << c.offsetX << "," << c.rect.x;
		if (c.probeX >= 0)
		{
			EXPECT_EQ(target.pixelWord(c.probeX, c.probeY), source.pixelWord(c.probeX - c.offsetX, c.probeY - c.offsetY));
		}
	}
}

TEST(CLinearBitmap, BlendsNeedEqualSizes)
{
	CLinearBitmap a, b, small;
	zem_test::makeBitmap(a, 3, 3);
	zem_test::makeBitmap(b, 3, 3);
	zem_test::makeBitmap(small, 2, 3);
	zem_test::fillWord(b, word(255, 255, 255, 255));
	zem_test::fillWord(small, word(255, 255, 255, 255));
	// The rectangle fits inside both bitmaps, yet nothing is drawn: the sizes of the whole bitmaps
	// must match, not just the area used.
	a.blendRect(small, {0, 0, 2, 2}, 1.0);
	a.blendBitmap(small, 1.0);
	EXPECT_EQ(a.pixelWord(0, 0), 0u);

	a.blendRect(b, {1, 1, 1, 1}, 0.5);
	EXPECT_EQ(a.pixelWord(1, 1), word(128, 128, 128, 128));
	EXPECT_EQ(a.pixelWord(0, 0), 0u);
	// 0.0039 × 32768 rounds to 128, the weight that still counts as nothing.
	a.blendBitmap(b, 0.0039);
	EXPECT_EQ(a.pixelWord(0, 0), 0u);
	a.blendBitmap(b, 0.25);
	EXPECT_EQ(a.pixelWord(0, 0), word(64, 64, 64, 64));
	a.blendRect(b, {0, 0, 1, 3}, 1.0);
	EXPECT_EQ(a.pixelWord(0, 2), word(255, 255, 255, 255));
	EXPECT_EQ(a.pixelWord(2, 2), word(64, 64, 64, 64));
}

// The vector blend equals the per-byte formula for every weight class and odd widths.
TEST(CLinearBitmap, VectorBlendsEqualTheFormula)
{
	std::mt19937 random(11);
	const int weights[] = {1, 128, 129, 5000, 16384, 32639, 32640, 32767};
	for (int k : weights)
	{
		for (int width : {1, 3, 5, 7, 13})
		{
			std::vector<std::uint8_t> row(4 * width), source(4 * width);
			for (auto& b : row)
				b = static_cast<std::uint8_t>(random());
			for (auto& b : source)
				b = static_cast<std::uint8_t>(random());
			std::vector<std::uint8_t> expected = row;
			// The shift rounds down for negative differences too, so halves go upward: at k 16384,
			// 5 toward 0 gives 3, and 0 toward 5 also gives 3.
			for (int i = 0; i < 4 * width; ++i)
				expected[i] = static_cast<std::uint8_t>(row[i] + (((source[i] - row[i]) * k + 16384) >> 15));
			zem::pixel::blendRowQ15(row.data(), source.data(), width, k);
			ASSERT_EQ(row, expected) << k << " " << width;
		}
	}
}

TEST(CLinearBitmap, LinesStoreOrBlend)
{
	CLinearBitmap bitmap;
	zem_test::makeBitmap(bitmap, 6, 6);
	// A horizontal line takes its two columns and then the row, a vertical one its column and then
	// two rows. Both ends are drawn, so equal ends give one pixel.
	bitmap.drawHLine(2, 1, 0, 255, 0, 0, 32767);
	bitmap.drawVLine(0, 3, 2, 255, 0, 0, 32767);
	for (int i = 0; i < 36; ++i)
		ASSERT_EQ(bitmap.pixelWord(i % 6, i / 6), 0u) << "reversed ends draw nothing";
	bitmap.drawHLine(2, 2, 0, 255, 0, 0, 32640);
	EXPECT_EQ(bitmap.pixelWord(2, 0), word(255, 0, 0, 255));
	EXPECT_EQ(bitmap.pixelWord(3, 0), 0u);
	bitmap.drawHLine(0, 5, 1, 255, 255, 255, 16384);
	EXPECT_EQ(bitmap.pixelWord(5, 1), word(128, 128, 128, 128));
	// A weight above 32768 is accepted and stores the colour with 255 in the fourth byte.
	bitmap.drawVLine(4, 2, 5, 10, 20, 30, 40000);
	EXPECT_EQ(bitmap.pixelWord(4, 5), word(10, 20, 30, 255));
	EXPECT_EQ(bitmap.pixelWord(4, 1), word(128, 128, 128, 128));
}

TEST(CLinearBitmap, ColumnWeights)
{
	CLinearBitmap bitmap;
	zem_test::makeBitmap(bitmap, 5, 6);
	// Toward white from zero: the byte becomes (255 × w + 16384) >> 15.
	auto level = [](int w) { return (255 * w + 16384) >> 15; };
	auto column = [&](int x, int y) { return static_cast<int>(bitmap.pixelAt(x, y)[0]); };

	// The end row is excluded while the end weight is reached on the last row drawn: five rows
	// have four steps, 32000 / 4 = 8000 each.
	bitmap.drawColumnRamp(0, 32000, 255, 255, 255, 0, 0, 5);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(column(0, i), level(8000 * i)) << i;
	EXPECT_EQ(column(0, 5), 0);
	bitmap.drawColumnRamp(20000, 0, 255, 255, 255, 1, 2, 3);
	EXPECT_EQ(column(1, 2), level(20000)) << "one row uses the start";

	const int masks[] = {32768, 16384, 0};
	// The weight starts at 16000 and grows by 1000 a row, and each row's mask scales it with 32768
	// as one. Row 2 gets 16384 × 17000 >> 15 = 8500.
	bitmap.drawColumnMasked(masks, 16000, 1000, 255, 255, 255, 2, 1, 4);
	EXPECT_EQ(column(2, 1), level(16000));
	EXPECT_EQ(column(2, 2), level((16384u * 17000u) >> 15));
	EXPECT_EQ(column(2, 3), 0);

	const int alphas[] = {100, 30000};
	bitmap.drawColumnAlphas(alphas, 255, 255, 255, 3, 0, 2);
	// Small weights are not cut off here: (255 × 100 + 16384) >> 15 is 1, not 0.
	EXPECT_EQ(column(3, 0), level(100));
	EXPECT_EQ(column(3, 1), level(30000));

	// The ramp of pixel weights wraps at 16 bits: 30000 + 30000 is a negative lane, which
	// moves away from the target and clamps at zero.
	const std::uint32_t whites[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
	// The second row's weight is 60000 - 65536 = -5536, which pushes the byte below zero, where it
	// is clamped.
	bitmap.drawColumnPixelsRamp(whites, 30000, 30000, 4, 0, 3);
	EXPECT_EQ(column(4, 0), level(30000));
	EXPECT_EQ(column(4, 1), 0);

	const std::uint32_t words[] = {word(1, 2, 3, 4), word(9, 9, 9, 9)};
	bitmap.drawColumnPixels(words, 32640, 4, 3, 5);
	EXPECT_EQ(bitmap.pixelWord(4, 3), word(1, 2, 3, 4));
	EXPECT_EQ(bitmap.pixelWord(4, 4), word(9, 9, 9, 9));
	bitmap.drawColumnPixels(words, 0, 4, 5, 5);
	EXPECT_EQ(bitmap.pixelWord(4, 5), 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID
