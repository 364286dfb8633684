#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CDenormalNoise.h"

#include <cstdint>

namespace zem {

// A constant gain of one channel with mute and polarity inversion. A factor of 1 hands the
// input buffer on; mute puts out anti-denormal noise instead of zeros. Audio thread.
class CModGainModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyGain = 0,
		kKeyMute = 1,
		kKeyPhaseInvert = 2,
		kKeyCount = 3,
	};
	static constexpr double kUnboundGain = 1.0;
	static constexpr double kEpsilon = 2.2204461e-16;

	void regModuleParams() override;
	void init() override;
	// Reads all three keys on every call.
	void updateParams() override;
	void process() override;

	CParamSlot params[kKeyCount];
	double d = 1.0;
	bool isMuted = false;
	// The factor differs from 1 by more than rounding: the samples need arithmetic.
	bool isActive = false;
	CDenormalNoise noise;
};

} // namespace zem
