#pragma once

#include <cstdint>

namespace zem {

struct MIRVOKernelFrame;

using MIRVOKernelFunction = void (*)(MIRVOKernelFrame* frame);

// The static record through which a filter kernel is reached: the routine, how many buffer
// arguments the invoker holds for the call, which of them the kernel writes, and its name.
struct MIRVOKernelInfo
{
	MIRVOKernelFunction function;
	// 2 for init and update kernels (state, coefficients), 3 for process kernels.
	std::int32_t argumentCount;
	// Bit i set: argument i is written (1 for init and update, 3 for process kernels).
	std::int32_t writtenMask;
	const char* name;
};

} // namespace zem
