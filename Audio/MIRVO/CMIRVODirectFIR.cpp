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
// time, then one by one with the same fused steps. pastOf(k): where the first output's input
// for tap k lies, the other outputs' following it in a row.
template <std::int32_t Vectors, typename PastOf>
ZEM_TARGET_AVX2_FMA inline void sumGroup(const double* h, std::int32_t taps, const PastOf& pastOf, double* out)
{
	__m256d sums[Vectors];
#pragma GCC unroll 8
	for (std::int32_t v = 0; v < Vectors; ++v)
		sums[v] = _mm256_setzero_pd();
	for (std::int32_t k = 0; k < taps; ++k)
	{
		const __m256d tap = _mm256_broadcast_sd(h + k);
		const double* past = pastOf(k);
#pragma GCC unroll 8
		for (std::int32_t v = 0; v < Vectors; ++v)
			sums[v] = _mm256_fmadd_pd(tap, _mm256_loadu_pd(past + 4 * v), sums[v]);
	}
#pragma GCC unroll 8
	for (std::int32_t v = 0; v < Vectors; ++v)
		_mm256_storeu_pd(out + 4 * v, sums[v]);
}

template <std::int32_t Vectors>
ZEM_TARGET_AVX2_FMA inline void filterGroup(const double* h, std::int32_t taps, const double* x, double* out)
{
	sumGroup<Vectors>(h, taps, [x](std::int32_t k) { return x - k; }, out);
}

// Every other output: lane i of a vector is output 2i + phase of the chunk. Its inputs come in
// turn from the history's even and odd samples (`evens`, `odds`, each in a row), so the loads
// stay contiguous; each output adds the same products in the same order as above.
template <std::int32_t Vectors>
ZEM_TARGET_AVX2_FMA inline void filterKeptGroup(const double* h, std::int32_t taps, const double* evens,
	const double* odds, std::int32_t phase, double* out)
{
	// Output 2i + phase meets tap k at history index 2i + a.
	sumGroup<Vectors>(
		h, taps,
		[=](std::int32_t k) {
			const std::int32_t a = phase + taps - 1 - k;
			return ((a & 1) != 0 ? odds : evens) + (a >> 1);
		},
		out);
}

ZEM_TARGET_AVX2_FMA void filterKeptFused(const double* h, std::int32_t taps, const double* evens, const double* odds,
	std::int32_t phase, double* out, std::int32_t count)
{
	std::int32_t i = 0;
	for (; i + 32 <= count; i += 32)
		filterKeptGroup<8>(h, taps, evens + i, odds + i, phase, out + i);
	for (; i + 4 <= count; i += 4)
		filterKeptGroup<1>(h, taps, evens + i, odds + i, phase, out + i);
	for (; i < count; ++i)
	{
		double y = 0.0;
		for (std::int32_t k = 0; k < taps; ++k)
		{
			const std::int32_t a = phase + taps - 1 - k;
			y = std::fma(h[k], ((a & 1) != 0 ? odds : evens)[i + (a >> 1)], y);
		}
		out[i] = y;
	}
}

// x[0 … count) to its even and its odd samples, each in a row; eight samples per step.
ZEM_TARGET_AVX2_FMA void splitLanes(const double* x, double* evens, double* odds, std::int32_t count)
{
	std::int32_t i = 0;
	for (; 2 * i + 8 <= count; i += 4)
	{
		const __m256d low = _mm256_loadu_pd(x + 2 * i);
		const __m256d high = _mm256_loadu_pd(x + 2 * i + 4);
		_mm256_storeu_pd(evens + i, _mm256_permute4x64_pd(_mm256_unpacklo_pd(low, high), 0xD8));
		_mm256_storeu_pd(odds + i, _mm256_permute4x64_pd(_mm256_unpackhi_pd(low, high), 0xD8));
	}
	for (; 2 * i < count; ++i)
	{
		evens[i] = x[2 * i];
		odds[i] = 2 * i + 1 < count ? x[2 * i + 1] : 0.0;
	}
}

// out[2i + phase] = kept[i], the other outputs zero, for out[0 … count).
ZEM_TARGET_AVX2_FMA void spreadLanes(const double* kept, double* out, std::int32_t count, std::int32_t phase)
{
	const __m256d zero = _mm256_setzero_pd();
	std::int32_t i = 0;
	for (; 2 * i + 8 <= count; i += 4)
	{
		const __m256d values = _mm256_permute4x64_pd(_mm256_loadu_pd(kept + i), 0xD8);
		_mm256_storeu_pd(out + 2 * i, phase == 0 ? _mm256_unpacklo_pd(values, zero) : _mm256_unpacklo_pd(zero, values));
		_mm256_storeu_pd(out + 2 * i + 4, phase == 0 ? _mm256_unpackhi_pd(values, zero) : _mm256_unpackhi_pd(zero, values));
	}
	for (std::int32_t j = 2 * i; j < count; ++j)
		out[j] = (j & 1) == phase ? kept[j >> 1] : 0.0;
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
	const auto half = static_cast<std::size_t>((m_reach + kChunk) / 2 + 1);
	m_evens = static_cast<double*>(cache->acquire(half * sizeof(double)));
	m_odds = static_cast<double*>(cache->acquire(half * sizeof(double)));
	m_keptOut = static_cast<double*>(cache->acquire(static_cast<std::size_t>(kChunk / 2 + 1) * sizeof(double)));
	prime = true;
}

void CMIRVODirectFIR::destroy()
{
	for (double* buffer : {m_taps, m_history, m_evens, m_odds, m_keptOut})
		CAudioBufferCache::release(buffer);
	m_taps = nullptr;
	m_history = nullptr;
	m_evens = nullptr;
	m_odds = nullptr;
	m_keptOut = nullptr;
	m_count = 0;
	m_reach = 0;
}

void CMIRVODirectFIR::process(const double* in, double* out, std::int32_t count)
{
	if (m_history == nullptr || count <= 0)
		return;
	if (prime)
	{
		std::fill(m_history, m_history + m_reach, in[0] * primeScale);
		prime = false;
	}
	while (count > 0)
	{
		const std::int32_t n = std::min(count, kChunk);
		std::memcpy(m_history + m_reach, in, sizeof(double) * static_cast<std::size_t>(n));
		if (keptPhase == 0 || keptPhase == 1)
			filterKept(out, n);
		else
			filterChunk(out, n);
		std::memmove(m_history, m_history + n, sizeof(double) * static_cast<std::size_t>(m_reach));
		in += n;
		out += n;
		count -= n;
	}
}

// The outputs of the n samples just added after the reach.
void CMIRVODirectFIR::filterKept(double* out, std::int32_t count) const
{
	const std::int32_t length = m_reach + count;
	const std::int32_t kept = (count - keptPhase + 1) / 2;
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		splitLanes(m_history, m_evens, m_odds, length);
		filterKeptFused(m_taps, m_count, m_evens, m_odds, keptPhase, m_keptOut, kept);
		spreadLanes(m_keptOut, out, count, keptPhase);
		return;
	}
#endif
	for (std::int32_t i = 0; i < kept; ++i)
	{
		double y = 0.0;
		for (std::int32_t k = 0; k < m_count; ++k)
			y += m_taps[k] * m_history[2 * i + keptPhase + m_count - 1 - k];
		m_keptOut[i] = y;
	}
	// The outputs nobody reads are zero.
	for (std::int32_t j = 0; j < count; ++j)
		out[j] = (j & 1) == keptPhase ? m_keptOut[j >> 1] : 0.0;
}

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
