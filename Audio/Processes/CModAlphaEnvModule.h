#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CAlphaEnvelope.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Attack/release smoothing of one channel's gain signal (CAlphaEnvelope). A channel of input
// port 1 with the same channel becomes the envelope's side input. The stages carry on across
// parameter changes and relinks (a new rate: they hold gains, not sample counts); only the first
// update of a new module and reset start them at rest. Audio thread.
class CModAlphaEnvModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyAttack = 0,
		kKeyRelease = 1,
		kKeyAttackMode = 2,
		kKeyReleaseMode = 3,
		kKeyInverse = 4,
		kKeyMinRate = 5,
		kKeyPunch = 6,
		kKeyFeedback = 7,
		kKeyCount = 8,
	};
	// Unbound values: seconds, modes, switches, factors.
	static constexpr double kUnboundAttack = 0.01;
	static constexpr double kUnboundRelease = 0.25;
	static constexpr std::int32_t kUnboundMode = CAlphaEnvelope::kModeNormal;
	static constexpr bool kUnboundInverse = false;
	static constexpr double kUnboundMinRate = 0.2;
	static constexpr double kUnboundPunch = 1.0;
	static constexpr bool kUnboundFeedback = false;

	void regModuleParams() override;
	void updateParams() override;
	void reset() override;
	void process() override;

	CParamSlot params[kKeyCount];
	// Channel of input port 1 that feeds the side input, found at the first update.
	CAudioChannelSource* sideInput = nullptr;
	CAlphaEnvelope envelope;
};

} // namespace zem
