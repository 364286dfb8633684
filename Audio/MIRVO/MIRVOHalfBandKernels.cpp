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

// The working copy of one channel's state for one block, in registers as far as they go.
template <int K>
struct HalfBandLanes
{
	__m128d c[K];
	__m128d memory[2][K + 1];
};

// One channel of a kernel call.
template <int K>
struct HalfBandRun
{
	HalfBandState<K>* state;
	double* out;
	const double* in;
};

template <int K>
void loadLanes(HalfBandLanes<K>& lanes, const HalfBandState<K>& s)
{
	for (int j = 0; j < K; ++j)
		lanes.c[j] = _mm_set_pd(s.coefficients[K + j], s.coefficients[j]);
	for (int p = 0; p < 2; ++p)
		for (int j = 0; j <= K; ++j)
			lanes.memory[p][j] = _mm_loadu_pd(s.memory[p][j]);
}

template <int K>
void storeLanes(HalfBandState<K>& s, const HalfBandLanes<K>& lanes)
{
	for (int p = 0; p < 2; ++p)
		for (int j = 0; j <= K; ++j)
			_mm_storeu_pd(s.memory[p][j], lanes.memory[p][j]);
}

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

inline double upperLane(__m128d v)
{
	return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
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

// Which phases a block runs, relative to its first sample.
enum class HalfBandPhases
{
	both,
	firstOnly,
	secondOnly,
};

template <int K>
HalfBandPhases activePhases(const HalfBandLanes<K>& lanes, int phase, const double* in, std::int32_t count)
{
	if (isPhaseIdle(lanes, phase, in, 0, count))
		return HalfBandPhases::secondOnly;
	if (isPhaseIdle(lanes, phase ^ 1, in, 1, count))
		return HalfBandPhases::firstOnly;
	return HalfBandPhases::both;
}

// N channels' samples [0, count), whose first sample has phase `phase`, side by side (the
// channels' recursions are independent, so the processor overlaps them); an idle phase is
// skipped. The memories are copied into locals so that they can live in registers.
template <int K, int N, bool kRunFirst, bool kRunSecond>
void runPairs(const HalfBandRun<K>* runs, HalfBandLanes<K>* lanes, int phase, std::int32_t count)
{
	__m128d first[N][K + 1];
	__m128d second[N][K + 1];
	double yB[N];
	for (int ch = 0; ch < N; ++ch)
	{
		std::copy(lanes[ch].memory[phase], lanes[ch].memory[phase] + K + 1, first[ch]);
		std::copy(lanes[ch].memory[phase ^ 1], lanes[ch].memory[phase ^ 1] + K + 1, second[ch]);
		yB[ch] = runs[ch].state->previousB;
	}
	const __m128d half = _mm_set1_pd(0.5);
	const __m128d zero = _mm_setzero_pd();
	std::int32_t m = 0;
	for (; m + 1 < count; m += 2)
#pragma GCC unroll 2
		for (int ch = 0; ch < N; ++ch)
		{
			const double* in = runs[ch].in;
			const __m128d v0 = kRunFirst ? stepBranches<K>(lanes[ch].c, first[ch], _mm_set1_pd(in[m])) : zero;
			const __m128d v1 = kRunSecond ? stepBranches<K>(lanes[ch].c, second[ch], _mm_set1_pd(in[m + 1])) : zero;
			// 0.5 (A[m] + B[m - 1]) and 0.5 (A[m + 1] + B[m]) in one vector.
			const __m128d a = _mm_unpacklo_pd(v0, v1);
			const __m128d b = _mm_shuffle_pd(_mm_set_sd(yB[ch]), v0, 0b10);
			_mm_storeu_pd(runs[ch].out + m, _mm_mul_pd(half, _mm_add_pd(a, b)));
			yB[ch] = upperLane(v1);
		}
	for (int ch = 0; ch < N; ++ch)
	{
		if (m < count)
		{
			const __m128d v = kRunFirst ? stepBranches<K>(lanes[ch].c, first[ch], _mm_set1_pd(runs[ch].in[m])) : zero;
			runs[ch].out[m] = 0.5 * (_mm_cvtsd_f64(v) + yB[ch]);
			yB[ch] = upperLane(v);
		}
		runs[ch].state->previousB = yB[ch];
		std::copy(first[ch], first[ch] + K + 1, lanes[ch].memory[phase]);
		std::copy(second[ch], second[ch] + K + 1, lanes[ch].memory[phase ^ 1]);
	}
}

template <int K, int N>
void runPhases(HalfBandPhases phases, const HalfBandRun<K>* runs, HalfBandLanes<K>* lanes, int phase,
	std::int32_t count)
{
	switch (phases)
	{
	case HalfBandPhases::secondOnly:
		runPairs<K, N, false, true>(runs, lanes, phase, count);
		break;
	case HalfBandPhases::firstOnly:
		runPairs<K, N, true, false>(runs, lanes, phase, count);
		break;
	case HalfBandPhases::both:
		runPairs<K, N, true, true>(runs, lanes, phase, count);
		break;
	}
}

// Only the samples of index parity kKept (counted since init) are read downstream: sample
// n of that parity needs A[n] and B[n - 1] only, so lane A runs the kept phase and lane B the
// other one, both in one vector step per pair of samples, with the numbers of the full kernel.
// The other samples come out as zero; the lanes this flavour leaves behind (A of the dropped
// phase, B of the kept one) go stale, so the full kernel may follow only after an init.
template <int K, int N, int kKept>
void runKeeping(const HalfBandRun<K>* runs, HalfBandLanes<K>* lanes, int phase, std::int32_t count)
{
	constexpr int kDropped = kKept ^ 1;
	double yB[N];
	__m128d mixed[N][K + 1];
	std::int32_t from = 0;
	for (int ch = 0; ch < N; ++ch)
	{
		yB[ch] = runs[ch].state->previousB;
		if (phase == kDropped)
		{
			// Its B output feeds the first kept sample.
			const __m128d v = stepBranches<K>(lanes[ch].c, lanes[ch].memory[kDropped], _mm_set1_pd(runs[ch].in[0]));
			runs[ch].out[0] = 0.0;
			yB[ch] = upperLane(v);
			from = 1;
		}
		for (int j = 0; j <= K; ++j)
			mixed[ch][j] = _mm_move_sd(lanes[ch].memory[kDropped][j], lanes[ch].memory[kKept][j]);
	}
	std::int32_t m = from;
	for (; m + 1 < count; m += 2)
#pragma GCC unroll 2
		for (int ch = 0; ch < N; ++ch)
		{
			// (A[m], B[m + 1]) from (x[m], x[m + 1]).
			const __m128d v = stepBranches<K>(lanes[ch].c, mixed[ch], _mm_loadu_pd(runs[ch].in + m));
			runs[ch].out[m] = 0.5 * (_mm_cvtsd_f64(v) + yB[ch]);
			runs[ch].out[m + 1] = 0.0;
			yB[ch] = upperLane(v);
		}
	for (int ch = 0; ch < N; ++ch)
	{
		for (int j = 0; j <= K; ++j)
		{
			lanes[ch].memory[kKept][j] = _mm_move_sd(lanes[ch].memory[kKept][j], mixed[ch][j]);
			lanes[ch].memory[kDropped][j] = _mm_move_sd(mixed[ch][j], lanes[ch].memory[kDropped][j]);
		}
		if (m < count)
		{
			// A kept sample ends the block; the next one is dropped and sets y_B afresh.
			const __m128d v = stepBranches<K>(lanes[ch].c, lanes[ch].memory[kKept], _mm_set1_pd(runs[ch].in[m]));
			runs[ch].out[m] = 0.5 * (_mm_cvtsd_f64(v) + yB[ch]);
		}
		runs[ch].state->previousB = yB[ch];
	}
}

// A block of N channels in step (same phase), keeping every sample (kKept < 0) or one parity.
template <int K, int N, int kKept>
void runChannels(const HalfBandRun<K>* runs, std::int32_t count)
{
	HalfBandLanes<K> lanes[N];
	for (int ch = 0; ch < N; ++ch)
		loadLanes(lanes[ch], *runs[ch].state);
	const int phase = runs[0].state->phase & 1;
	if constexpr (kKept >= 0)
		runKeeping<K, N, kKept>(runs, lanes, phase, count);
	else
	{
		const HalfBandPhases phases = activePhases(lanes[0], phase, runs[0].in, count);
		bool isShared = true;
		for (int ch = 1; ch < N; ++ch)
			isShared = isShared && activePhases(lanes[ch], phase, runs[ch].in, count) == phases;
		if (isShared)
			runPhases<K, N>(phases, runs, lanes, phase, count);
		else
			for (int ch = 0; ch < N; ++ch)
				runPhases<K, 1>(activePhases(lanes[ch], phase, runs[ch].in, count), runs + ch, lanes + ch, phase, count);
	}
	for (int ch = 0; ch < N; ++ch)
	{
		storeLanes(*runs[ch].state, lanes[ch]);
		runs[ch].state->phase = (phase + count) & 1;
	}
}

template <int K, int kKept>
void processHalfBand(MIRVOKernelFrame* frame)
{
	if (frame->count <= 0)
		return;
	const HalfBandRun<K> run{static_cast<HalfBandState<K>*>(frame->arguments[1]),
		static_cast<double*>(frame->arguments[0]), static_cast<const double*>(frame->arguments[2])};
	runChannels<K, 1, kKept>(&run, frame->count);
}

template <int K, int kKept>
void processHalfBandPair(MIRVOKernelFrame* first, MIRVOKernelFrame* second)
{
	if (first->count <= 0)
		return;
	const HalfBandRun<K> runs[2] = {
		{static_cast<HalfBandState<K>*>(first->arguments[1]), static_cast<double*>(first->arguments[0]),
			static_cast<const double*>(first->arguments[2])},
		{static_cast<HalfBandState<K>*>(second->arguments[1]), static_cast<double*>(second->arguments[0]),
			static_cast<const double*>(second->arguments[2])}};
	if (first->count != second->count || ((runs[0].state->phase ^ runs[1].state->phase) & 1) != 0)
	{
		runChannels<K, 1, kKept>(runs, first->count);
		if (second->count > 0)
			runChannels<K, 1, kKept>(runs + 1, second->count);
		return;
	}
	runChannels<K, 2, kKept>(runs, first->count);
}

// Flavours by section count (1 to 8) and kept parity (none, even, odd).
constexpr MIRVOKernelFunction kSingleFlavours[8][3] = {
	{&processHalfBand<1, -1>, &processHalfBand<1, 0>, &processHalfBand<1, 1>},
	{&processHalfBand<2, -1>, &processHalfBand<2, 0>, &processHalfBand<2, 1>},
	{&processHalfBand<3, -1>, &processHalfBand<3, 0>, &processHalfBand<3, 1>},
	{&processHalfBand<4, -1>, &processHalfBand<4, 0>, &processHalfBand<4, 1>},
	{&processHalfBand<5, -1>, &processHalfBand<5, 0>, &processHalfBand<5, 1>},
	{&processHalfBand<6, -1>, &processHalfBand<6, 0>, &processHalfBand<6, 1>},
	{&processHalfBand<7, -1>, &processHalfBand<7, 0>, &processHalfBand<7, 1>},
	{&processHalfBand<8, -1>, &processHalfBand<8, 0>, &processHalfBand<8, 1>},
};
constexpr MIRVOHalfBandPairFunction kPairFlavours[8][3] = {
	{&processHalfBandPair<1, -1>, &processHalfBandPair<1, 0>, &processHalfBandPair<1, 1>},
	{&processHalfBandPair<2, -1>, &processHalfBandPair<2, 0>, &processHalfBandPair<2, 1>},
	{&processHalfBandPair<3, -1>, &processHalfBandPair<3, 0>, &processHalfBandPair<3, 1>},
	{&processHalfBandPair<4, -1>, &processHalfBandPair<4, 0>, &processHalfBandPair<4, 1>},
	{&processHalfBandPair<5, -1>, &processHalfBandPair<5, 0>, &processHalfBandPair<5, 1>},
	{&processHalfBandPair<6, -1>, &processHalfBandPair<6, 0>, &processHalfBandPair<6, 1>},
	{&processHalfBandPair<7, -1>, &processHalfBandPair<7, 0>, &processHalfBandPair<7, 1>},
	{&processHalfBandPair<8, -1>, &processHalfBandPair<8, 0>, &processHalfBandPair<8, 1>},
};

// The section count of a half-band process record, 0 for any other record.
int halfBandSections(const MIRVOKernelInfo* processKernel)
{
	for (int k = 0; k < 8; ++k)
		if (processKernel == &MIRVOHalfBandTable[2 * k + 1])
			return k + 1;
	return 0;
}

template <typename F>
F pickFlavour(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase, F (*select)(int sections, int index))
{
	const int sections = halfBandSections(processKernel);
	return sections == 0 ? nullptr : select(sections, keptPhase < 0 ? 0 : 1 + (keptPhase & 1));
}

} // namespace

void MIRVO_flthbf2i(MIRVOKernelFrame* frame) { initHalfBand<1>(frame); }
void MIRVO_flthbf2(MIRVOKernelFrame* frame) { processHalfBand<1, -1>(frame); }
void MIRVO_flthbf4i(MIRVOKernelFrame* frame) { initHalfBand<2>(frame); }
void MIRVO_flthbf4(MIRVOKernelFrame* frame) { processHalfBand<2, -1>(frame); }
void MIRVO_flthbf6i(MIRVOKernelFrame* frame) { initHalfBand<3>(frame); }
void MIRVO_flthbf6(MIRVOKernelFrame* frame) { processHalfBand<3, -1>(frame); }
void MIRVO_flthbf8i(MIRVOKernelFrame* frame) { initHalfBand<4>(frame); }
void MIRVO_flthbf8(MIRVOKernelFrame* frame) { processHalfBand<4, -1>(frame); }
void MIRVO_flthbf10i(MIRVOKernelFrame* frame) { initHalfBand<5>(frame); }
void MIRVO_flthbf10(MIRVOKernelFrame* frame) { processHalfBand<5, -1>(frame); }
void MIRVO_flthbf12i(MIRVOKernelFrame* frame) { initHalfBand<6>(frame); }
void MIRVO_flthbf12(MIRVOKernelFrame* frame) { processHalfBand<6, -1>(frame); }
void MIRVO_flthbf14i(MIRVOKernelFrame* frame) { initHalfBand<7>(frame); }
void MIRVO_flthbf14(MIRVOKernelFrame* frame) { processHalfBand<7, -1>(frame); }
void MIRVO_flthbf16i(MIRVOKernelFrame* frame) { initHalfBand<8>(frame); }
void MIRVO_flthbf16(MIRVOKernelFrame* frame) { processHalfBand<8, -1>(frame); }

MIRVOKernelFunction MIRVO_halfBandKeepingPhase(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase)
{
	return pickFlavour<MIRVOKernelFunction>(processKernel, keptPhase & 1, [](int sections, int index) {
		return kSingleFlavours[sections - 1][index];
	});
}

MIRVOHalfBandPairFunction MIRVO_halfBandPair(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase)
{
	return pickFlavour<MIRVOHalfBandPairFunction>(processKernel, keptPhase, [](int sections, int index) {
		return kPairFlavours[sections - 1][index];
	});
}

} // namespace zem
