#include "Audio/MIRVO/MIRVOKernels.h"

#include <algorithm>

namespace zem {

namespace {

// State of a half-band stage of K sections per branch (80 (K + 1) bytes): the 2K coefficients,
// branch B's output of the previous sample, and for each branch the rings of its input and of
// each section's output. A ring keeps the last four values of its signal; positions walk down
// by one per sample, so the value two samples back sits two places up.
template <int K>
struct HalfBandState
{
	double coefficients[2 * K];
	double previousB;
	double ringsA[K + 1][4];
	double ringsB[K + 1][4];
	std::int32_t position;
};
static_assert(sizeof(HalfBandState<1>) == 160);
static_assert(sizeof(HalfBandState<5>) == 480);
static_assert(sizeof(HalfBandState<8>) == 720);

template <int K>
void initHalfBand(MIRVOKernelFrame* frame)
{
	auto& s = *static_cast<HalfBandState<K>*>(frame->arguments[0]);
	const auto* c = static_cast<const double*>(frame->arguments[1]);
	s = HalfBandState<K>{};
	std::copy(c, c + 2 * K, s.coefficients);
	s.position = 3;
}

// Section by section: out[n] = a (in[n] - out[n-2]) + in[n-2]; the branch's output.
template <int K>
inline double runBranch(double (*rings)[4], const double* a, int now, int twoBack)
{
	for (int j = 0; j < K; ++j)
	{
		const double in = rings[j][now];
		rings[j + 1][now] = a[j] * (in - rings[j + 1][twoBack]) + rings[j][twoBack];
	}
	return rings[K][now];
}

template <int K>
void processHalfBand(MIRVOKernelFrame* frame)
{
	auto* out = static_cast<double*>(frame->arguments[0]);
	auto& s = *static_cast<HalfBandState<K>*>(frame->arguments[1]);
	const auto* in = static_cast<const double*>(frame->arguments[2]);
	const std::int32_t count = frame->count;
	const double* a = s.coefficients;
	const double* b = s.coefficients + K;
	double previousB = s.previousB;
	int now = (s.position + 2) & 3;
	for (std::int32_t m = 0; m < count; ++m)
	{
		const int twoBack = (now + 2) & 3;
		const double x = in[m];
		s.ringsA[0][now] = x;
		s.ringsB[0][now] = x;
		out[m] = 0.5 * (runBranch<K>(s.ringsA, a, now, twoBack) + previousB);
		previousB = runBranch<K>(s.ringsB, b, now, twoBack);
		now = (now - 1) & 3;
	}
	s.previousB = previousB;
	s.position = (s.position - count) & 3;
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
