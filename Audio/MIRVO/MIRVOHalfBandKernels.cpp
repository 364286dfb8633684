#include "Audio/MIRVO/MIRVOKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zem {

namespace {

// Every section of the two branches works on z^-2, so the samples of even and of odd index
// form two independent recursions ("phases"). The kernel keeps one set of section memories
// per phase and runs branch A and branch B side by side in the two lanes of an SSE2 vector
// (lane 0: A, lane 1: B): one vector step per section and sample instead of two scalar ones,
// with the very operations, in the same order, of the plain recurrence.
//
// State of K sections per branch (fits the 80 (K + 1) bytes of the kernel record): the 2K
// coefficients, branch B's output of the previous sample, per phase and signal (the input and
// each section's output) the last value of that phase as an (A, B) pair, and the phase of the
// next sample.
template <int K>
struct HalfBandState
{
	double coefficients[2 * K];
	double previousB;
	double memory[2][K + 1][2];
	std::int32_t phase;
};
static_assert(sizeof(HalfBandState<1>) <= 160);
static_assert(sizeof(HalfBandState<5>) <= 480);
static_assert(sizeof(HalfBandState<8>) <= 720);

template <int K>
void initHalfBand(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<HalfBandState<K>*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	s = HalfBandState<K>{};
	std::copy(c, c + 2 * K, s.coefficients);
}

// The working copy of the state for one block, in registers as far as they go.
template <int K>
struct HalfBandLanes
{
	__m128d c[K];
	__m128d memory[2][K + 1];
};

// One sample of one phase through both branches: section j computes
// out = a (in - out two back) + in two back, and the branch outputs come back as (A, B).
template <int K>
inline __m128d stepBranches(const __m128d* c, __m128d* memory, __m128d in)
{
#pragma GCC unroll 8
	for (int j = 0; j < K; ++j)
	{
		const __m128d out = _mm_add_pd(_mm_mul_pd(c[j], _mm_sub_pd(in, memory[j + 1])), memory[j]);
		memory[j] = in;
		in = out;
	}
	memory[K] = in;
	return in;
}

// A phase is idle for a block when its memories are all zero and the block's samples of that
// phase are all zero: its branch outputs are then exactly +0 throughout and the recursion can
// be skipped (the zero-stuffed input of an interpolator keeps one phase idle for good).
template <int K>
bool isPhaseIdle(const HalfBandLanes<K>& lanes, int phase, const double* in, std::int32_t first, std::int32_t count)
{
	__m128d any = _mm_setzero_pd();
	for (int j = 0; j <= K; ++j)
		any = _mm_or_pd(any, lanes.memory[phase][j]);
	// Compare bit patterns: -0 counts as a value, so skipping never changes a sign.
	if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castpd_si128(any), _mm_setzero_si128())) != 0xFFFF)
		return false;
	std::uint64_t bits = 0;
	for (std::int32_t m = first; m < count; m += 2)
	{
		std::uint64_t value;
		std::memcpy(&value, in + m, sizeof(value));
		bits |= value;
	}
	return bits == 0;
}

// Samples [0, count) whose first sample has phase `phase`; an idle phase is skipped. The
// memories are copied into locals so that they can live in registers across the loop.
template <int K, bool kRunFirst, bool kRunSecond>
void runPairs(HalfBandLanes<K>& lanes, int phase, double* out, const double* in, std::int32_t count,
	double& previousB)
{
	__m128d first[K + 1];
	__m128d second[K + 1];
	std::copy(lanes.memory[phase], lanes.memory[phase] + K + 1, first);
	std::copy(lanes.memory[phase ^ 1], lanes.memory[phase ^ 1] + K + 1, second);
	const __m128d half = _mm_set1_pd(0.5);
	const __m128d zero = _mm_setzero_pd();
	double yB = previousB;
	std::int32_t m = 0;
	for (; m + 1 < count; m += 2)
	{
		const __m128d v0 = kRunFirst ? stepBranches<K>(lanes.c, first, _mm_set1_pd(in[m])) : zero;
		const __m128d v1 = kRunSecond ? stepBranches<K>(lanes.c, second, _mm_set1_pd(in[m + 1])) : zero;
		// 0.5 (A[m] + B[m - 1]) and 0.5 (A[m + 1] + B[m]) in one vector.
		const __m128d a = _mm_unpacklo_pd(v0, v1);
		const __m128d b = _mm_shuffle_pd(_mm_set_sd(yB), v0, 0b10);
		_mm_storeu_pd(out + m, _mm_mul_pd(half, _mm_add_pd(a, b)));
		yB = _mm_cvtsd_f64(_mm_unpackhi_pd(v1, v1));
	}
	if (m < count)
	{
		const __m128d v = kRunFirst ? stepBranches<K>(lanes.c, first, _mm_set1_pd(in[m])) : zero;
		out[m] = 0.5 * (_mm_cvtsd_f64(v) + yB);
		yB = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
	}
	previousB = yB;
	std::copy(first, first + K + 1, lanes.memory[phase]);
	std::copy(second, second + K + 1, lanes.memory[phase ^ 1]);
}

template <int K>
void processHalfBand(MIRVOKernelFrame* frame)
{
	auto* out = static_cast<double*>(frame->arguments[0]);
	auto& s = *static_cast<HalfBandState<K>*>(frame->arguments[1]);
	const auto* in = static_cast<const double*>(frame->arguments[2]);
	const std::int32_t count = frame->count;
	if (count <= 0)
		return;
	HalfBandLanes<K> lanes;
	for (int j = 0; j < K; ++j)
		lanes.c[j] = _mm_set_pd(s.coefficients[K + j], s.coefficients[j]);
	for (int p = 0; p < 2; ++p)
		for (int j = 0; j <= K; ++j)
			lanes.memory[p][j] = _mm_loadu_pd(s.memory[p][j]);
	const int phase = s.phase & 1;
	// Phases relative to the block's first sample.
	const bool firstIdle = isPhaseIdle(lanes, phase, in, 0, count);
	const bool secondIdle = !firstIdle && isPhaseIdle(lanes, phase ^ 1, in, 1, count);
	if (firstIdle)
		runPairs<K, false, true>(lanes, phase, out, in, count, s.previousB);
	else if (secondIdle)
		runPairs<K, true, false>(lanes, phase, out, in, count, s.previousB);
	else
		runPairs<K, true, true>(lanes, phase, out, in, count, s.previousB);
	for (int p = 0; p < 2; ++p)
		for (int j = 0; j <= K; ++j)
			_mm_storeu_pd(s.memory[p][j], lanes.memory[p][j]);
	s.phase = (phase + count) & 1;
}

} // namespace

void MIRVO_flthbf2i(MIRVOKernelFrame* frame) { initHalfBand<1>(frame); }
void MIRVO_flthbf2(MIRVOKernelFrame* frame) { processHalfBand<1>(frame); }
void MIRVO_flthbf4i(MIRVOKernelFrame* frame) { initHalfBand<2>(frame); }
void MIRVO_flthbf4(MIRVOKernelFrame* frame) { processHalfBand<2>(frame); }
void MIRVO_flthbf6i(MIRVOKernelFrame* frame) { initHalfBand<3>(frame); }
void MIRVO_flthbf6(MIRVOKernelFrame* frame) { processHalfBand<3>(frame); }
void MIRVO_flthbf8i(MIRVOKernelFrame* frame) { initHalfBand<4>(frame); }
void MIRVO_flthbf8(MIRVOKernelFrame* frame) { processHalfBand<4>(frame); }
void MIRVO_flthbf10i(MIRVOKernelFrame* frame) { initHalfBand<5>(frame); }
void MIRVO_flthbf10(MIRVOKernelFrame* frame) { processHalfBand<5>(frame); }
void MIRVO_flthbf12i(MIRVOKernelFrame* frame) { initHalfBand<6>(frame); }
void MIRVO_flthbf12(MIRVOKernelFrame* frame) { processHalfBand<6>(frame); }
void MIRVO_flthbf14i(MIRVOKernelFrame* frame) { initHalfBand<7>(frame); }
void MIRVO_flthbf14(MIRVOKernelFrame* frame) { processHalfBand<7>(frame); }
void MIRVO_flthbf16i(MIRVOKernelFrame* frame) { initHalfBand<8>(frame); }
void MIRVO_flthbf16(MIRVOKernelFrame* frame) { processHalfBand<8>(frame); }

} // namespace zem
