#pragma once

#include <cstdint>

namespace zem {

struct MIRVOKernelInfo;

// The kernels that run one kind of filter stage, shared by every stage of that kind in a
// kernel context: init builds a state from coefficients (memories cleared), update takes new
// coefficients into a running state, process filters a block.
struct MIRVOKernelSet
{
	const MIRVOKernelInfo* initKernel = nullptr;
	const MIRVOKernelInfo* updateKernel = nullptr;
	const MIRVOKernelInfo* processKernel = nullptr;
	std::int32_t stateBytes = 0;
	// The doubles of a state that are the filter's memories, linear in the input it heard (at
	// byte offset memoryOffset; none when memoryCount is 0).
	std::int32_t memoryOffset = 0;
	std::int32_t memoryCount = 0;
};

} // namespace zem
