#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZEM_FAST_LOG_EXP 1
// Functions that use the four-lane forms carry this and run only where isAvailable() holds.
#define ZEM_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
// Functions that also use AVX-512 (mask registers on 128- and 256-bit vectors) carry this and run
// only where hasAvx512() holds.
#define ZEM_TARGET_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,avx512bw")))
#else
#define ZEM_FAST_LOG_EXP 0
#define ZEM_TARGET_AVX2_FMA
#define ZEM_TARGET_AVX512
#endif

namespace zem {

// Natural logarithm and exponential of four doubles at once (AVX2 with FMA, chosen at run time),
// without branches on the usual path.
// log: x = 2^n m with m in [1/sqrt 2, sqrt 2), ln m = 2 atanh t with t = (m - 1)/(m + 1), |t| <=
// 0.1716, atanh by a polynomial of degree 15 in t (error below 2^-57 of the result).
// exp: y = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 split in two so n ln 2 is exact), e^r by a
// polynomial of degree 12 (error below 2^-61).
// Measured against std::log / std::exp over 2·10^6 points each: log within 2 ulp of the result
// over 1e-300 … 1e300 (absolute 1.2e-16 over 0.5 … 2), exp within 1 ulp over -700 … 700.
// Four lanes of which any is zero, negative, infinite, NaN or subnormal (log), or beyond ±700
// or NaN (exp), take the standard functions, so those results are the standard ones.
// Any thread.
struct CFastLogExp
{
	// Whether this processor runs the four-lane forms (AVX2 and FMA); fixed at load time.
	static bool isAvailable();
	// Whether this processor also has AVX-512 (F, VL, DQ, BW); fixed at load time.
	static bool hasAvx512();

	// Only where isAvailable(): out[i] = ln in[i] and out[i] = e^in[i] for i < count.
	ZEM_TARGET_AVX2_FMA static void logBlock(const double* in, double* out, std::int32_t count);
	ZEM_TARGET_AVX2_FMA static void expBlock(const double* in, double* out, std::int32_t count);

#if ZEM_FAST_LOG_EXP
	static constexpr double kLn2Hi = 6.93147180369123816490e-01;
	static constexpr double kLn2Lo = 1.90821492927058770002e-10;
	static constexpr double kLog2e = 1.4426950408889634;
	static constexpr double kSqrt2 = 1.4142135623730951;
	// 1.5 * 2^52: adding it rounds to an integer held in the low mantissa bits.
	static constexpr double kRoundMagic = 6755399441055744.0;
	static constexpr double kExpLimit = 700.0;

	ZEM_TARGET_AVX2_FMA static __m256d set(double v) { return _mm256_set1_pd(v); }

	// ln m for m in [1/sqrt 2, sqrt 2): 2 t + 2 t u p(u) with u = t^2 <= 0.0295, p the polynomial
	// of degree 6 nearest to (atanh t / t - 1) / u over that range (Chebyshev fit, relative error
	// 5e-16 with the coefficients in doubles, which the factor u p <= 0.01 shrinks below 2^-57 of
	// the result). Estrin's scheme keeps the dependent chain short.
	ZEM_TARGET_AVX2_FMA static __m256d logSeries(__m256d t)
	{
		const __m256d u = _mm256_mul_pd(t, t);
		const __m256d u2 = _mm256_mul_pd(u, u);
		const __m256d u4 = _mm256_mul_pd(u2, u2);
		const __m256d a0 = _mm256_fmadd_pd(set(0.19999999999949752), u, set(0.3333333333333335));
		const __m256d a1 = _mm256_fmadd_pd(set(0.1111110556739754), u, set(0.14285714312987743));
		const __m256d a2 = _mm256_fmadd_pd(set(0.07665860800278021), u, set(0.09091444562630861));
		const __m256d b0 = _mm256_fmadd_pd(a1, u2, a0);
		const __m256d b1 = _mm256_fmadd_pd(set(0.07308224842521703), u2, a2);
		const __m256d p = _mm256_fmadd_pd(b1, u4, b0);
		const __m256d twoT = _mm256_add_pd(t, t);
		return _mm256_fmadd_pd(_mm256_mul_pd(twoT, u), p, twoT);
	}

	// e^r for |r| <= ln 2 / 2: 1 + r + r^2 q(r), q the polynomial of degree 10 nearest to
	// (e^r - 1 - r) / r^2 there (Chebyshev fit, relative error 5e-18 with the coefficients in
	// doubles), by Estrin's scheme.
	ZEM_TARGET_AVX2_FMA static __m256d expSeries(__m256d r)
	{
		const __m256d r2 = _mm256_mul_pd(r, r);
		const __m256d r4 = _mm256_mul_pd(r2, r2);
		const __m256d a0 = _mm256_fmadd_pd(set(0.1666666666666667), r, set(0.5));
		const __m256d a1 = _mm256_fmadd_pd(set(0.008333333333326141), r, set(0.04166666666666667));
		const __m256d a2 = _mm256_fmadd_pd(set(0.00019841269874800493), r, set(0.0013888888888883752));
		const __m256d a3 = _mm256_fmadd_pd(set(2.755725542574618e-06), r, set(2.4801587325533363e-05));
		const __m256d a4 = _mm256_fmadd_pd(set(2.5105206374063314e-08), r, set(2.755727366134845e-07));
		const __m256d b0 = _mm256_fmadd_pd(a1, r2, a0);
		const __m256d b1 = _mm256_fmadd_pd(a3, r2, a2);
		const __m256d b2 = _mm256_fmadd_pd(set(2.0914679376659845e-09), r2, a4);
		const __m256d q = _mm256_fmadd_pd(_mm256_fmadd_pd(b2, r4, b1), r4, b0);
		return _mm256_add_pd(set(1.0), _mm256_fmadd_pd(q, r2, r));
	}

	// Whether the formula of log4 holds in all four lanes (each normal, positive and finite).
	ZEM_TARGET_AVX2_FMA static bool logHolds(__m256d x)
	{
		const __m256d normal = _mm256_and_pd(_mm256_cmp_pd(x, set(0x1p-1022), _CMP_GE_OQ),
			_mm256_cmp_pd(x, set(0x1.fffffffffffffp+1023), _CMP_LE_OQ));
		return _mm256_movemask_pd(normal) == 0xf;
	}

	// log4 where logHolds(x).
	ZEM_TARGET_AVX2_FMA static __m256d logFormula(__m256d x)
	{
		const __m256i bits = _mm256_castpd_si256(x);
		// The exponent as a double: the biased one's bits under those of 2^52, minus 2^52 and the bias.
		const __m256d twoTo52 = set(4503599627370496.0);
		__m256d n = _mm256_sub_pd(_mm256_or_pd(_mm256_castsi256_pd(_mm256_srli_epi64(bits, 52)), twoTo52),
			set(4503599627370496.0 + 1023.0));
		__m256d m = _mm256_or_pd(_mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x000fffffffffffffll))), set(1.0));
		const __m256d high = _mm256_cmp_pd(m, set(kSqrt2), _CMP_GT_OQ);
		m = _mm256_blendv_pd(m, _mm256_mul_pd(m, set(0.5)), high);
		n = _mm256_add_pd(n, _mm256_and_pd(high, set(1.0)));
		const __m256d series = logSeries(_mm256_div_pd(_mm256_sub_pd(m, set(1.0)), _mm256_add_pd(m, set(1.0))));
		return _mm256_fmadd_pd(n, set(kLn2Hi), _mm256_fmadd_pd(n, set(kLn2Lo), series));
	}

	ZEM_TARGET_AVX2_FMA static __m256d log4(__m256d x)
	{
		return logHolds(x) ? logFormula(x) : logStandard(x);
	}

	// Whether the formula of exp4 holds in all four lanes (|y| <= 700, no NaN).
	ZEM_TARGET_AVX2_FMA static bool expHolds(__m256d y)
	{
		const __m256d absY = _mm256_andnot_pd(set(-0.0), y);
		return _mm256_movemask_pd(_mm256_cmp_pd(absY, set(kExpLimit), _CMP_LE_OQ)) == 0xf;
	}

	// exp4 where expHolds(y).
	ZEM_TARGET_AVX2_FMA static __m256d expFormula(__m256d y)
	{
		const __m256d magic = set(kRoundMagic);
		const __m256d k = _mm256_fmadd_pd(y, set(kLog2e), magic);
		const __m256d n = _mm256_sub_pd(k, magic);
		const __m256d r = _mm256_fnmadd_pd(n, set(kLn2Lo), _mm256_fnmadd_pd(n, set(kLn2Hi), y));
		// n sits in the low bits of k. Times 2^n is n added to the exponent field: e^r lies in
		// [0.7, 1.5] and |n| <= 1010, so the result stays normal.
		const __m256i whole = _mm256_sub_epi64(_mm256_castpd_si256(k), _mm256_castpd_si256(magic));
		const __m256i series = _mm256_castpd_si256(expSeries(r));
		return _mm256_castsi256_pd(_mm256_add_epi64(series, _mm256_slli_epi64(whole, 52)));
	}

	ZEM_TARGET_AVX2_FMA static __m256d exp4(__m256d y)
	{
		return expHolds(y) ? expFormula(y) : expStandard(y);
	}

	// log4 or exp4 on N vectors in place, written so that their N chains overlap; where any lane
	// of the group falls outside the formula, the whole group takes the standard function.
	template <bool IsLog, int N>
	ZEM_TARGET_AVX2_FMA static void group(__m256d (&v)[N])
	{
		bool holds = true;
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
			holds &= IsLog ? logHolds(v[k]) : expHolds(v[k]);
		if (IsLog)
		{
#pragma GCC unroll 8
			for (int k = 0; k < N; ++k)
				v[k] = holds ? logFormula(v[k]) : logStandard(v[k]);
			return;
		}
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
			v[k] = holds ? expFormula(v[k]) : expStandard(v[k]);
	}

	// The standard functions lane by lane (out of line: rare).
	ZEM_TARGET_AVX2_FMA static __m256d logStandard(__m256d x);
	ZEM_TARGET_AVX2_FMA static __m256d expStandard(__m256d y);

	// The same formulas on eight lanes where hasAvx512(): every lane takes the operations of the
	// four-lane forms in the same order, so a lane's value is the same bits; a group of N vectors
	// of eight holds the samples of a group of 2 N vectors of four, and takes the standard
	// functions where that group would.
	ZEM_TARGET_AVX512 static __m512d set8(double v) { return _mm512_set1_pd(v); }

	ZEM_TARGET_AVX512 static __m512d logSeries8(__m512d t)
	{
		const __m512d u = _mm512_mul_pd(t, t);
		const __m512d u2 = _mm512_mul_pd(u, u);
		const __m512d u4 = _mm512_mul_pd(u2, u2);
		const __m512d a0 = _mm512_fmadd_pd(set8(0.19999999999949752), u, set8(0.3333333333333335));
		const __m512d a1 = _mm512_fmadd_pd(set8(0.1111110556739754), u, set8(0.14285714312987743));
		const __m512d a2 = _mm512_fmadd_pd(set8(0.07665860800278021), u, set8(0.09091444562630861));
		const __m512d b0 = _mm512_fmadd_pd(a1, u2, a0);
		const __m512d b1 = _mm512_fmadd_pd(set8(0.07308224842521703), u2, a2);
		const __m512d p = _mm512_fmadd_pd(b1, u4, b0);
		const __m512d twoT = _mm512_add_pd(t, t);
		return _mm512_fmadd_pd(_mm512_mul_pd(twoT, u), p, twoT);
	}

	ZEM_TARGET_AVX512 static __m512d expSeries8(__m512d r)
	{
		const __m512d r2 = _mm512_mul_pd(r, r);
		const __m512d r4 = _mm512_mul_pd(r2, r2);
		const __m512d a0 = _mm512_fmadd_pd(set8(0.1666666666666667), r, set8(0.5));
		const __m512d a1 = _mm512_fmadd_pd(set8(0.008333333333326141), r, set8(0.04166666666666667));
		const __m512d a2 = _mm512_fmadd_pd(set8(0.00019841269874800493), r, set8(0.0013888888888883752));
		const __m512d a3 = _mm512_fmadd_pd(set8(2.755725542574618e-06), r, set8(2.4801587325533363e-05));
		const __m512d a4 = _mm512_fmadd_pd(set8(2.5105206374063314e-08), r, set8(2.755727366134845e-07));
		const __m512d b0 = _mm512_fmadd_pd(a1, r2, a0);
		const __m512d b1 = _mm512_fmadd_pd(a3, r2, a2);
		const __m512d b2 = _mm512_fmadd_pd(set8(2.0914679376659845e-09), r2, a4);
		const __m512d q = _mm512_fmadd_pd(_mm512_fmadd_pd(b2, r4, b1), r4, b0);
		return _mm512_add_pd(set8(1.0), _mm512_fmadd_pd(q, r2, r));
	}

	ZEM_TARGET_AVX512 static bool logHolds8(__m512d x)
	{
		const __mmask8 normal = _mm512_cmp_pd_mask(x, set8(0x1p-1022), _CMP_GE_OQ)
			& _mm512_cmp_pd_mask(x, set8(0x1.fffffffffffffp+1023), _CMP_LE_OQ);
		return normal == 0xff;
	}

	ZEM_TARGET_AVX512 static __m512d logFormula8(__m512d x)
	{
		const __m512i bits = _mm512_castpd_si512(x);
		const __m512d twoTo52 = set8(4503599627370496.0);
		__m512d n = _mm512_sub_pd(_mm512_or_pd(_mm512_castsi512_pd(_mm512_maskz_srli_epi64(0xff, bits, 52)), twoTo52),
			set8(4503599627370496.0 + 1023.0));
		__m512d m = _mm512_or_pd(_mm512_and_pd(x, _mm512_castsi512_pd(_mm512_set1_epi64(0x000fffffffffffffll))), set8(1.0));
		const __mmask8 high = _mm512_cmp_pd_mask(m, set8(kSqrt2), _CMP_GT_OQ);
		m = _mm512_mask_blend_pd(high, m, _mm512_mul_pd(m, set8(0.5)));
		n = _mm512_add_pd(n, _mm512_maskz_mov_pd(high, set8(1.0)));
		const __m512d series = logSeries8(_mm512_div_pd(_mm512_sub_pd(m, set8(1.0)), _mm512_add_pd(m, set8(1.0))));
		return _mm512_fmadd_pd(n, set8(kLn2Hi), _mm512_fmadd_pd(n, set8(kLn2Lo), series));
	}

	ZEM_TARGET_AVX512 static bool expHolds8(__m512d y)
	{
		const __m512d absY = _mm512_andnot_pd(set8(-0.0), y);
		return _mm512_cmp_pd_mask(absY, set8(kExpLimit), _CMP_LE_OQ) == 0xff;
	}

	ZEM_TARGET_AVX512 static __m512d expFormula8(__m512d y)
	{
		const __m512d magic = set8(kRoundMagic);
		const __m512d k = _mm512_fmadd_pd(y, set8(kLog2e), magic);
		const __m512d n = _mm512_sub_pd(k, magic);
		const __m512d r = _mm512_fnmadd_pd(n, set8(kLn2Lo), _mm512_fnmadd_pd(n, set8(kLn2Hi), y));
		const __m512i whole = _mm512_sub_epi64(_mm512_castpd_si512(k), _mm512_castpd_si512(magic));
		const __m512i series = _mm512_castpd_si512(expSeries8(r));
		return _mm512_castsi512_pd(_mm512_add_epi64(series, _mm512_maskz_slli_epi64(0xff, whole, 52)));
	}

	// The standard functions on both halves (rare: through memory).
	ZEM_TARGET_AVX512 static __m512d standard8(__m512d v, bool isLog)
	{
		alignas(64) double lanes[8];
		_mm512_store_pd(lanes, v);
		for (int half = 0; half < 8; half += 4)
		{
			const __m256d four = _mm256_load_pd(lanes + half);
			_mm256_store_pd(lanes + half, isLog ? logStandard(four) : expStandard(four));
		}
		return _mm512_load_pd(lanes);
	}

	template <bool IsLog, int N>
	ZEM_TARGET_AVX512 static void group8(__m512d (&v)[N])
	{
		bool holds = true;
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
			holds &= IsLog ? logHolds8(v[k]) : expHolds8(v[k]);
		if (!holds)
		{
			for (int k = 0; k < N; ++k)
				v[k] = standard8(v[k], IsLog);
			return;
		}
#pragma GCC unroll 8
		for (int k = 0; k < N; ++k)
			v[k] = IsLog ? logFormula8(v[k]) : expFormula8(v[k]);
	}
#endif
};

} // namespace zem
