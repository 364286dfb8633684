// Single-colour lines and the column operations.
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"

namespace zem {

namespace {

// The column operations' weights are 16-bit values used as signed lanes.
int weight16(std::uint32_t value)
{
	// Only the low 16 bits survive and they are read as signed, so 32767 stays positive while
	// 40000 becomes -25536.
	return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

} // namespace

void CLinearBitmap::drawHLine(int x0, int x1, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int alpha)
{
	// Both ends are drawn, hence the + 1 in the counts below: x0 = x1 gives one pixel. Nothing is
	// clipped here, so the caller keeps the span inside the bitmap.
	if (x1 < x0)
		return;
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	if (alpha >= pixel::kStoreThreshold)
		pixel::fillRow(pixelAt(x0, y), word, x1 - x0 + 1);
	else
		pixel::blendRowQ15(pixelAt(x0, y), word, x1 - x0 + 1, alpha);
}

void CLinearBitmap::drawVLine(int x, int y0, int y1, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int alpha)
{
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	// y1 is included here, unlike in the column operations below: y0 = 2 and y1 = 5 touch four
	// rows here but three there.
	for (int y = y0; y <= y1; ++y)
	{
		if (alpha >= pixel::kStoreThreshold)
			pixel::store(pixelAt(x, y), word);
		else
			pixel::blendQ15(pixelAt(x, y), word, alpha);
	}
}

// Weight and word are callables given the row index counted from y0, starting at 0. A count of
// zero or less draws nothing.
template <typename Weight, typename Word>
void CLinearBitmap::blendColumn(int x, int y0, int n, Weight weight, Word word)
{
	std::uint8_t* p = pixelAt(x, y0);
	for (int i = 0; i < n; ++i, p += stride)
		pixel::blendQ15(p, word(i), weight16(weight(i)));
}

void CLinearBitmap::drawColumnMasked(const int masks[], int alpha, int alphaStep, std::uint8_t red, std::uint8_t green,
	std::uint8_t blue, int x, int y0, int y1)
{
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	blendColumn(
		x, y0, y1 - y0,
		[&](int i) {
			// Unsigned arithmetic lets a negative alphaStep wrap to the right sum: 1000 with step
			// -10 is 970 at row 3. The shift scales the product back, so mask 16384 with alpha
			// 20000 gives 10000.
			const std::uint32_t a = static_cast<std::uint32_t>(alpha) + static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(alphaStep);
			return (static_cast<std::uint32_t>(masks[i]) * a) >> 15;
		},
		[word](int) { return word; });
}

void CLinearBitmap::drawColumnPixelsRamp(const std::uint32_t pixelWords[], int alpha, int alphaStep, int x, int y0, int y1)
{
	blendColumn(
		x, y0, y1 - y0,
		[&](int i) { return static_cast<std::uint32_t>(alpha) + static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(alphaStep); },
		[pixelWords](int i) { return pixelWords[i]; });
}

void CLinearBitmap::drawColumnRamp(int alphaStart, int alphaEnd, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
	int x, int y0, int y1)
{
	const int n = y1 - y0;
	// Dividing by n - 1 aims the last row at alphaEnd, and a single row avoids a division by zero.
	// The quotient is truncated, so the end can fall short: 0 to 100 over four rows steps by 33
	// and ends at 99.
	const int step = (alphaEnd - alphaStart) / (n > 1 ? n - 1 : 1);
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	blendColumn(
		x, y0, n,
		[&](int i) { return static_cast<std::uint32_t>(alphaStart) + static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(step); },
		[word](int) { return word; });
}

void CLinearBitmap::drawColumnAlphas(const int alphas[], std::uint8_t red, std::uint8_t green, std::uint8_t blue, int x,
	int y0, int y1)
{
	const std::uint32_t word = pixel::colorWord(red, green, blue);
	blendColumn(
		x, y0, y1 - y0, [alphas](int i) { return static_cast<std::uint32_t>(alphas[i]); }, [word](int) { return word; });
}

void CLinearBitmap::drawColumnPixels(const std::uint32_t pixelWords[], int alpha, int x, int y0, int y1)
{
	// One alpha serves the whole column, so the choice between plain copying and blending is made
	// once, before the loop.
	if (alpha >= pixel::kStoreThreshold)
	{
		std::uint8_t* p = pixelAt(x, y0);
		for (int i = 0; i < y1 - y0; ++i, p += stride)
			pixel::store(p, pixelWords[i]);
		return;
	}
	blendColumn(
		x, y0, y1 - y0, [alpha](int) { return static_cast<std::uint32_t>(alpha); },
		[pixelWords](int i) { return pixelWords[i]; });
}

} // namespace zem
