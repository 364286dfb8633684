#pragma once

#include "Core/CArray.h"

#include <cstdint>

namespace zem {

struct MIRVOKernelSet;

// One section of a filter cascade: its coefficients and, for recursive stages designed with a
// kernel context, the kernels that run it. A kernel receives coeffA followed by coeffB in one
// array. Pooled; freed by the owner of the chain that holds it.
struct CAudioFilterStage
{
	// Held by the context's filter workspace; null without a context and for FIR stages.
	const MIRVOKernelSet* kernelSet = nullptr;
	// Numerator b0, b1, … (or FIR taps, or the half-band "a" list); 8 inline.
	CArray<double> coeffA;
	// Normalised denominator a1, a2, … (or the half-band "b" list); empty for FIR stages.
	CArray<double> coeffB;
	// The coefficients in one buffer of the process buffer cache, when a user keeps them so.
	double* packed = nullptr;
	std::int32_t packedCount = 0;

	std::int32_t coefficientCount() const { return coeffA.count() + coeffB.count(); }
	// coeffA then coeffB into `to` (room for coefficientCount() doubles).
	void copyCoefficients(double* to) const;
};

} // namespace zem
