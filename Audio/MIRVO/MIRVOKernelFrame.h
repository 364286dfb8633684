#pragma once

#include <cstdint>

namespace zem {

struct MIRVOKernelInfo;

// One call of a filter kernel. The invoker takes frames from the kernel context's pool
// (CBucketTable), fills them, calls the kernel and pushes the frame back.
struct MIRVOKernelFrame
{
	static constexpr std::int32_t kMaxArguments = 5;

	const MIRVOKernelInfo* kernel = nullptr;
	// Set by the invoker; kernels never read it.
	void* completionFlags = nullptr;
	// Samples to process (process and vector kernels).
	std::int32_t count = 0;
	// Sample rate in hertz for init and update kernels; the scalar k of the vector kernels.
	double rateOrScalar = 0.0;
	// References the invoker releases after the call.
	void* held[kMaxArguments] = {};
	// Init and update kernels: state, coefficients. Process kernels: output, state, input.
	// Vector kernels: out, a, b, c, d.
	void* arguments[kMaxArguments] = {};
	// Link of the free-frame pool.
	MIRVOKernelFrame* next = nullptr;
};

} // namespace zem
