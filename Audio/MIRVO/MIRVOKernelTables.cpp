/*
 * Builds four constant arrays of kernel records, each joining a routine's address to the string
 * that spells its name. Two constexpr helpers fill in the argument count and written mask, so an
 * entry only has to choose between a state kernel and a process kernel. The entries keep the order
 * given beside the extern declarations in the header.
 */
#include "Audio/MIRVO/MIRVOKernels.h"

namespace zem {

namespace {

// Mask 1 is binary 01: argument 0, the state, is written and argument 1 is only read.
constexpr MIRVOKernelInfo stateKernel(MIRVOKernelFunction function, const char* name)
{
	return MIRVOKernelInfo{function, 2, 1, name};
}

// Mask 3 is binary 011: the state counts as written too, because filtering moves its memories on.
constexpr MIRVOKernelInfo processKernel(MIRVOKernelFunction function, const char* name)
{
	return MIRVOKernelInfo{function, 3, 3, name};
}

} // namespace

// Order 2K has its init record at 2(K - 1) and its process record right after it, so order 6 is at
// 4 and 5.
const MIRVOKernelInfo MIRVOHalfBandTable[kMIRVOHalfBandTableSize] = {
	stateKernel(&MIRVO_flthbf2i, "MIRVO_flthbf2i"),
	processKernel(&MIRVO_flthbf2, "MIRVO_flthbf2"),
	stateKernel(&MIRVO_flthbf4i, "MIRVO_flthbf4i"),
	processKernel(&MIRVO_flthbf4, "MIRVO_flthbf4"),
	stateKernel(&MIRVO_flthbf6i, "MIRVO_flthbf6i"),
	processKernel(&MIRVO_flthbf6, "MIRVO_flthbf6"),
	stateKernel(&MIRVO_flthbf8i, "MIRVO_flthbf8i"),
	processKernel(&MIRVO_flthbf8, "MIRVO_flthbf8"),
	stateKernel(&MIRVO_flthbf10i, "MIRVO_flthbf10i"),
	processKernel(&MIRVO_flthbf10, "MIRVO_flthbf10"),
	stateKernel(&MIRVO_flthbf12i, "MIRVO_flthbf12i"),
	processKernel(&MIRVO_flthbf12, "MIRVO_flthbf12"),
	stateKernel(&MIRVO_flthbf14i, "MIRVO_flthbf14i"),
	processKernel(&MIRVO_flthbf14, "MIRVO_flthbf14"),
	stateKernel(&MIRVO_flthbf16i, "MIRVO_flthbf16i"),
	processKernel(&MIRVO_flthbf16, "MIRVO_flthbf16"),
};

const MIRVOKernelInfo MIRVOOnePoleTable[kMIRVOOnePoleTableSize] = {
	stateKernel(&MIRVO_fltlphp1i, "MIRVO_fltlphp1i"),
	stateKernel(&MIRVO_fltlphp1u, "MIRVO_fltlphp1u"),
	processKernel(&MIRVO_fltlp1, "MIRVO_fltlp1"),
	processKernel(&MIRVO_flthp1, "MIRVO_flthp1"),
	processKernel(&MIRVO_flthp1g, "MIRVO_flthp1g"),
};

const MIRVOKernelInfo MIRVOShortBiquadTable[kMIRVOShortBiquadTableSize] = {
	stateKernel(&MIRVO_fltbiqi, "MIRVO_fltbiqi"),
	stateKernel(&MIRVO_fltbiqu, "MIRVO_fltbiqu"),
	processKernel(&MIRVO_fltbiqcommon, "MIRVO_fltbiqcommon"),
};

const MIRVOKernelInfo MIRVOBiquadTable[kMIRVOBiquadTableSize] = {
	stateKernel(&MIRVO_fltbiqi, "MIRVO_fltbiqi"),
	stateKernel(&MIRVO_fltbiqu, "MIRVO_fltbiqu"),
	processKernel(&MIRVO_fltbiqcommon, "MIRVO_fltbiqcommon"),
	processKernel(&MIRVO_fltbiqlp, "MIRVO_fltbiqlp"),
	processKernel(&MIRVO_fltbiqhp, "MIRVO_fltbiqhp"),
	processKernel(&MIRVO_fltbiqbp, "MIRVO_fltbiqbp"),
	processKernel(&MIRVO_fltbiqnotch, "MIRVO_fltbiqnotch"),
};

} // namespace zem
