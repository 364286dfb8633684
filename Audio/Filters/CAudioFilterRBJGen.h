#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zem {

// "audio:fltgen-rbj": one biquad from "freq" (Hz), "gain" (linear) and "bw" after the RBJ
// audio-equaliser cookbook: 0 low-pass, 1 high-pass, 2 band-pass (0 dB peak), 3 band-pass
// (peak gain Q), 4 notch, 5 all-pass, 6 peaking, 7 low shelf, 8 high shelf, 9 all-pass with
// pole radius "bw", 10 unity at DC and -1 at Nyquist. "bw" is in octaves unless "is-q" (a Q)
// or "is-gain-q" (the gain serves as Q); "is-type2" leaves out the w0 / sin w0 factor of the
// octave bandwidth; "is-inverted" flips the polarity of types 0 and 1.
class CAudioFilterRBJGen : public CAudioFilterGen
{
public:
	static constexpr std::int32_t kTypeCount = 11;

	// The working record of one design: inputs, then the unnormalised coefficients and which
	// process kernel suits the shape (0 general, 1 low-pass, 2 high-pass, 3 band-pass, 4 notch).
	struct RBJDesign
	{
		double A = 0.0;
		double V = 0.0;
		double cosW0 = 0.0;
		double sinW0 = 0.0;
		double alpha = 0.0;
		double beta = 0.0;
		bool isInverted = false;
		double b0 = 0.0, b1 = 0.0, b2 = 0.0;
		double a0 = 0.0, a1 = 0.0, a2 = 0.0;
		std::int32_t kind = 0;
	};

	[[nodiscard]] CErrorChain* init() override;
	void generate(CAudioFilterChain& out, const CAudioFilterParams& params, CBucketTable* context,
		double sampleRate) const override;
	// Fills the design's outputs for one of the eleven types.
	static void design(std::int32_t type, RBJDesign& d);

	std::int32_t type = 0;
	bool isQ = false;
	bool isType2 = false;
	bool isInverted = false;
	bool isGainQ = false;
};

} // namespace zem
