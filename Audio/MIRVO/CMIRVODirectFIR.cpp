#include "Audio/MIRVO/CMIRVODirectFIR.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

namespace {

// Outputs from `first` on (< count): each the sum over k of h[k] x[i − k], x the history at the
// output's newest input, in tap order.
void filterScalar(const double* h, std::int32_t taps, const double* x, double* out, std::int32_t first, std::int32_t count)
{
	for (std::int32_t i = first; i < count; ++i)
	{
		double y = 0.0;
		for (std::int32_t k = 0; k < taps; ++k)
			y += h[k] * x[i - k];
		out[i] = y;
	}
}

#if ZEM_FAST_LOG_EXP
// Lanes of a vector are consecutive outputs and each adds its products in tap order with fused
// multiply-adds; eight vectors (32 outputs) keep both multiply-add units busy, then four at a
// time, then one by one with the same fused steps.
template <std::int32_t Vectors>
ZEM_TARGET_AVX2_FMA inline void filterGroup(const double* h, std::int32_t taps, const double* x, double* out)
{
	__m256d sums[Vectors];
#pragma GCC unroll 8
	for (std::int32_t v = 0; v < Vectors; ++v)
		sums[v] = _mm256_setzero_pd();
	for (std::int32_t k = 0; k < taps; ++k)
	{
		const __m256d tap = _mm256_broadcast_sd(h + k);
		const double* past = x - k;
#pragma GCC unroll 8
		for (std::int32_t v = 0; v < Vectors; ++v)
			sums[v] = _mm256_fmadd_pd(tap, _mm256_loadu_pd(past + 4 * v), sums[v]);
	}
#pragma GCC unroll 8
	for (std::int32_t v = 0; v < Vectors; ++v)
		_mm256_storeu_pd(out + 4 * v, sums[v]);
}

ZEM_TARGET_AVX2_FMA void filterFused(const double* h, std::int32_t taps, const double* x, double* out, std::int32_t count)
{
	std::int32_t i = 0;
	for (; i + 32 <= count; i += 32)
		filterGroup<8>(h, taps, x + i, out + i);
	for (; i + 4 <= count; i += 4)
		filterGroup<1>(h, taps, x + i, out + i);
	for (; i < count; ++i)
	{
		double y = 0.0;
		for (std::int32_t k = 0; k < taps; ++k)
			y = std::fma(h[k], x[i - k], y);
		out[i] = y;
	}
}
#endif

} // namespace

void CMIRVODirectFIR::init(CAudioBufferCache* cache, const double* taps, std::int32_t count, std::int32_t delay)
{
	destroy();
	if (count < 1 || delay < 0)
		return;
	m_count = count;
	m_reach = delay + count - 1;
	m_taps = static_cast<double*>(cache->acquire(static_cast<std::size_t>(count) * sizeof(double)));
	std::copy(taps, taps + count, m_taps);
	m_history = static_cast<double*>(cache->acquire(static_cast<std::size_t>(m_reach + kChunk) * sizeof(double)));
	prime = true;
}

void CMIRVODirectFIR::destroy()
{
	CAudioBufferCache::release(m_taps);
	CAudioBufferCache::release(m_history);
	m_taps = nullptr;
	m_history = nullptr;
	m_count = 0;
	m_reach = 0;
}

void CMIRVODirectFIR::process(const double* in, double* out, std::int32_t count)
{
	if (m_history == nullptr || count <= 0)
		return;
	if (prime)
	{
		std::fill(m_history, m_history + m_reach, in[0]);
		prime = false;
	}
	while (count > 0)
	{
		const std::int32_t n = std::min(count, kChunk);
		std::memcpy(m_history + m_reach, in, sizeof(double) * static_cast<std::size_t>(n));
		filterChunk(out, n);
		std::memmove(m_history, m_history + n, sizeof(double) * static_cast<std::size_t>(m_reach));
		in += n;
		out += n;
		count -= n;
	}
}

// The outputs of the n samples just added after the reach.
void CMIRVODirectFIR::filterChunk(double* out, std::int32_t count) const
{
	// Output i's newest input lies `delay` before its own sample: at m_reach − delay + i.
	const double* newest = m_history + (m_count - 1);
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		filterFused(m_taps, m_count, newest, out, count);
		return;
	}
#endif
	filterScalar(m_taps, m_count, newest, out, 0, count);
}

} // namespace zem
