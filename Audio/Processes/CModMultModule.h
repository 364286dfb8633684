#pragma once

#include "Audio/CAudioModule.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Per-sample combination of input port 0 (a) with the same channel of input port 1 (b):
// a × b, (1 − b) × a ("is-inverted") or a / b ("is-division"). Without a second input the first
// is handed on. Audio thread.
class CModMultModule : public CAudioModule
{
public:
	using Kernel = void (*)(const double* a, const double* b, double* output, std::int32_t count);

	// Reads the definition's attributes and picks the kernel.
	void init() override;
	void updateParams() override;
	void process() override;

	static void multiply(const double* a, const double* b, double* output, std::int32_t count);
	static void multiplyInverted(const double* a, const double* b, double* output, std::int32_t count);
	// A quotient that is not finite (zero, infinite or NaN divisor, overflow) becomes 0, so no
	// Inf or NaN ever enters the graph.
	static void divide(const double* a, const double* b, double* output, std::int32_t count);

	Kernel kernel = &multiply;
	// The channel of input port 1 with this module's channel, found at the first update.
	CAudioChannelSource* second = nullptr;
};

} // namespace zem
