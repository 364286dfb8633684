#pragma once

#include "Audio/CFastLogExp.h"

#include <cstdint>

namespace zem {

// The running statistics of one level meter channel: a smoothed level and the extreme of the
// last n sub-blocks of 25 ms, by one of five kernels chosen at set-up (so the sample loops test
// no modes). Extremes of the level, compression and difference kernels are kept on squared
// values. Audio thread.
class CMeterStats
{
public:
	using Kernel = void (CMeterStats::*)(const double* x, const double* y, std::int32_t count);

	// What set-up needs besides the flags; history and window are the caller's buffers of at
	// least historyLength and windowLength doubles.
	struct CSetup
	{
		double sampleRate = 48000.0;
		double integrationTime = 0.15;
		double releaseTime = 0.0;
		double biasTime = 1.0;
		bool useBias = false;
		bool useLoudness = false;
		std::int32_t historyLength = 1;
		std::int32_t subBlockLength = 1200;
		double* history = nullptr;
		double* window = nullptr;
		std::int32_t windowLength = 1;
	};

	// The smoothing factor of a time constant T at rate fs, with the meter's 1.362 factor.
	static double coefficient(double seconds, double sampleRate);

	// Chooses the kernel and starts every state from the start value.
	void setup(const CSetup& setup);
	// Runs the kernel over count samples of x (and y, the second input), ending sub-blocks as
	// they complete.
	void run(const double* x, const double* y, std::int32_t count);
	// The two values a packet carries.
	void getValues(double& levelOut, double& peakOut) const;

	bool isDiff = false;
	bool isCompression = false;
	bool isInverted = false;
	double gain = 1.0;
	double peakGain = 1.0;

	std::int32_t historyLength = 1;
	std::int32_t subBlockLength = 1;
	bool useBias = false;
	bool useLoudness = false;
	Kernel kernel = nullptr;
	bool hasSubBlocks = true;
	// The sliding extreme is a maximum (level, loudness) or a minimum (the others).
	bool tracksMaximum = true;
	double startValue = 0.0;
	double aRms = 1.0;
	double aRelease = 1.0;
	double aBias = 1.0;
	double meanSquare1 = 0.0;
	double meanSquare2 = 0.0;
	double level = 0.0;
	double bias = 0.0;
	double heldPeak = 0.0;
	double blockPeak = 0.0;
	std::int32_t subBlockCountdown = 0;
	double* history = nullptr;
	double heldValue = 0.0;
	std::int32_t holdCount = 0;
	std::int32_t writeIndex = 0;
	// K-weighting: b0, b1, b2, -a1, -a2 of the high shelf and of the high pass, and their states.
	double shelf[5] = {};
	double highPass[5] = {};
	double shelfState[2] = {};
	double highPassState[2] = {};
	double* window = nullptr;
	std::int32_t windowLength = 1;
	std::int32_t windowIndex = 0;
	std::int32_t fillCountdown = 0;
	std::int32_t resyncCountdown = 0;
	double total = 0.0;

private:
	template <bool TracksMaximum>
	void kernelExtreme(const double* x, const double* y, std::int32_t count);
	void kernelCompressionBias(const double* x, const double* y, std::int32_t count);
	void kernelDiff(const double* x, const double* y, std::int32_t count);
#if ZEM_FAST_LOG_EXP
	// The same kernels with fused multiply-adds, chosen where CFastLogExp::isAvailable().
	template <bool TracksMaximum>
	ZEM_TARGET_AVX2_FMA void kernelExtremeFma(const double* x, const double* y, std::int32_t count);
	ZEM_TARGET_AVX2_FMA void kernelCompressionBiasFma(const double* x, const double* y, std::int32_t count);
	ZEM_TARGET_AVX2_FMA void kernelDiffFma(const double* x, const double* y, std::int32_t count);
#endif
	void kernelDiffBias(const double* x, const double* y, std::int32_t count);
	void kernelLoudness(const double* x, const double* y, std::int32_t count);
	// The multiply-add twin of a kernel where the processor has one, else the kernel itself.
	static Kernel fusedForm(Kernel plain);
	void setKWeighting(double sampleRate);
	void endSubBlock();
	bool isAsExtreme(double candidate, double reference) const
	{
		return tracksMaximum ? candidate >= reference : candidate <= reference;
	}
};

} // namespace zem
