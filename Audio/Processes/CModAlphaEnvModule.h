#pragma once

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CAlphaEnvelope.h"
#include "Audio/Processes/CModInterpolator.h"

#include <cstdint>

namespace zem {

struct CAudioChannelSource;

// Attack/release smoothing of one channel's gain signal (CAlphaEnvelope). A channel of input
// port 1 with the same channel becomes the envelope's side input. The stages carry on across
// parameter changes and relinks (a new rate: they hold gains, not sample counts); only the first
// update of a new module and reset start them at rest. After a relink to a new oversampling chain,
// the output releases no further than the gain in force (an attack under way goes on) for the
// chain's latency and the fade-in of its input: the chain's filters start empty and deliver
// silence that long, then a rising level.
// A switch of feedback at the same update carries the stages over as well.
// The make-up gain that follows the output (a factor, key "makeup") is the one the gain computer's
// curve is made up for: when it changes, the stages are carried over in units of the new one, so
// that the made-up gain (output times make-up) goes on where it was and moves to its new value at
// the envelope's own pace, from the change's sample. A gain never goes above 1 there: where the
// old made-up gain lies above the new make-up, the output starts at 1. Audio thread.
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
		kKeyMakeUp = 8,
		kKeyCount = 9,
	};
	// Unbound values: seconds, modes, switches, factors.
	static constexpr double kUnboundAttack = 0.01;
	static constexpr double kUnboundRelease = 0.25;
	static constexpr std::int32_t kUnboundMode = CAlphaEnvelope::kModeNormal;
	static constexpr bool kUnboundInverse = false;
	static constexpr double kUnboundMinRate = 0.2;
	static constexpr double kUnboundPunch = 1.0;
	static constexpr bool kUnboundFeedback = false;
	static constexpr double kUnboundMakeUp = 1.0;

	void regModuleParams() override;
	void updateParams() override;
	void reset() override;
	void process() override;
	// The donor's stages and output (mapped into or out of feedback mode where the two differ):
	// the gain in force goes on.
	void carryStateFrom(const CAudioModule& donor) override;
	// Attack, release, punch and feedback set how the gain moves, not the level it moves to.
	bool valuesSetLevel() const override { return false; }

	// After the latency of a new oversampling chain, the fade-in of its input and the time the
	// detector takes to settle after it.
	static constexpr double kHoldFadeInSeconds = CModInterpolator::kFadeInSeconds;
	static constexpr double kHoldSettlingSeconds = 0.0005;
	// From this release time on the stages stand still over the hold (see runHeld).
	static constexpr double kStillHoldReleaseSeconds = 0.05;

	// Samples in which the gain holds after a relink to a new oversampling chain.
	std::int32_t holdAfterNewChain() const;
	// The samples of the hold. Driven by the gain in force, the stages settle there and start a
	// release that was under way again from rest after the hold: at a slow release its run-up
	// takes a good part of the release time (at 2 s the gain came out some 100 ms behind its
	// course, 1.5 dB, and under Vintage the triode stage's loop answered that with a thump 15 dB
	// over the threshold alone). So at a slow release the stages stand still on the samples that do
	// not attack and go on from there after the hold. A fast release follows the signal's waveform:
	// stood still in the middle of a cycle, its stages met the signal out of step after the hold
	// (up to 1.2 dB at 1 ms), so it settles at the gain in force as before.
	void runHeld(const double* input, const double* side, double* output, std::int32_t count);
	void runKernel(const double* input, const double* side, double* output, std::int32_t count);

	CParamSlot params[kKeyCount];
	// Channel of input port 1 that feeds the side input, found at the first update.
	CAudioChannelSource* sideInput = nullptr;
	CAlphaEnvelope envelope;
	// The rate and input latency of the last set-up, the output of the last sample, the samples
	// left in which the output releases no further than the gain in force at a relink to a new
	// oversampling chain, that gain (or the deeper one an attack under way heads for), and whether
	// a block ran since the module was made or reset (a stage at rest has nothing to hold); whether
	// the stages stand still over the hold (a slow release).
	bool hasRun = false;
	double setUpRate = 0.0;
	std::int32_t setUpLatency = 0;
	double lastOutput = 0.0;
	std::int32_t holdLeft = 0;
	double holdGain = 1.0;
	bool holdStandsStill = false;
	// The make-up the stages are in units of.
	double makeUp = kUnboundMakeUp;

private:
	// The stages, the last output and the held gain times `factor` (gains above 1 at 1).
	void rescaleGains(double factor);
};

} // namespace zem
