// Image blits: the run-length walk and its run handlers.
#include "Other/CColor.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayerData.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"

#include <cstring>

namespace zem {

namespace {

using pixel::blendBytes;
using pixel::blendQ15;
using pixel::load;
using pixel::store;

// (run data, first destination pixel, pixel count, Q15 opacity, ramp)
using RunHandler = void (*)(const std::uint8_t*, std::uint8_t*, int, int, const std::uint8_t*);

std::uint32_t rampEntry(const std::uint8_t* ramp, int index)
{
	return load(ramp + 4 * index);
}

// Fills the type 0 slots, so the walk can call through the table without a test; the walk itself
// moves the column on.
void skipRun(const std::uint8_t*, std::uint8_t*, int, int, const std::uint8_t*) {}

// One-byte layers: coverage toward ramp entry 255.
void maskTranslucentAlpha(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t* ramp)
{
	const std::uint32_t c = rampEntry(ramp, 255);
	// Coverage of 8 bits times Q15 opacity gives a 23-bit weight: 128 * 16384 = 2,097,152, a
	// quarter of 2^23, for half coverage at half opacity.
	for (int i = 0; i < n; ++i)
		store(d + 4 * i, blendBytes<23>(load(d + 4 * i), c, data[i] * k));
}
void maskTranslucentFull(const std::uint8_t*, std::uint8_t* d, int n, int k, const std::uint8_t* ramp)
{
	const std::uint32_t c = rampEntry(ramp, 255);
	for (int i = 0; i < n; ++i)
		store(d + 4 * i, blendBytes<15>(load(d + 4 * i), c, k));
}
void maskOpaqueAlpha(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t* ramp)
{
	const std::uint32_t c = rampEntry(ramp, 255);
	// No opacity is multiplied in, so the weight has 8 bits and the shift is 8.
	for (int i = 0; i < n; ++i)
		store(d + 4 * i, blendBytes<8>(load(d + 4 * i), c, data[i]));
}
void maskOpaqueFull(const std::uint8_t*, std::uint8_t* d, int n, int, const std::uint8_t* ramp)
{
	pixel::fillRow(d, rampEntry(ramp, 255), n);
}

// Two-byte layers: a ramp index and an alpha.
void levelTranslucentAlpha(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t* ramp)
{
	// Dropping 8 bits of k keeps the product with an 8-bit alpha in Q15: k 16384 gives 64, and
	// alpha 128 then gives 8192, a quarter of 32768.
	const int scaled = k >> 8;
	for (int i = 0; i < n; ++i)
		blendQ15(d + 4 * i, rampEntry(ramp, data[2 * i]), scaled * data[2 * i + 1]);
}
void levelTranslucentOpaque(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t* ramp)
{
	// Opaque runs hold the index alone, one byte per pixel instead of two.
	for (int i = 0; i < n; ++i)
		blendQ15(d + 4 * i, rampEntry(ramp, data[i]), k);
}
void levelTranslucentSolid(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t* ramp)
{
	const std::uint32_t c = rampEntry(ramp, data[0]);
	for (int i = 0; i < n; ++i)
		store(d + 4 * i, blendBytes<15>(load(d + 4 * i), c, k));
}
void levelOpaqueAlpha(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t* ramp)
{
	for (int i = 0; i < n; ++i)
		store(d + 4 * i, blendBytes<8>(load(d + 4 * i), rampEntry(ramp, data[2 * i]), data[2 * i + 1]));
}
void levelOpaque(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t* ramp)
{
	for (int i = 0; i < n; ++i)
		store(d + 4 * i, rampEntry(ramp, data[i]));
}
void levelOpaqueSolid(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t* ramp)
{
	pixel::fillRow(d, rampEntry(ramp, data[0]), n);
}

// Four-byte layers: red, green, blue, alpha.
void colourTranslucentAlpha(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t*)
{
	const int scaled = k >> 8;
	for (int i = 0; i < n; ++i)
		blendQ15(d + 4 * i, load(data + 4 * i), scaled * data[4 * i + 3]);
}
void colourTranslucentOpaque(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t*)
{
	pixel::blendRowQ15(d, data, n, k);
}
void colourTranslucentSolid(const std::uint8_t* data, std::uint8_t* d, int n, int k, const std::uint8_t*)
{
	pixel::blendRowQ15(d, load(data), n, k);
}
void colourOpaqueAlpha(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t*)
{
	// Times 128 brings the 8-bit alpha to Q15, so 255 becomes 32640.
	for (int i = 0; i < n; ++i)
		blendQ15(d + 4 * i, load(data + 4 * i), data[4 * i + 3] * 128);
}
void colourOpaque(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t*)
{
	std::memcpy(d, data, static_cast<std::size_t>(n) * 4);
}
void colourOpaqueSolid(const std::uint8_t* data, std::uint8_t* d, int n, int, const std::uint8_t*)
{
	// The one sample's alpha is overridden with 255.
	pixel::fillRow(d, load(data) | 0xFF000000u, n);
}

// Handlers of run types 0 to 3, by channel class (1, 2, other) and translucency.
constexpr RunHandler kHandlers[3][2][4] = {
	{{skipRun, maskOpaqueAlpha, maskOpaqueFull, maskOpaqueFull},
		{skipRun, maskTranslucentAlpha, maskTranslucentFull, maskTranslucentFull}},
	{{skipRun, levelOpaqueAlpha, levelOpaque, levelOpaqueSolid},
		{skipRun, levelTranslucentAlpha, levelTranslucentOpaque, levelTranslucentSolid}},
	{{skipRun, colourOpaqueAlpha, colourOpaque, colourOpaqueSolid},
		{skipRun, colourTranslucentAlpha, colourTranslucentOpaque, colourTranslucentSolid}},
};

// Data bytes of a run of count pixels, and per skipped pixel, by type.
struct CRunSizes
{
	int perPixel[4];
	int once[4];
};

CRunSizes runSizesOf(int channels)
{
	const int opaque = CImageLayerData::opaqueBytes(channels);
	// By type: nothing, a sample with alpha per pixel, an opaque sample per pixel, one opaque
	// sample per run. For five pixels the two-byte handlers read 10, 5 and 1 bytes for types 1, 2
	// and 3.
	return {{0, channels, opaque, 0}, {0, 0, 0, opaque}};
}

} // namespace

// Prepares the blit that blitImage draws. The blit keeps pointers to the layer and the ramp, so
// both must outlive it.
void setupImageBlit(CImageBlit& blit, const CImageLayerData& layer, const CColor& colour, bool opacityIsFinal,
	double opacity)
{
	if (!opacityIsFinal)
		opacity *= colour.opacity;
	// Zero makes blitImage return at once, so the early returns below leave a blit that draws
	// nothing.
	blit.opacity = 0;
	// The negated form also turns away NaN.
	if (!(opacity >= 0.005))
		return;
	blit.width = layer.width;
	blit.height = layer.height;
	blit.offsetX = layer.offsetX;
	blit.offsetY = layer.offsetY;
	if (layer.width == 0 || layer.height == 0)
		return;
	blit.channels = layer.bytesPerPixel;
	blit.ramp = colour.ramp;
	blit.layer = &layer;
	// Raw rows are drawn only through their encoded copies; a ramp-mapped layer needs a ramp.
	if (!layer.isEncoded || (blit.channels < 4 && blit.ramp == nullptr))
		return;
	blit.opacity = pixel::q15(opacity);
	blit.translucent = blit.opacity < pixel::kStoreThreshold;
}

// Walks the encoded rows that meet the clip and hands the visible part of each run to the handler
// for its type. While skip is above 0, column + skip equals area.x; remaining counts the pixels
// still to cover in the row.
void CLinearBitmap::blitImage(const CImageBlit& blit, int x, int y, const CIntRect& clip)
{
	if (blit.opacity < 1)
		return;
	const int left = x + blit.offsetX;
	const int top = y + blit.offsetY;
	const CIntRect area = CIntRect{left, top, blit.width, blit.height}.intersect(clip);
	if (area.isEmpty())
		return;
	const int channelClass = blit.channels == 1 ? 0 : (blit.channels == 2 ? 1 : 2);
	const RunHandler* handlers = kHandlers[channelClass][blit.translucent ? 1 : 0];
	const CRunSizes sizes = runSizesOf(blit.channels);
	const std::uint8_t* block = blit.layer->pixelData();

	for (int r = area.y - top; r < area.bottom() - top; ++r)
	{
		std::uint32_t offset;
		// Row offsets start at byte 2, four bytes each, so row 3 has its own at byte 14; such
		// positions are not multiples of four, hence memcpy. An offset counts from the start of
		// the block, and 0 marks a row with nothing to draw.
		std::memcpy(&offset, block + 2 + 4 * r, 4);
		if (offset == 0)
			continue;
		const std::uint8_t* run = block + offset;
		std::uint8_t* rowPixels = pixelAt(0, top + r);
		int column = left; // the destination column of the run's next pixel
		// column may be negative for a layer that starts left of the bitmap; no pixel is addressed
		// through it until skip is used up.
		int skip = area.x - left;
		int remaining = area.width;
		for (;;)
		{
			// Bits 0 and 1 hold the type, bit 2 announces a second header byte, and the rest is
			// the count. Bytes 0x2D 0x01 make 0x012D = 301: type 1, count 37. One byte counts to
			// 31, two to 8191.
			int header = run[0];
			if (header & 4)
			{
				header |= run[1] << 8;
				run += 2;
			}
			else
			{
				run += 1;
			}
			int count = header >> 3;
			const int type = header & 3;
			const int runBytes = count * sizes.perPixel[type] + sizes.once[type];
			if (skip > 0 && skip >= count)
			{
				// Left of the clip: passed over by its count, its data untouched.
				skip -= count;
				column += count;
				run += runBytes;
				continue;
			}
			// A separate pointer, because run must stay at the start of the data for the step by
			// runBytes below.
			const std::uint8_t* data = run;
			if (skip > 0)
			{
				column += skip;
				// Skipping 4 of 10 pixels in a type 1 run of a two-byte layer moves data by 8
				// bytes and leaves 6 pixels. In a type 3 run perPixel is 0, so data stays on its
				// one sample.
				data += skip * sizes.perPixel[type];
				count -= skip;
				skip = 0;
			}
			// This is the loop's only exit, so the runs of a row must together reach the right
			// edge of the area.
			if (count >= remaining)
			{
				handlers[type](data, rowPixels + 4 * column, remaining, blit.opacity, blit.ramp);
				break;
			}
			handlers[type](data, rowPixels + 4 * column, count, blit.opacity, blit.ramp);
			remaining -= count;
			column += count;
			run += runBytes;
		}
	}
}

} // namespace zem
