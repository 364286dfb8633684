#include "Audio/Processes/CModAlphaEnvModule.h"

#include "Audio/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>

namespace zem {

void CModAlphaEnvModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModAlphaEnvModule::updateParams()
{
	CAlphaEnvelope& env = envelope;
	const bool hadFeedback = env.feedback;
	env.attack = readParam(params[kKeyAttack], kUnboundAttack);
	env.release = readParam(params[kKeyRelease], kUnboundRelease);
	env.attackMode = readInteger(params[kKeyAttackMode], kUnboundMode);
	env.releaseMode = readInteger(params[kKeyReleaseMode], kUnboundMode);
	env.inverse = readSwitch(params[kKeyInverse], kUnboundInverse);
	env.minRate = readParam(params[kKeyMinRate], kUnboundMinRate);
	env.punch = readParam(params[kKeyPunch], kUnboundPunch);
	env.feedback = readSwitch(params[kKeyFeedback], kUnboundFeedback);
	const double newMakeUp = readParam(params[kKeyMakeUp], kUnboundMakeUp);
	const bool isNew = !env.isSetUp;
	if ((isFirstUpdate || isNew) && inputCount > 0)
		if (auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(owner))
			CAudioProcessTerminalBase::findPortInputs(terminal, &sideInput, inputs, 1, 1);
	// The stages hold gains, which mean the same at any rate: a module that ran keeps them across
	// a relink (a new oversampling rate, latency or layout), so the gain reduction in force
	// carries on with the coefficients of the new rate. Only a module that never ran starts at
	// rest; reset starts a running one afresh.
	env.setup(sampleRate);
	if (isNew)
	{
		env.resetStates();
		lastOutput = env.p;
	}
	else
	{
		if (env.feedback != hadFeedback)
			env.carryStatesIntoFeedback(env.feedback);
		// A module that has not played since it was made or reset has nothing to carry on.
		if (newMakeUp != makeUp && hasRun)
			rescaleGains(makeUp / newMakeUp);
		if (isFirstUpdate && hasRun && (sampleRate != setUpRate || latency != setUpLatency))
		{
			holdLeft = holdAfterNewChain();
			holdGain = lastOutput;
			holdStandsStill = env.release >= kStillHoldReleaseSeconds;
			// Where the gain was heading before this update (in units of the make-up in force): the
			// first stage runs ahead of the output. Stages mapped into or out of feedback mode at
			// this update head elsewhere.
			const double headedFor = env.s1;
			if (!holdStandsStill && env.feedback == hadFeedback)
				holdGain = env.inverse ? std::min(lastOutput, headedFor) : std::max(lastOutput, headedFor);
		}
	}
	makeUp = newMakeUp;
	setUpRate = sampleRate;
	setUpLatency = latency;
}

void CModAlphaEnvModule::rescaleGains(double factor)
{
	// Only a gain (inverse) envelope is made up, and only a positive, finite factor carries over.
	if (!envelope.inverse || !(factor > 0.0) || !std::isfinite(factor))
		return;
	envelope.rescaleGains(factor);
	lastOutput = std::min(lastOutput * factor, 1.0);
	holdGain = std::min(holdGain * factor, 1.0);
}

void CModAlphaEnvModule::carryStateFrom(const CAudioModule& donor)
{
	const auto* other = dynamic_cast<const CModAlphaEnvModule*>(&donor);
	if (other == nullptr || !other->hasRun || !envelope.isSetUp)
		return;
	const CAlphaEnvelope& from = other->envelope;
	envelope.s1 = from.s1;
	envelope.s2 = from.s2;
	envelope.s3 = from.s3;
	envelope.s4 = from.s4;
	envelope.p = from.p;
	if (from.feedback != envelope.feedback)
		envelope.carryStatesIntoFeedback(envelope.feedback);
	lastOutput = other->lastOutput;
	holdLeft = other->holdLeft;
	holdGain = other->holdGain;
	holdStandsStill = other->holdStandsStill;
	if (other->makeUp != makeUp)
		rescaleGains(other->makeUp / makeUp);
	hasRun = true;
}

// A new oversampling chain starts with its filters empty and its input fading in: for its latency
// the detector hears silence, then a level rising from nothing, neither of them the program's. A
// fast release would let the gain go in that dip and a slow attack take as long to bring it back,
// so the gain in force holds over it and the detector's settling after it, also where the chain
// has no latency. Only release holds: a louder program or a change of the curve at the same sample
// (a lower threshold, a higher ratio) is answered at once, and an attack under way goes on toward
// where its first stage had got to instead of stopping there and starting again from rest (at a
// slow attack the stages' run-up takes tens of milliseconds). At a slow release the stages stand
// still over the hold instead (see runHeld).
std::int32_t CModAlphaEnvModule::holdAfterNewChain() const
{
	return latency + static_cast<std::int32_t>(std::lround(sampleRate * (kHoldFadeInSeconds + kHoldSettlingSeconds)));
}

void CModAlphaEnvModule::reset()
{
	envelope.resetStates();
	lastOutput = envelope.p;
	holdLeft = 0;
	hasRun = false;
}

void CModAlphaEnvModule::process()
{
	if (outputCount < 1 || !envelope.isSetUp)
		return;
	double* output = acquireOutput();
	const double* input = inputOrSilence(0, output);
	const double* side = sideInput != nullptr ? sideInput->buffer : nullptr;
	const std::int32_t held = std::clamp(holdLeft, 0, frames);
	holdLeft -= held;
	if (held > 0)
		runHeld(input, side, output, held);
	if (held < frames)
		runKernel(input + held, side != nullptr ? side + held : nullptr, output + held, frames - held);
	if (frames > 0)
		lastOutput = output[frames - 1];
	hasRun = true;
	outputs[0].buffer = output;
}

void CModAlphaEnvModule::runHeld(const double* input, const double* side, double* output, std::int32_t count)
{
	// Attack goes on (a louder program, a lower threshold), release stops at the gain in force.
	if (!holdStandsStill)
	{
		for (std::int32_t i = 0; i < count; ++i)
			output[i] = envelope.inverse ? std::min(input[i], holdGain) : std::max(input[i], holdGain);
		runKernel(output, side, output, count);
		return;
	}
	double gain = lastOutput;
	for (std::int32_t i = 0; i < count; ++i)
	{
		const bool attacks = envelope.inverse ? input[i] < holdGain : input[i] > holdGain;
		if (attacks)
		{
			runKernel(input + i, side != nullptr ? side + i : nullptr, output + i, 1);
			gain = output[i];
		}
		else
			output[i] = gain;
	}
}

void CModAlphaEnvModule::runKernel(const double* input, const double* side, double* output, std::int32_t count)
{
	if (side != nullptr)
		envelope.twoInputKernel(envelope, input, side, output, count);
	else
		envelope.oneInputKernel(envelope, input, output, count);
}

} // namespace zem
