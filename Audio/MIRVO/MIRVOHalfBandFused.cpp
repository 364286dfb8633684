// The half-band routines for processors with AVX2 and FMA; reached only where
// CFastLogExp::isAvailable() holds. Everything the routines use is included before the
// instruction set is switched on, so that no shared inline code is built for it.
#include "Audio/CFastLogExp.h"
#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Audio/MIRVO/MIRVOKernels.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#if ZEM_FAST_LOG_EXP
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "Audio/MIRVO/MIRVOHalfBandSteps.h"

namespace zem {

namespace {

// A section as y = a x + x[n-2] - a y[n-2], two fused steps of which only the second waits on
// the section's own output: the recursion runs at the latency of one multiply-add.
template <typename V>
V fusedSection(V c, V x, V x2, V y2);

template <>
inline __m128d fusedSection(__m128d c, __m128d x, __m128d x2, __m128d y2)
{
	return _mm_fnmadd_pd(c, y2, _mm_fmadd_pd(c, x, x2));
}

template <>
inline __m256d fusedSection(__m256d c, __m256d x, __m256d x2, __m256d y2)
{
	return _mm256_fnmadd_pd(c, y2, _mm256_fmadd_pd(c, x, x2));
}

// One channel's (A, B) pair.
struct FusedLanes
{
	using V = __m128d;
	using Single = FusedLanes;
	static constexpr int kChannels = 1;
	static constexpr bool kSkews = true;

	template <typename F>
	static V fromHalves(F half)
	{
		return half(0);
	}
	template <typename F>
	static void toHalves(V v, F sink)
	{
		sink(0, v);
	}
	static V section(V c, V x, V x2, V y2) { return fusedSection(c, x, x2, y2); }
	static V add(V a, V b) { return _mm_add_pd(a, b); }
	static V mul(V a, V b) { return _mm_mul_pd(a, b); }
	static V orBits(V a, V b) { return _mm_or_pd(a, b); }
	static V splat(double value) { return _mm_set1_pd(value); }
	static V zero() { return _mm_setzero_pd(); }
	static V lowPairs(V a, V b) { return _mm_unpacklo_pd(a, b); }
	static V highPairs(V a, V b) { return _mm_unpackhi_pd(a, b); }
	static V withA(V v, V a) { return _mm_move_sd(v, a); }
};

// Two channels' pairs in one vector: (A, B) of the first channel, then of the second.
struct FusedPairLanes
{
	using V = __m256d;
	using Single = FusedLanes;
	static constexpr int kChannels = 2;
	static constexpr bool kSkews = true;

	template <typename F>
	static V fromHalves(F half)
	{
		return _mm256_insertf128_pd(_mm256_castpd128_pd256(half(0)), half(1), 1);
	}
	template <typename F>
	static void toHalves(V v, F sink)
	{
		sink(0, _mm256_castpd256_pd128(v));
		sink(1, _mm256_extractf128_pd(v, 1));
	}
	static V section(V c, V x, V x2, V y2) { return fusedSection(c, x, x2, y2); }
	static V add(V a, V b) { return _mm256_add_pd(a, b); }
	static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
	static V orBits(V a, V b) { return _mm256_or_pd(a, b); }
	static V splat(double value) { return _mm256_set1_pd(value); }
	static V zero() { return _mm256_setzero_pd(); }
	static V lowPairs(V a, V b) { return _mm256_unpacklo_pd(a, b); }
	static V highPairs(V a, V b) { return _mm256_unpackhi_pd(a, b); }
	static V withA(V v, V a) { return _mm256_blend_pd(v, a, 0b0101); }
};

} // namespace

const MIRVOHalfBandFlavours MIRVOHalfBandFusedFlavours = halfband::flavoursOf<FusedPairLanes, 1>(true);

} // namespace zem

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
