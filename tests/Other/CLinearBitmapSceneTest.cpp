// Small scenes drawn through the raster operations, compared byte for byte with pictures made
// by tests/data/raster/make_reference.py, a model of the same formulas written apart from this
// code. Each scene here and there must match step by step.
#include "Other/CColor.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "support/PngReader.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CIntRect;
using zem::CLinearBitmap;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The layers are small enough for two to stand side by side in the bitmap.
constexpr int kWidth = 48, kHeight = 32, kLayerWidth = 20, kLayerHeight = 6;

// The largest channel values are 235, 248 and 203, so nothing wraps. Alpha 200 instead of 255 lets
// the comparison notice changes to the target's alpha as well.
void drawBackground(CLinearBitmap& bitmap)
{
	zem_test::makeBitmap(bitmap, kWidth, kHeight);
	for (int y = 0; y < kHeight; ++y)
		for (int x = 0; x < kWidth; ++x)
			zem::pixel::store(bitmap.pixelAt(x, y), zem_test::word((x * 5) & 255, (y * 8) & 255, (x * 3 + y * 2) & 255, 200));
}

// One row holds 3 transparent columns, 9 opaque ones, 4 with mixed values and 4 that switch
// between 0 and 255 from row to row, so runs of equal pixels and single pixels both occur.
Bytes maskSource()
{
	Bytes source;
	for (int y = 0; y < kLayerHeight; ++y)
		for (int x = 0; x < kLayerWidth; ++x)
			source.push_back(static_cast<std::uint8_t>(x < 3 ? 0 : x < 12 ? 255 : x < 16 ? (x * 37 + y * 11) % 256 : (y % 2 ? 255 : 0)));
	return source;
}

// Two bytes per pixel. Columns 4 to 9 are equal in both bytes, 100 and 255, which gives a run of
// six identical pixels between changing ones.
Bytes levelSource()
{
	Bytes source;
	for (int y = 0; y < kLayerHeight; ++y)
		for (int x = 0; x < kLayerWidth; ++x)
		{
			source.push_back(static_cast<std::uint8_t>(x >= 4 && x <= 9 ? 100 : (x * 13 + y * 7) & 255));
			source.push_back(static_cast<std::uint8_t>(x < 2 ? 0 : x < 4 ? 128 : x < 10 ? 255 : x < 14 ? 200 : (x * 20 + y * 9) & 255));
		}
	return source;
}

// Columns 2 to 5 form a run of one opaque colour. Transparent pixels still carry colour values,
// such as 12, 40, 245, 0 at x = 1, y = 1, which must not show up in the picture.
Bytes colourSource()
{
	Bytes source;
	for (int y = 0; y < kLayerHeight; ++y)
		for (int x = 0; x < kLayerWidth; ++x)
		{
			if (x >= 2 && x <= 5)
			{
				source.insert(source.end(), {90, 60, 30, 255});
				continue;
			}
			const int alpha = x < 2 || x == 6 ? 0 : x <= 8 ? 255 : x <= 12 ? 100 + x : 255;
			source.insert(source.end(), {std::uint8_t((x * 12) & 255), std::uint8_t((y * 40) & 255),
											std::uint8_t((255 - x * 10) & 255), std::uint8_t(alpha)});
		}
	return source;
}

// Callers pass a temporary as source and draw the layer later, so the layer must not need the
// source once encodePixels is done.
void makeLayer(zem::CImageLayer& layer, int bytesPerPixel, const Bytes& source, int bits)
{
	layer.init(0, 1.0, kLayerWidth, kLayerHeight, 0, 0, 0, 0, 0, 0.0, bytesPerPixel, -1, source.data(), bits);
	layer.encodePixels(source.data(), bits);
}

void blit(CLinearBitmap& bitmap, const zem::CImageLayer& layer, const zem::CColor& colour, double opacity, int x, int y,
	CIntRect clip)
{
	zem::CImageBlit record;
	zem::setupImageBlit(record, layer, colour, false, opacity);
	bitmap.blitImage(record, x, y, clip);
}

void expectPicture(const CLinearBitmap& bitmap, const char* name)
{
	int width = 0, height = 0;
	Bytes expected;
	ASSERT_TRUE(zem_test::readPngRgba(zem_test::sourcePath(std::string("tests/data/raster/") + name), width, height, expected))
		<< name;
	// The sizes are compared first, because the loop below indexes both byte arrays alike.
	ASSERT_EQ(width, bitmap.width);
	ASSERT_EQ(height, bitmap.height);
	const Bytes actual = zem_test::pixelBytes(bitmap);
	// The message turns the byte index back into a position: 200 is pixel 50, which is x = 2, y =
	// 1. The casts to int make it print numbers instead of characters.
	for (std::size_t i = 0; i < actual.size(); ++i)
		ASSERT_EQ(int(actual[i]), int(expected[i]))
			<< name << ": pixel " << (i / 4) % kWidth << "," << (i / 4) / kWidth << " byte " << i % 4;
}

} // namespace

TEST(CLinearBitmapScene, LayersOfEachKindClippedAndTranslucent)
{
	CLinearBitmap bitmap;
	drawBackground(bitmap);
	zem::CColor orange, cyan;
	orange.buildLinearRamp(250, 120, 30);
	cyan.buildLinearRamp(60, 200, 255);
	zem::CImageLayer mask, level, colour;
	makeLayer(mask, 1, maskSource(), 8);
	makeLayer(level, 2, levelSource(), 16);
	makeLayer(colour, 4, colourSource(), 32);
	const CIntRect full{0, 0, kWidth, kHeight};

	// The six blits do not overlap, so the position of a wrong pixel tells which one caused it.
	// Here the clip starts at x = 5 and cuts off the layer's first three columns.
	blit(bitmap, mask, orange, 1.0, 2, 1, {5, 0, 40, kHeight});
	blit(bitmap, mask, orange, 0.3, 24, 1, full);
	blit(bitmap, level, cyan, 1.0, 2, 9, full);
	// Cuts on three sides: the layer covers rows 9 to 14, of which 10 to 13 remain, and the left
	// edge falls at layer column 6, in the middle of the run of equal pixels.
	blit(bitmap, level, cyan, 0.3, 24, 9, {30, 10, 18, 4});
	blit(bitmap, colour, orange, 1.0, 2, 17, {9, 0, 39, kHeight});
	blit(bitmap, colour, orange, 0.3, 24, 17, full);
	expectPicture(bitmap, "layers.png");
}

TEST(CLinearBitmapScene, FillsColumnsAndLines)
{
	CLinearBitmap bitmap;
	drawBackground(bitmap);
	zem::CColor white, green;
	white.buildLinearRamp(255, 255, 255);
	green.buildLinearRamp(40, 220, 90);
	bitmap.fillRect({0, 2, 20, 5}, white, 200, 0.5);
	bitmap.fillRect({20, 2, 10, 5}, green, 255, 1.0);
	// 300 lies above the byte range, so the picture also fixes how such a level is handled.
	bitmap.fillRect({30, 2, 10, 5}, green, 300, 0.3);
	// 0.0039 * 255 is 0.99, just under one step of an 8-bit alpha.
	bitmap.fillRect({0, 10, 48, 4}, green, 128, 0.0039);
	bitmap.drawColumnRamp(0, 32000, 0, 0, 255, 40, 16, 28);
	int alphas[12];
	// One alpha for each row from 16 up to but not including 28. The last is 11 * 2731 = 30041, so
	// the remainder changes nothing.
	for (int i = 0; i < 12; ++i)
		alphas[i] = (i * 2731) % 32768;
	bitmap.drawColumnAlphas(alphas, 255, 0, 0, 41, 16, 28);
	// Row 31 and column 47 are the last of the bitmap, so both lines run along its border.
	bitmap.drawHLine(0, 47, 31, 255, 0, 0, 10000);
	bitmap.drawVLine(47, 0, 30, 10, 20, 30, 32767);
	expectPicture(bitmap, "fills.png");
}

} // namespace
} // namespace ZEM_UNITY_ID
