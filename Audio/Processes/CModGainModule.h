#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/CDenormalNoise.h"

#include <cstdint>

namespace zem {

// A constant gain of one channel with mute and polarity inversion. A factor of 1 hands the
// input buffer on; mute puts out anti-denormal noise instead of zeros. A make-up factor (key
// "makeup") multiplies the gain as it stands at each block: bound to a value that another process
// follows at its sample (the compressor's make-up, which its envelope carries), it is never faded,
// also not while a change of the gain fades. Audio thread.
class CModGainModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyGain = 0,
		kKeyMute = 1,
		kKeyPhaseInvert = 2,
		kKeyMakeUp = 3,
		kKeyCount = 4,
	};
	static constexpr double kUnboundGain = 1.0;
	static constexpr double kUnboundMakeUp = 1.0;
	static constexpr double kEpsilon = 2.2204461e-16;

	void regModuleParams() override;
	void init() override;
	// Reads the gain, mute and polarity keys on every call.
	void updateParams() override;
	// The gain times the make-up in force.
	double factor() const;
	void process() override;

	CParamSlot params[kKeyCount];
	double d = 1.0;
	bool isMuted = false;
	CDenormalNoise noise;
};

} // namespace zem
