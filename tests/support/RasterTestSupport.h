/*
 * Helpers that build, fill and copy out bitmaps, so that tests can compare pixels byte by byte.
 */
#pragma once

#include "Core/CErrorChain.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace zem_test {

// A cleared bitmap of the size.
inline void makeBitmap(zem::CLinearBitmap& bitmap, int width, int height)
{
	zem::CErrorChain::release(bitmap.resize(0, 0, false));
	zem::CErrorChain::release(bitmap.resize(width, height, true));
}

// Every pixel of the bitmap set to word.
inline void fillWord(zem::CLinearBitmap& bitmap, std::uint32_t word)
{
	for (int y = 0; y < bitmap.height; ++y)
		for (int x = 0; x < bitmap.width; ++x)
			zem::pixel::store(bitmap.pixelAt(x, y), word);
}

inline void fillRandom(zem::CLinearBitmap& bitmap, std::mt19937& random)
{
	// Runs over the whole stride, so bytes past a row's width, if any, are random too.
	for (int i = 0; i < bitmap.stride * bitmap.height; ++i)
		bitmap.pixels[i] = static_cast<std::uint8_t>(random());
}

// Copies full strides, so a comparison also covers bytes past the width.
inline std::vector<std::uint8_t> pixelBytes(const zem::CLinearBitmap& bitmap)
{
	return std::vector<std::uint8_t>(bitmap.pixels, bitmap.pixels + bitmap.stride * bitmap.height);
}

// r is the lowest byte: word(1, 2, 3, 4) gives 0x04030201. Nothing is masked, so each part must be
// 0..255.
inline std::uint32_t word(int r, int g, int b, int a)
{
	return static_cast<std::uint32_t>(r | g << 8 | b << 16 | a << 24);
}

} // namespace zem_test
