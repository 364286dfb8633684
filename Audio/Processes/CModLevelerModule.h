#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CLevelerAccumulator.h"

#include <cmath>
#include <cstdint>

namespace zem {

// Links the detector levels of all channels of the terminal (one module sees them all): the
// linked level is the loudest or quietest channel, blended by "mix" with the channels' mean
// (or mean square), and either goes out alone (linking 100 %) or is blended back into each
// channel's own level by "linking". Lin/Sqr chooses level or squared level at the output.
// Audio thread.
class CModLevelerModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyMode = 0,
		kKeyMix = 1,
		kKeyLinking = 2,
		kKeyAvgMode = 3,
		kKeyOutMode = 4,
		kKeyCount = 5,
	};
	enum : std::int32_t
	{
		kAvg = 0,
		kRMS = 1,
	};
	enum : std::int32_t
	{
		kLin = 0,
		kSqr = 1,
	};
	static constexpr double kEpsilon = 2.2204461e-16;

	void regModuleParams() override;
	void init() override;
	// May change the set of output channels (one linked channel or one per input); the terminal
	// then rebuilds its output port.
	void updateParams() override;
	void process() override;

	static bool isNotZero(double v) { return std::abs(v) > std::abs(v) * kEpsilon; }
	static bool isNotOne(double v) { return std::abs(v - 1.0) > std::abs(v) * kEpsilon + kEpsilon; }

	CParamSlot params[kKeyCount];
	bool isMinimum = false;
	double mix = 0.0;
	bool mixNotZero = false;
	bool mixNotOne = true;
	double linking = 0.0;
	bool linkingNotZero = false;
	bool linkingNotOne = true;
	std::int32_t avgMode = kAvg;
	std::int32_t outMode = kLin;
	// Output channels as last configured; -1 forces a new configuration.
	std::int32_t configuredCount = -1;
	double averageFactor = 1.0;
	CLevelerAccumulator minimum;
	CLevelerAccumulator maximum;
	CLevelerAccumulator sumOfSquares;
	CLevelerAccumulator sum;

private:
	void configureOutputs(std::int32_t count);
	void processUnlinked();
	// The linked level L (squared in RMS mode) in a buffer of the module's own, or null when an
	// input carries no buffer.
	double* linkedLevel();
	double* reduce(CLevelerAccumulator& accumulator, double factor);
	void shapeOutput(double* buffer) const;
};

} // namespace zem
