#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zem {

// "audio:fltgen-magnus": one biquad matched to an analogue second-order prototype (gain G0 at
// DC, the prototype's gain at Nyquist). Types 0–2 are peaking equalisers by engine P, Q and O,
// types 3–5 band-passes by the same engines. "freq" in Hz, "gain" linear, "bw" in octaves.
class CAudioFilterMagnusGen : public CAudioFilterGen
{
public:
	static constexpr std::int32_t kTypeCount = 6;

	// Unnormalised coefficients of one design.
	struct CBiquad
	{
		double b0, b1, b2, a0, a1, a2;
	};

	[[nodiscard]] CErrorChain* init() override;
	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const override;

	// Frequencies in cycles per sample. P places the band by its lower edge f1.
	static CBiquad magnusDesignP(double G0, double f1, double GB, double fc, double G);
	// Q also matches the prototype's gain at a quarter of the sample rate.
	static CBiquad magnusDesignQ(double G0, double f1, double GB, double fc, double G);
	// O: the parametric design with prescribed Nyquist gain, bandwidth as a difference df.
	static CBiquad magnusDesignO(double G0, double G, double GB, double fc, double df);

	std::int32_t type = 0;
};

} // namespace zem
