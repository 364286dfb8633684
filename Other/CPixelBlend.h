#pragma once

#include "Core/CNumberRounding.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Pixel arithmetic shared by every raster operation. A pixel is four bytes in memory: red,
// green, blue and a fourth byte; read as a little-endian word, red is the low byte.
namespace zem::pixel {

// Opacities become Q15 weights once per operation. Below the draw threshold an operation that
// says so draws nothing; from the store threshold on (255 × 128) it stores instead of blending.
constexpr int kDrawThreshold = 129;
constexpr int kStoreThreshold = 32640;

// Out-of-range opacities saturate instead of overflowing the conversion.
inline int q15(double opacity)
{
	const double k = roundHalfAway(opacity * 32768.0);
	if (!(k > -2147483648.0))
		return k != k ? 0 : INT32_MIN;
	if (k > 2147483647.0)
		return INT32_MAX;
	return static_cast<int>(k);
}

inline std::uint32_t colorWord(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
	return red | green << 8 | static_cast<std::uint32_t>(blue) << 16 | 0xFF000000u;
}

inline std::uint32_t load(const std::uint8_t* p)
{
	std::uint32_t word;
	std::memcpy(&word, p, 4);
	return word;
}

inline void store(std::uint8_t* p, std::uint32_t word)
{
	std::memcpy(p, &word, 4);
}

// d + (((s - d) * k + 16384) >> 15) on each of the four bytes, arithmetic shift, clamped to a
// byte; k is a signed 16-bit weight (the column operations may wrap into negative ones).
inline std::uint32_t blendQ15(std::uint32_t d, std::uint32_t s, int k)
{
	std::uint32_t result = 0;
	for (int shift = 0; shift < 32; shift += 8)
	{
		const int db = static_cast<int>((d >> shift) & 0xFF);
		const int sb = static_cast<int>((s >> shift) & 0xFF);
		int v = db + (((sb - db) * k + 16384) >> 15);
		v = v < 0 ? 0 : (v > 255 ? 255 : v);
		result |= static_cast<std::uint32_t>(v) << shift;
	}
	return result;
}

// d + floor((x - d) * w / 2^n) on bytes 0 to 2; the fourth byte of d is kept. The product
// (x - d) * w must fit 32 bits, which holds for every weight the raster code passes.
template <int Shift>
inline std::uint32_t blendBytes(std::uint32_t d, std::uint32_t x, int w)
{
	std::uint32_t result = d & 0xFF000000u;
	for (int shift = 0; shift < 24; shift += 8)
	{
		const int db = static_cast<int>((d >> shift) & 0xFF);
		const int xb = static_cast<int>((x >> shift) & 0xFF);
		const int v = db + (((xb - db) * w) >> Shift);
		result |= static_cast<std::uint32_t>(v) << shift;
	}
	return result;
}

#if defined(__SSE2__)
// Two pixels of d toward two of s, per 16-bit lane: exact, the same as the scalar form.
inline __m128i blendQ15Lanes(__m128i d16, __m128i s16, __m128i k16)
{
	const __m128i diff = _mm_sub_epi16(s16, d16);
	const __m128i lo = _mm_mullo_epi16(diff, k16);
	const __m128i hi = _mm_mulhi_epi16(diff, k16);
	const __m128i round = _mm_set1_epi32(16384);
	const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 15);
	const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 15);
	return _mm_add_epi16(d16, _mm_packs_epi32(p0, p1));
}

// Four pixels of d toward four of s with weight k.
inline __m128i blendQ15x4(__m128i d, __m128i s, __m128i k16)
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i lo = blendQ15Lanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), k16);
	const __m128i hi = blendQ15Lanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), k16);
	return _mm_packus_epi16(lo, hi);
}
#endif

// One pixel in place; the vector form where there is one (the same result).
inline void blendQ15(std::uint8_t* p, std::uint32_t s, int k)
{
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(load(p))), zero);
	const __m128i s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(s)), zero);
	const __m128i blended = blendQ15Lanes(d16, s16, _mm_set1_epi16(static_cast<short>(k)));
	store(p, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blended, zero))));
#else
	store(p, blendQ15(load(p), s, k));
#endif
}

// count pixels of row toward the same pixels of source, weight k.
inline void blendRowQ15(std::uint8_t* row, const std::uint8_t* source, int count, int k)
{
	int i = 0;
#if defined(__SSE2__)
	const __m128i k16 = _mm_set1_epi16(static_cast<short>(k));
	for (; i + 4 <= count; i += 4)
	{
		const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i));
		const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * i), blendQ15x4(d, s, k16));
	}
#endif
	for (; i < count; ++i)
		blendQ15(row + 4 * i, load(source + 4 * i), k);
}

// count pixels of row toward one colour word, weight k.
inline void blendRowQ15(std::uint8_t* row, std::uint32_t word, int count, int k)
{
	int i = 0;
#if defined(__SSE2__)
	const __m128i k16 = _mm_set1_epi16(static_cast<short>(k));
	const __m128i s = _mm_set1_epi32(static_cast<int>(word));
	for (; i + 4 <= count; i += 4)
	{
		const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * i), blendQ15x4(d, s, k16));
	}
#endif
	for (; i < count; ++i)
		blendQ15(row + 4 * i, word, k);
}

inline void fillRow(std::uint8_t* row, std::uint32_t word, int count)
{
	int i = 0;
#if defined(__SSE2__)
	const __m128i s = _mm_set1_epi32(static_cast<int>(word));
	for (; i + 4 <= count; i += 4)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * i), s);
#endif
	for (; i < count; ++i)
		store(row + 4 * i, word);
}

} // namespace zem::pixel
