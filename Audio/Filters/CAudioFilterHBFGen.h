#pragma once

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zem {

// "audio:fltgen-hbf": a half-band low-pass of two all-pass branches whose K coefficients each
// ("a" and "b", 1 ≤ K ≤ 8) the definition gives. Reads no value and no rate.
class CAudioFilterHBFGen : public CAudioFilterGen
{
public:
	static constexpr std::int32_t kMaxCoefficients = 8;

	[[nodiscard]] CErrorChain* init() override;
	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const override;

	CArray<double> listA;
	CArray<double> listB;
};

} // namespace zem
