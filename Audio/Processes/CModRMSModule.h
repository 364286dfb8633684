#pragma once

#include "Audio/CAudioModule.h"

#include <cstdint>

namespace zem {

// Running RMS level of one channel: the squared signal through one or two one-pole low-passes
// of equal corner, then the square root, plus 1e-15 so that the level is never zero (the gain
// computer takes its logarithm). Audio thread.
class CModRMSModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyFreq = 0,
		kKeyType = 1,
		kKeyCount = 2,
	};
	static constexpr double kUnboundFreq = 100.0;
	static constexpr std::int32_t kUnboundType = 0;
	static constexpr double kFloor = 1e-15;

	// The kernels carry the means and recentPeak over `count` samples.
	using Kernel = void (*)(CModRMSModule& module, const double* input, double* output, std::int32_t count);
	// Two modules of equal settings at once, input[i] and output[i] belonging to the i-th.
	using PairKernel = void (*)(CModRMSModule& first, CModRMSModule& second, const double* const* input,
		double* const* output, std::int32_t count);

	void regModuleParams() override;
	// Reads both keys. The mean squares carry on: they are levels, the same at any rate, so a
	// relink (a new oversampling rate) keeps the level in force. A new module starts from zero,
	// as does one taken back for a cross-fade (reset), so a smooth change still fades to a
	// detector that starts afresh.
	void updateParams() override;
	void reset() override;
	void process() override;
	// The donor's mean squares: the level the channel had.
	void carryStateFrom(const CAudioModule& donor) override;
	// Audio thread: this channel and the next one's module together (their recursions overlap),
	// when both run the same kernel at the same corner.
	bool processWith(CAudioModule& next) override;

	// The smoothing factor of a one-pole low-pass whose -3 dB point lies at `freq`.
	static double coefficientFor(double freq, double sampleRate);

	CParamSlot params[kKeyCount];
	double freq = kUnboundFreq;
	std::int32_t type = kUnboundType;
	double a = 0.0;
	Kernel kernel = nullptr;
	// Null where the processor has no lanes for it.
	PairKernel pairKernel = nullptr;
	// Smoothed mean squares of the first and second pole.
	double p1 = 0.0;
	double p2 = 0.0;
	// A relink to a new oversampling chain: the chain's filters start empty and deliver silence
	// for its latency, which is not the program's level. The level in force holds over it (the
	// means stand still), so that a value set at the sample of the change (a lower threshold, say)
	// is answered from that sample, as without the change, rather than once the signal is back.
	// At the corner the detector runs at, its level follows the waveform: the level in force is
	// the peak it reached over the last cycles (recentPeak, falling with a time constant of
	// kPeakFallSeconds), not the value of the sample the relink met, which may lie in a trough
	// between peaks.
	// The rate and input latency of the last set-up, whether a block ran since the module was
	// made or reset, and the samples the level still holds.
	double setUpRate = 0.0;
	std::int32_t setUpLatency = 0;
	bool hasRun = false;
	std::int32_t holdLeft = 0;
	static constexpr double kPeakFallSeconds = 0.02;
	double recentPeak = 0.0;
	// The peak's fall over 0 to kPeakRun samples (peakFalls[1]: per sample).
	static constexpr std::int32_t kPeakRun = 8;
	double peakFalls[kPeakRun + 1] = {};

private:
	// The first `count` samples of the block at the level in force; the samples left to hold.
	std::int32_t runHeld(double* output);
};

} // namespace zem
