#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CAlphaEnvelope.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Attack/release smoothing of one channel's gain signal (CAlphaEnvelope). A channel of input
// port 1 with the same channel becomes the envelope's side input. The stages carry on across
// parameter changes and relinks (a new rate: they hold gains, not sample counts); only the first
// update of a new module and reset start them at rest. After a relink to a new oversampling chain
// with latency, the output holds for that latency: the chain's filters start empty and deliver
// silence that long. Audio thread.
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
	// The donor's stages and output (mapped into or out of feedback mode where the two differ):
	// the gain in force goes on.
	void carryStateFrom(const CAudioModule& donor) override;

	// After the latency of a new oversampling chain, the time the detector takes to settle.
	static constexpr double kHoldSettlingSeconds = 0.0005;

	CParamSlot params[kKeyCount];
	// Channel of input port 1 that feeds the side input, found at the first update.
	CAudioChannelSource* sideInput = nullptr;
	CAlphaEnvelope envelope;
	// The rate and input latency of the last set-up, the output of the last sample, the samples
	// left in which that output holds (after a relink to a new oversampling chain), and whether a
	// block ran since the module was made or reset (a stage at rest has nothing to hold).
	bool hasRun = false;
	double setUpRate = 0.0;
	std::int32_t setUpLatency = 0;
	double lastOutput = 0.0;
	std::int32_t holdLeft = 0;
};

} // namespace zem
