#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"

namespace zem {

// Automatic make-up gain from threshold, ratio, knee, attack and release (an optional sixth
// source enables it): the inverse RMS of the compressor's gain at four probe levels, faded out
// as the attack grows.
class CAudioParamFilterAComp : public CAudioParamFilter
{
public:
	int getSrcParamCount() const override { return 5; }
	int getDstParamCount() const override { return 1; }
	int computeElement(std::int32_t group, std::int32_t element, double* out) const override;

	// The make-up gain (linear) for threshold dB, ratio as stored (a slope), knee dB, attack and release s.
	static double makeUpGain(double threshold, double ratio, double knee, double attack, double release);
};

} // namespace zem
