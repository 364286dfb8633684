/*
 * Draws small run-length encoded layers onto bitmaps and compares the pixels with the blend
 * formulas. Most layers are written by hand as runs, so that a test picks the exact run type,
 * count and alpha. CScene holds a bitmap and a colour, and its draw method first sets up a blit
 * from layer, colour and opacity and then hands it to the bitmap. A setup that refuses its input
 * leaves opacity 0, and such a blit draws nothing.
 */
#include "Other/CImageBlit.h"

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "support/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageBlit;
using zem::CImageLayerData;
using zem::CLinearBitmap;
using zem_test::word;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An encoded layer of one row from hand-written runs.
void oneRowLayer(CImageLayerData& layer, int width, int bytesPerPixel, const Bytes& runs)
{
	// The block is two bytes of header, a four-byte row offset and then the runs. The offset is 6
	// because the runs follow directly. A short run's header is count << 3 | type, with type 0
	// transparent, 1 with alpha, 2 literal opaque and 3 solid, so 0x0A is one literal opaque
	// pixel.
	layer.width = width;
	layer.height = 1;
	layer.bytesPerPixel = bytesPerPixel;
	layer.isEncoded = true;
	layer.pixels.reset(6 + static_cast<int>(runs.size()));
	const Bytes header{1, 0, 6, 0, 0, 0};
	for (int i = 0; i < 6; ++i)
		layer.pixels[i] = header[static_cast<std::size_t>(i)];
	for (std::size_t i = 0; i < runs.size(); ++i)
		layer.pixels[6 + static_cast<int>(i)] = runs[i];
}

struct CScene
{
	CScene(int width = 8, int height = 3)
	{
		zem_test::makeBitmap(bitmap, width, height);
		colour.buildLinearRamp(255, 255, 255);
	}
	// An empty clip, the default, stands for the whole bitmap, so a truly empty clip cannot be
	// tested through this method.
	void draw(const CImageLayerData& layer, double opacity, int x = 0, int y = 0, zem::CIntRect clip = {0, 0, 0, 0})
	{
		if (clip.isEmpty())
			clip = {0, 0, bitmap.width, bitmap.height};
		CImageBlit blit;
		// With true the opacity is taken as given, without the colour's own opacity.
		zem::setupImageBlit(blit, layer, colour, true, opacity);
		bitmap.blitImage(blit, x, y, clip);
	}
	CLinearBitmap bitmap;
	zem::CColor colour;
};

} // namespace

TEST(CImageBlit, SetupRefusesWhatCannotDraw)
{
	CImageLayerData layer;
	oneRowLayer(layer, 1, 1, {0x0A});
	zem::CColor colour;
	colour.buildRamp(255, 255, 255, 0.5, 0.5, 0);
	CImageBlit blit;
	zem::setupImageBlit(blit, layer, colour, false, 0.009); // 0.0045 after the colour's opacity
	EXPECT_EQ(blit.opacity, 0);
	zem::setupImageBlit(blit, layer, colour, true, 0.009);
	// Opacity is scaled by 32768: 0.009 × 32768 = 294.9, rounded to 295. Above 1 it is not capped,
	// so 1.5 gives 49152 and counts as opaque.
	EXPECT_EQ(blit.opacity, 295);
	EXPECT_TRUE(blit.translucent);
	zem::setupImageBlit(blit, layer, colour, true, 1.5);
	EXPECT_EQ(blit.opacity, 49152);
	EXPECT_FALSE(blit.translucent);

	// The blit still holds 49152 from the call above, so the 0 shows that a refusing setup clears
	// the opacity itself.
	CImageLayerData empty = {};
	empty.isEncoded = true;
	zem::setupImageBlit(blit, empty, colour, true, 1.0);
	EXPECT_EQ(blit.opacity, 0);
	CImageLayerData raw;
	raw.width = raw.height = 1;
	zem::setupImageBlit(blit, raw, colour, true, 1.0);
	EXPECT_EQ(blit.opacity, 0) << "raw rows are drawn only through encoded copies";
	zem::CColor noRamp;
	zem::setupImageBlit(blit, layer, noRamp, true, 1.0);
	EXPECT_EQ(blit.opacity, 0);

	CScene scene;
	scene.draw(layer, 0.004);
	EXPECT_EQ(scene.bitmap.pixelWord(0, 0), 0u);
}

// One pixel of each channel count, run type and translucency against the blend formulas.
TEST(CImageBlit, RunHandlersFollowTheirFormulas)
{
	CScene reference;
	reference.colour.buildLinearRamp(200, 100, 50);
	const std::uint8_t* ramp = reference.colour.ramp;
	// One-byte layers carry no level and take the last ramp entry. Two-byte layers look their
	// level up, here 7. An entry is four bytes long.
	const std::uint32_t c = zem::pixel::load(ramp + 4 * 255);
	const std::uint32_t r7 = zem::pixel::load(ramp + 4 * 7);
	const std::uint32_t d = word(10, 240, 60, 77);
	const int k = 9830; // 0.3
	const std::uint32_t s = word(90, 20, 250, 160);
	using zem::pixel::blendBytes;
	using zem::pixel::blendQ15;

	struct Case
	{
		const char* name;
		int bytesPerPixel;
		Bytes run;
		double opacity;
		std::uint32_t expected;
	};
	// The shift matches the scale of the weight: 15 bits for opacity, 8 for alpha and 23 for their
	// product. The Q15 blend needs a 15-bit weight, so k loses 8 bits first: (9830 >> 8) × 100 =
	// 3800. Literal and solid runs of a two-byte layer use different blends at 0.3. In the last
	// row the stored alpha 7 is ignored and 255 is written.
	const Case cases[] = {
		{"1 translucent alpha", 1, {0x09, 100}, 0.3, blendBytes<23>(d, c, 100 * k)},
		{"1 translucent opaque", 1, {0x0A}, 0.3, blendBytes<15>(d, c, k)},
		{"1 translucent solid", 1, {0x0B}, 0.3, blendBytes<15>(d, c, k)},
		{"1 opaque alpha", 1, {0x09, 100}, 1.0, blendBytes<8>(d, c, 100)},
		{"1 opaque", 1, {0x0A}, 1.0, c},
		{"2 translucent alpha", 2, {0x09, 7, 100}, 0.3, blendQ15(d, r7, (k >> 8) * 100)},
		{"2 translucent opaque", 2, {0x0A, 7}, 0.3, blendQ15(d, r7, k)},
		{"2 translucent solid", 2, {0x0B, 7}, 0.3, blendBytes<15>(d, r7, k)},
		{"2 opaque alpha", 2, {0x09, 7, 100}, 1.0, blendBytes<8>(d, r7, 100)},
		{"2 opaque", 2, {0x0A, 7}, 1.0, r7},
		{"2 opaque solid", 2, {0x0B, 7}, 1.0, r7},
		{"4 translucent alpha", 4, {0x09, 90, 20, 250, 160}, 0.3, blendQ15(d, s, (k >> 8) * 160)},
		{"4 translucent opaque", 4, {0x0A, 90, 20, 250, 160}, 0.3, blendQ15(d, s, k)},
		{"4 translucent solid", 4, {0x0B, 90, 20, 250, 160}, 0.3, blendQ15(d, s, k)},
		{"4 opaque alpha", 4, {0x09, 90, 20, 250, 160}, 1.0, blendQ15(d, s, 160 * 128)},
		{"4 opaque", 4, {0x0A, 90, 20, 250, 160}, 1.0, s},
		{"4 opaque solid", 4, {0x0B, 90, 20, 250, 7}, 1.0, word(90, 20, 250, 255)},
	};
	for (const Case& test : cases)
	{
		CImageLayerData layer;
		oneRowLayer(layer, 1, test.bytesPerPixel, test.run);
		CScene scene(1, 1);
		scene.colour.buildLinearRamp(200, 100, 50);
		// The background must be in place before the draw, as the expected words are blends over
		// d.
		zem::pixel::store(scene.bitmap.pixels, d);
		scene.draw(layer, test.opacity);
		EXPECT_EQ(scene.bitmap.pixelWord(0, 0), test.expected) << test.name;
	}
}

TEST(CImageBlit, ByteBlendsStopShortAndKeepTheFourthByte)
{
	CImageLayerData layer;
	// Alpha 255 weighs 255/256, so 0 moves to 255 × 255 / 256 = 254 and never reaches white. The
	// level 200 has no effect because the ramp is one colour.
	oneRowLayer(layer, 1, 2, {0x09, 200, 255});
	CScene scene(1, 1);
	scene.colour.buildRamp(255, 255, 255, 1.0, 1.0, 0.0); // every entry white
	zem::pixel::store(scene.bitmap.pixels, word(0, 0, 0, 33));
	scene.draw(layer, 1.0);
	EXPECT_EQ(scene.bitmap.pixelWord(0, 0), word(254, 254, 254, 33)) << "0 toward 255 at 255/256";
	// Opaque is opaque: 0.9961 and 1.0 draw the same.
	CScene other(1, 1);
	other.colour.buildRamp(255, 255, 255, 1.0, 1.0, 0.0);
	zem::pixel::store(other.bitmap.pixels, word(0, 0, 0, 33));
	// 0.9961 × 32768 rounds to 32640, which is below 32768 but must still take the opaque path and
	// leave the fourth byte at 33.
	other.draw(layer, 0.9961);
	EXPECT_EQ(other.bitmap.pixelWord(0, 0), word(254, 254, 254, 33));
}

TEST(CImageBlit, ClipsSkipRunsByCount)
{
	// A transparent pixel, then a 20-pixel literal run with levels 0..19, then a solid run of 5.
	Bytes runs{0x08, 20 << 3 | 2};
	for (int i = 0; i < 20; ++i)
		runs.push_back(static_cast<std::uint8_t>(i));
	runs.insert(runs.end(), {5 << 3 | 3, 99});
	CImageLayerData layer;
	oneRowLayer(layer, 26, 2, runs);

	CScene scene(30, 2);
	scene.colour.buildLinearRamp(255, 255, 255);
	// Bitmap x is layer column + 2, and the clip covers x 10 to 25. The literal run lies at x 3 to
	// 22 and the solid run at 23 to 27, so the clip cuts into both.
	scene.draw(layer, 1.0, 2, 1, {10, 1, 16, 1});
	// In this ramp entry n has the value n, so a channel reads back as the run's level.
	auto red = [&](int x) { return static_cast<int>(scene.bitmap.pixelAt(x, 1)[0]); };
	EXPECT_EQ(red(9), 0);
	EXPECT_EQ(red(10), 7) << "clip at layer column 8: the literal run's seventh level";
	EXPECT_EQ(red(22), 19);
	EXPECT_EQ(red(23), 99) << "the solid run keeps its one value";
	EXPECT_EQ(red(25), 99);
	EXPECT_EQ(red(26), 0) << "right of the clip";
	EXPECT_EQ(scene.bitmap.pixelWord(12, 0), 0u);

	// Layer beyond the bitmap's left and top edges, clip at the bitmap.
	CScene edge(4, 1);
	edge.colour.buildLinearRamp(255, 255, 255);
	// Bitmap x 0 is layer column 20, the last literal pixel, and x 1 is the first of the solid
	// run.
	edge.draw(layer, 1.0, -20, 0);
	EXPECT_EQ(static_cast<int>(edge.bitmap.pixelAt(0, 0)[0]), 19);
	EXPECT_EQ(static_cast<int>(edge.bitmap.pixelAt(1, 0)[0]), 99);
}

TEST(CImageBlit, TransparentRowsAndOffsets)
{
	const Bytes source{0, 0, 0, 255, 255, 255};
	zem::CImageLayer layer;
	// encodePixels takes no size, so init has to set it first. The first row is fully transparent
	// and the second opaque.
	layer.init(0, 1.0, 3, 2, 1, 1, 0, 0, 0, 0.0, 1, 128, source.data(), 8);
	layer.encodePixels(source.data(), 8);
	CScene scene(5, 4);
	zem_test::fillWord(scene.bitmap, word(1, 1, 1, 1));
	scene.draw(layer, 1.0);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 5; ++x)
		{
			// Offset (1, 1) puts the layer's second row at y 2 and its three columns at x 1 to 3.
			// The non-zero background would show up pixels wrongly cleared by the transparent row.
			const bool inked = y == 2 && x >= 1 && x <= 3;
			EXPECT_EQ(scene.bitmap.pixelWord(x, y), inked ? 0xFFFFFFFFu : word(1, 1, 1, 1)) << x << "," << y;
		}
}

} // namespace
} // namespace ZEM_UNITY_ID
