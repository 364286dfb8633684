/*
 * Supplies the SSE2 build of the half-band routines and the entry points that choose between it
 * and the fused build. Init kernels load the coefficients and clear the history, and process
 * kernels forward to the routine for their section count that keeps every sample. Callers that
 * need only one sample parity, or have two channels to run, fetch a routine by process record
 * through MIRVO_halfBandKeepingPhase or MIRVO_halfBandPair. Both builds work on the same
 * MIRVOHalfBandState layout.
 */
#include "Audio/MIRVO/MIRVOHalfBandSteps.h"

#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <cstddef>

namespace zem {

namespace {

// One channel's (A, B) pair in an SSE2 vector; a section is y = a (x - y[n-2]) + x[n-2]. The
// sections go step by step: skewed, two channels' sections would not fit the 16 registers.
struct PlainLanes
{
	using V = __m128d;
	using Single = PlainLanes;
	static constexpr int kChannels = 1;
	static constexpr bool kSkews = false;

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
	// One multiplication per section. With c = 0.5, an input of 1 after silence gives 0.5; two
	// samples later, with input 0, it gives 0.5 x (0 - 0.5) + 1 = 0.75.
	static V section(V c, V x, V x2, V y2) { return _mm_add_pd(_mm_mul_pd(c, _mm_sub_pd(x, y2)), x2); }
	static V add(V a, V b) { return _mm_add_pd(a, b); }
	static V mul(V a, V b) { return _mm_mul_pd(a, b); }
	static V orBits(V a, V b) { return _mm_or_pd(a, b); }
	static V splat(double value) { return _mm_set1_pd(value); }
	static V zero() { return _mm_setzero_pd(); }
	// Given the branch outputs of samples m and m + 1, this yields (A[m], A[m + 1]), the order in
	// which two output samples are stored.
	static V lowPairs(V a, V b) { return _mm_unpacklo_pd(a, b); }
	static V highPairs(V a, V b) { return _mm_unpackhi_pd(a, b); }
	static V withA(V v, V a) { return _mm_move_sd(v, a); }
};

// Pairs run as two vectors side by side.
constexpr MIRVOHalfBandFlavours kPlainFlavours = halfband::flavoursOf<PlainLanes, 2>(false);

// The kernel set names the memories by these positions (CMIRVOFilterWorkspace::describeKernelSet).
static_assert(offsetof(MIRVOHalfBandState<5>, previousB) == 16 * 5);
static_assert(offsetof(MIRVOHalfBandState<5>, memory) == 16 * 5 + 8);
// The 25 doubles from previousB end exactly where phase begins, so the named range holds all the
// history but not the phase counter.
static_assert(offsetof(MIRVOHalfBandState<5>, phase) == 16 * 5 + 8 * (1 + 4 * 6));

// The first K coefficients belong to branch A and the next K to branch B. Phase restarts at 0, so
// the next sample counts as even.
template <int K>
void initHalfBand(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<MIRVOHalfBandState<K>*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	s = MIRVOHalfBandState<K>{};
	std::copy(c, c + 2 * K, s.coefficients);
}

template <int K>
void processHalfBand(MIRVOKernelFrame* frame)
{
	MIRVO_halfBandFlavours().single[K - 1][0](frame);
}

// The section count of a half-band process record, 0 for any other record.
int halfBandSections(const MIRVOKernelInfo* processKernel)
{
	// Init and process records alternate, with process at the odd places: record 9 means 5
	// sections. The match is by address, so a copy of a record gives 0, as an init record does.
	for (int k = 0; k < 8; ++k)
		if (processKernel == &MIRVOHalfBandTable[2 * k + 1])
			return k + 1;
	return 0;
}

int flavourIndex(std::int32_t keptPhase)
{
	// Column 0 keeps every sample, 1 the even ones and 2 the odd ones: -1 gives 0, 4 gives 1 and 7
	// gives 2.
	return keptPhase < 0 ? 0 : 1 + (keptPhase & 1);
}

} // namespace

const MIRVOHalfBandFlavours& MIRVO_halfBandPlainFlavours()
{
	return kPlainFlavours;
}

const MIRVOHalfBandFlavours& MIRVO_halfBandFlavours()
{
#if ZEM_FAST_LOG_EXP
	// The fused table is defined only under this macro, so naming it outside the block would fail
	// to link where the macro is off.
	if (CFastLogExp::isAvailable())
		return MIRVOHalfBandFusedFlavours;
#endif
	return kPlainFlavours;
}

// The number in each name is twice the sections per branch, so MIRVO_flthbf10 runs K = 5; a
// trailing i marks the init.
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

MIRVOKernelFunction MIRVO_halfBandKeepingPhase(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase)
{
	const int sections = halfBandSections(processKernel);
	// The mask drops the sign before flavourIndex sees it, so this always picks a one-parity
	// routine: -1 becomes 1, the odd one. Null means the record is no half-band process record.
	return sections == 0 ? nullptr : MIRVO_halfBandFlavours().single[sections - 1][flavourIndex(keptPhase & 1)];
}

MIRVOHalfBandPairFunction MIRVO_halfBandPair(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase)
{
	const int sections = halfBandSections(processKernel);
	// Here a negative keptPhase does reach flavourIndex and selects the routine that keeps every
	// sample of both channels.
	return sections == 0 ? nullptr : MIRVO_halfBandFlavours().pair[sections - 1][flavourIndex(keptPhase)];
}

} // namespace zem
