/*
 * Multiplies, scales and compares blocks of doubles, picking the code path anew at each call.
 * Where the vector code is compiled in and CFastLogExp reports it available, a call goes to a
 * kernel that takes four elements at a time and finishes the rest singly; otherwise a plain loop
 * does all the work. Maximum and minimum share one template. No state is kept between calls.
 */
#include "Audio/CBlockArithmetic.h"

#include "Audio/CFastLogExp.h"

#include <algorithm>

namespace zem {

namespace {

#if ZEM_FAST_LOG_EXP
// Built for AVX2, so it may run only after the isAvailable() check. Ten elements take two vector
// rounds (0 to 7) and two scalar ones (8 and 9). Both inputs are loaded before the store, which is
// what lets `out` be `a` or `b` itself; the loads and stores need no alignment.
ZEM_TARGET_AVX2_FMA void multiplyLanes(const double* a, const double* b, double* out, std::int32_t count)
{
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
		_mm256_storeu_pd(out + i, _mm256_mul_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
	for (; i < count; ++i)
		out[i] = a[i] * b[i];
}

ZEM_TARGET_AVX2_FMA void scaleLanes(const double* a, double factor, double* out, std::int32_t count)
{
	const __m256d f = _mm256_set1_pd(factor);
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
		_mm256_storeu_pd(out + i, _mm256_mul_pd(_mm256_loadu_pd(a + i), f));
	for (; i < count; ++i)
		out[i] = a[i] * factor;
}

// The instructions return their second operand where the comparison fails (equal values, NaN),
// so b goes first to return a as std::max and std::min do.
template <bool Maximum>
ZEM_TARGET_AVX2_FMA void extremeLanes(const double* a, const double* b, double* out, std::int32_t count)
{
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
	{
		const __m256d va = _mm256_loadu_pd(a + i);
		const __m256d vb = _mm256_loadu_pd(b + i);
		_mm256_storeu_pd(out + i, Maximum ? _mm256_max_pd(vb, va) : _mm256_min_pd(vb, va));
	}
	// std::max and std::min return their first argument on equality or NaN, so the leftover
	// elements follow the same rule as the lanes.
	for (; i < count; ++i)
		out[i] = Maximum ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
}
#endif

// `Maximum` is fixed at compile time, so neither loop decides the direction per element.
template <bool Maximum>
void extreme(const double* a, const double* b, double* out, std::int32_t count)
{
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		extremeLanes<Maximum>(a, b, out, count);
		return;
	}
#endif
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = Maximum ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
}

} // namespace

void CBlockArithmetic::multiply(const double* a, const double* b, double* out, std::int32_t count)
{
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		multiplyLanes(a, b, out, count);
		return;
	}
#endif
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = a[i] * b[i];
}

void CBlockArithmetic::scale(const double* a, double factor, double* out, std::int32_t count)
{
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		scaleLanes(a, factor, out, count);
		return;
	}
#endif
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = a[i] * factor;
}

void CBlockArithmetic::maximum(const double* a, const double* b, double* out, std::int32_t count)
{
	extreme<true>(a, b, out, count);
}

void CBlockArithmetic::minimum(const double* a, const double* b, double* out, std::int32_t count)
{
	extreme<false>(a, b, out, count);
}

} // namespace zem
