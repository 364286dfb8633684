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
	else if (env.feedback != hadFeedback)
		env.carryStatesIntoFeedback(env.feedback);
	// A new oversampling chain with latency starts with its filters empty: for that long the
	// detector hears silence that is no part of the program, and the gain in force holds over it
	// (and the detector's settling after it).
	else if (isFirstUpdate && hasRun && latency > 0 && (sampleRate != setUpRate || latency != setUpLatency))
		holdLeft = latency + static_cast<std::int32_t>(std::lround(sampleRate * kHoldSettlingSeconds));
	setUpRate = sampleRate;
	setUpLatency = latency;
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
	hasRun = true;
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
	std::fill(output, output + held, lastOutput);
	holdLeft -= held;
	if (held < frames)
	{
		if (side != nullptr)
			envelope.twoInputKernel(envelope, input + held, side + held, output + held, frames - held);
		else
			envelope.oneInputKernel(envelope, input + held, output + held, frames - held);
	}
	if (frames > 0)
		lastOutput = output[frames - 1];
	hasRun = true;
	outputs[0].buffer = output;
}

} // namespace zem
