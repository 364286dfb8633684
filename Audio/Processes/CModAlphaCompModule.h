#pragma once

#include "Audio/CAudioModule.h"

#include <cmath>
#include <cstdint>

namespace zem {

// The compressor's static curve for one channel: each input sample is a detector level (linear,
// positive), each output sample the gain the curve gives it. Above the threshold T the curve is a
// line of slope s = 1/ratio - 1 in decibels, joined to the unity line by a circular arc of the
// knee's width that touches both. "downward" mirrors it below the threshold (expansion),
// "inverse" gives the reciprocal gain. Audio thread.
class CModAlphaCompModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyThreshold = 0,
		kKeyRatio = 1,
		kKeyKnee = 2,
		kKeyInverse = 3,
		kKeyDownward = 4,
		kKeyThresholdShift = 5,
		kKeyCount = 6,
	};
	static constexpr double kUnboundThreshold = 0.0;
	static constexpr double kUnboundRatio = 1.0;
	static constexpr double kUnboundKnee = 6.0;
	static constexpr double kUnboundThresholdShift = 0.0;
	// 0.9999 - 1: a 1:1 ratio still compresses a hair, it never has slope 0.
	static constexpr double kGentlestSlope = -9.999999999998899e-05;
	// 20 / ln 10 and ln 10 / 20.
	static constexpr double kNepersToDecibels = 8.685889638065037;
	static constexpr double kDecibelsToNepers = 0.11512925464970228;

	using Kernel = void (*)(const CModAlphaCompModule& module, const double* input, double* output, std::int32_t count);
	// How the kernels run: sample by sample, on AVX2 lanes, or on the same lanes compiled for
	// AVX-512 (more registers). The two lane forms give the same values.
	enum Form : std::int32_t
	{
		kFormPlain = 0,
		kFormAvx2 = 1,
		kFormAvx512 = 2,
	};

	void regModuleParams() override;
	// Reads all six keys whatever changed and picks the kernel for the two flags, in the widest
	// form.
	void updateParams() override;
	// The widest form this processor runs; fixed at load time.
	static Form widestForm();
	// The kernel for the two flags in `form`, which is no wider than widestForm().
	Kernel kernelIn(Form form) const;
	void process() override;

	// The curve at o dB relative to T, in dB; 0 up to the knee's start and for NaN.
	double curve(double o) const
	{
		if (!(b < o))
			return 0.0;
		if (o >= e)
			return o * s;
		const double d = o - b;
		return std::sqrt(g2 - d * d) + g;
	}

	CParamSlot params[kKeyCount];
	// Threshold plus shift, dB.
	double T = 0.0;
	// Slope of the compression line, -1 <= s < 0.
	double s = kGentlestSlope;
	// Start of the knee relative to T (-knee / 2), ordinate of the arc's centre (its radius is
	// -g), g squared, and the end of the knee relative to T.
	double b = 0.0;
	double g = 0.0;
	double g2 = 0.0;
	double e = 0.0;
	// Linear level below which (above which when downward) the gain is exactly 1.
	double kneeStartLevel = 0.0;
	bool inverse = false;
	bool downward = false;
	Kernel kernel = nullptr;
};

} // namespace zem
