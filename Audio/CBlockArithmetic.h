#pragma once

#include <cstdint>

namespace zem {

// Element-wise arithmetic on blocks of doubles in four lanes where the processor has AVX2 (each
// result rounds as the plain loop's: one operation per element). The compiler's own loop
// vectoriser leaves these loops scalar at the optimisation level we build with, since the
// element count is not known. Output may be one of the inputs. Any thread.
struct CBlockArithmetic
{
	// out[i] = a[i] * b[i].
	static void multiply(const double* a, const double* b, double* out, std::int32_t count);
	// out[i] = a[i] * factor.
	static void scale(const double* a, double factor, double* out, std::int32_t count);
	// out[i] = std::max(a[i], b[i]) and std::min(a[i], b[i]): a where they are equal or one is NaN.
	static void maximum(const double* a, const double* b, double* out, std::int32_t count);
	static void minimum(const double* a, const double* b, double* out, std::int32_t count);
};

} // namespace zem
