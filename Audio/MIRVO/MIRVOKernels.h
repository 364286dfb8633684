#pragma once

#include "Audio/MIRVO/MIRVOKernelFrame.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"

#include <cstdint>

namespace zem {

// Per-sample filter routines reached through their records. Init and update kernels read
// arguments (state, coefficients) and the frame's rate; process kernels read (output, state,
// input) and count. A process kernel's output is never its input. Audio thread (or any thread
// owning the state); nothing allocates, only a glide's start calls sin and cos.

// Biquads: coefficients b0, b1, b2, a1, a2 of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
void MIRVO_fltbiqi(MIRVOKernelFrame* frame);
void MIRVO_fltbiqu(MIRVOKernelFrame* frame);
void MIRVO_fltbiqcommon(MIRVOKernelFrame* frame);
void MIRVO_fltbiqlp(MIRVOKernelFrame* frame);
void MIRVO_fltbiqhp(MIRVOKernelFrame* frame);
void MIRVO_fltbiqbp(MIRVOKernelFrame* frame);
void MIRVO_fltbiqnotch(MIRVOKernelFrame* frame);

// One-poles: three coefficients, k = 1 + c[2], g = c[1] / c[2] (c[0] is not read).
void MIRVO_fltlphp1i(MIRVOKernelFrame* frame);
void MIRVO_fltlphp1u(MIRVOKernelFrame* frame);
void MIRVO_fltlp1(MIRVOKernelFrame* frame);
void MIRVO_flthp1(MIRVOKernelFrame* frame);
void MIRVO_flthp1g(MIRVOKernelFrame* frame);

// Polyphase half-band low-passes of order 2K: K "a" then K "b" all-pass coefficients.
// y[n] = 0.5 (A(x)[n] + B(x)[n-1]), A and B cascades of (a + z^-2) / (1 + a z^-2).
void MIRVO_flthbf2i(MIRVOKernelFrame* frame);
void MIRVO_flthbf2(MIRVOKernelFrame* frame);
void MIRVO_flthbf4i(MIRVOKernelFrame* frame);
void MIRVO_flthbf4(MIRVOKernelFrame* frame);
void MIRVO_flthbf6i(MIRVOKernelFrame* frame);
void MIRVO_flthbf6(MIRVOKernelFrame* frame);
void MIRVO_flthbf8i(MIRVOKernelFrame* frame);
void MIRVO_flthbf8(MIRVOKernelFrame* frame);
void MIRVO_flthbf10i(MIRVOKernelFrame* frame);
void MIRVO_flthbf10(MIRVOKernelFrame* frame);
void MIRVO_flthbf12i(MIRVOKernelFrame* frame);
void MIRVO_flthbf12(MIRVOKernelFrame* frame);
void MIRVO_flthbf14i(MIRVOKernelFrame* frame);
void MIRVO_flthbf14(MIRVOKernelFrame* frame);
void MIRVO_flthbf16i(MIRVOKernelFrame* frame);
void MIRVO_flthbf16(MIRVOKernelFrame* frame);
// The flavour of a half-band process record for an output that a decimator follows: only the
// samples whose index, counted since the init, has the parity `keptPhase` are computed (with
// the full kernel's numbers, at half its work); the others come out as zero. The state goes on
// from the full kernel's, but the full kernel may follow this flavour (or the other parity)
// only after an init. Null for any record other than a half-band process kernel.
MIRVOKernelFunction MIRVO_halfBandKeepingPhase(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase);
// Two channels of one half-band process record at once, each frame as for the process kernel
// (other counts or phases: one after the other), keeping every sample (keptPhase -1) or one parity as
// above: the two recursions overlap in the processor, with each channel's numbers unchanged.
using MIRVOHalfBandPairFunction = void (*)(MIRVOKernelFrame* first, MIRVOKernelFrame* second);
MIRVOHalfBandPairFunction MIRVO_halfBandPair(const MIRVOKernelInfo* processKernel, std::int32_t keptPhase);

// The half-band process routines built for one instruction set, by section count (1 to 8) and
// kept parity (none, even, odd). The fused set (processors with AVX2 and FMA) computes each
// section as y = a x + x[n-2] - a y[n-2] in two fused multiply-adds, whose recursion is a third
// as long as that of the plain set's y = a (x - y[n-2]) + x[n-2]; each set gives the same
// numbers in all its routines, so channels agree whether they run alone or in pairs.
struct MIRVOHalfBandFlavours
{
	MIRVOKernelFunction single[8][3];
	MIRVOHalfBandPairFunction pair[8][3];
	bool isFused;
};
// The set the records and the pickers above use on this processor (chosen at load time).
const MIRVOHalfBandFlavours& MIRVO_halfBandFlavours();
// The set every x86-64 processor runs.
const MIRVOHalfBandFlavours& MIRVO_halfBandPlainFlavours();

// The name tables the generators pick their records from.
inline constexpr std::int32_t kMIRVOHalfBandTableSize = 16;
inline constexpr std::int32_t kMIRVOOnePoleTableSize = 5;
inline constexpr std::int32_t kMIRVOShortBiquadTableSize = 3;
inline constexpr std::int32_t kMIRVOBiquadTableSize = 7;
// Eight (init, process) pairs of ascending order 2, 4, …, 16.
extern const MIRVOKernelInfo MIRVOHalfBandTable[kMIRVOHalfBandTableSize];
// lphp1i, lphp1u, lp1, hp1, hp1g.
extern const MIRVOKernelInfo MIRVOOnePoleTable[kMIRVOOnePoleTableSize];
// biqi, biqu, biqcommon.
extern const MIRVOKernelInfo MIRVOShortBiquadTable[kMIRVOShortBiquadTableSize];
// biqi, biqu, biqcommon, biqlp, biqhp, biqbp, biqnotch.
extern const MIRVOKernelInfo MIRVOBiquadTable[kMIRVOBiquadTableSize];

} // namespace zem
