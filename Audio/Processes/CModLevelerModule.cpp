/*
 * Reduces the level signals of all inputs to one shared level and sends it out alone or blended
 * into each channel. updateParams caches the settings and lays out the outputs; process works from
 * those cached values and takes a plain path when linking is zero or fewer than two inputs exist.
 * In RMS mode the linked path carries squared values through both blends, and shapeOutput converts
 * them last.
 */
#include "Audio/Processes/CModLevelerModule.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>

namespace zem {

void CModLevelerModule::regModuleParams()
{
	for (std::int32_t key = 0; key < kKeyCount; ++key)
		registerParam(key, params[key]);
}

void CModLevelerModule::init()
{
	minimum.kind = CLevelerAccumulator::Kind::Minimum;
	maximum.kind = CLevelerAccumulator::Kind::Maximum;
	sumOfSquares.kind = CLevelerAccumulator::Kind::SumOfSquares;
	sum.kind = CLevelerAccumulator::Kind::Sum;
	for (CLevelerAccumulator* accumulator : {&minimum, &maximum, &sumOfSquares, &sum})
		accumulator->cache = bufferCache;
}

void CModLevelerModule::updateParams()
{
	// No real count equals -1, so a linking value read in this update lays the outputs out again
	// even for an unchanged channel count.
	if (isFirstUpdate)
		configuredCount = -1;
	if (params[kKeyMode].changed != 0)
		isMinimum = readInteger(params[kKeyMode], 0) != 0;
	if (params[kKeyAvgMode].changed != 0)
		avgMode = readInteger(params[kKeyAvgMode], kAvg);
	if (params[kKeyOutMode].changed != 0)
		outMode = readInteger(params[kKeyOutMode], kLin);
	if (params[kKeyMix].changed != 0)
	{
		mix = readParam(params[kKeyMix], 0.0);
		// These flags let linkedLevel skip work: mix 0 needs only the extreme, mix 1 only the
		// average.
		mixNotZero = isNotZero(mix);
		mixNotOne = isNotOne(mix);
	}
	if (params[kKeyLinking].changed != 0)
	{
		linking = readParam(params[kKeyLinking], 0.0);
		linkingNotZero = isNotZero(linking);
		linkingNotOne = isNotOne(linking);
		// Only full linking needs a single output: with four inputs, linking 1 gives one, linking
		// 0 or 0.5 gives four.
		const std::int32_t count = !linkingNotZero || linkingNotOne ? inputCount : 1;
		if (count != configuredCount && count > 0)
			configureOutputs(count);
	}
	averageFactor = inputCount > 0 ? 1.0 / inputCount : 1.0;
}

void CModLevelerModule::configureOutputs(std::int32_t count)
{
	// A single linked output takes the key and group of the first input.
	outputCount = std::min(count, kMaxChannels);
	for (std::int32_t i = 0; i < outputCount; ++i)
		outputs[i] = COutput{inputs[i]->key, inputs[i]->group, latency, nullptr};
	// Holds the count before clipping, since updateParams compares it with an unclipped one.
	configuredCount = count;
	if (auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(owner))
		terminal->outputFormatChanged = true;
}

void CModLevelerModule::processUnlinked()
{
	const std::int32_t count = std::min(outputCount, inputCount);
	for (std::int32_t c = 0; c < count; ++c)
	{
		double* x = inputs[c] != nullptr ? inputs[c]->buffer : nullptr;
		// Only Sqr alters the samples here; the averaging mode plays no part while each channel
		// stands alone.
		if (outMode != kSqr || x == nullptr)
		{
			outputs[c].buffer = shareBuffer(x);
			continue;
		}
		double* out = acquireOutput();
		for (std::int32_t i = 0; i < frames; ++i)
			out[i] = x[i] * x[i];
		outputs[c].buffer = out;
	}
}

double* CModLevelerModule::reduce(CLevelerAccumulator& accumulator, double factor)
{
	// Reads every input's buffer unchecked, so linkedLevel tests them all beforehand.
	accumulator.reset(frames);
	for (std::int32_t c = 0; c < inputCount; ++c)
		accumulator.add(inputs[c]->buffer);
	return accumulator.finish(factor);
}

double* CModLevelerModule::linkedLevel()
{
	for (std::int32_t c = 0; c < inputCount; ++c)
		if (inputs[c] == nullptr || inputs[c]->buffer == nullptr)
			return nullptr;
	const bool isRMS = avgMode == kRMS;
	double* extreme = nullptr;
	if (mixNotOne)
	{
		extreme = reduce(isMinimum ? minimum : maximum, 1.0);
		// The extreme is squared to match the mean square it is blended with: levels 0.2 and 0.6
		// give a maximum of 0.36 and a mean square of 0.2, so mix 0.5 yields 0.28.
		if (isRMS)
			for (std::int32_t i = 0; i < frames; ++i)
				extreme[i] *= extreme[i];
	}
	if (!mixNotZero)
		return extreme;
	double* average = reduce(isRMS ? sumOfSquares : sum, averageFactor);
	if (!mixNotOne)
		return average;
	const double m = mix;
	for (std::int32_t i = 0; i < frames; ++i)
		extreme[i] = extreme[i] + (average[i] - extreme[i]) * m;
	CAudioBufferCache::release(average);
	return extreme;
}

// Avg with Sqr squares the level, RMS with Lin takes the root of the mean square.
void CModLevelerModule::shapeOutput(double* buffer) const
{
	// The other two combinations need no step: Avg with Lin is already a level, RMS with Sqr
	// already a mean square.
	if (avgMode != kRMS && outMode == kSqr)
		for (std::int32_t i = 0; i < frames; ++i)
			buffer[i] *= buffer[i];
	else if (avgMode == kRMS && outMode != kSqr)
		for (std::int32_t i = 0; i < frames; ++i)
			buffer[i] = std::sqrt(buffer[i]);
}

void CModLevelerModule::process()
{
	if (outputCount < 1)
		return;
	if (!linkingNotZero || inputCount < 2)
	{
		processUnlinked();
		return;
	}
	double* level = linkedLevel();
	if (level == nullptr)
		return;
	if (!linkingNotOne)
	{
		shapeOutput(level);
		outputs[0].buffer = level;
		return;
	}
	const bool isRMS = avgMode == kRMS;
	const double k = linking;
	const std::int32_t count = std::min(outputCount, inputCount);
	for (std::int32_t c = 0; c < count; ++c)
	{
		const double* x = inputs[c]->buffer;
		double* out = acquireOutput();
		if (isRMS)
			for (std::int32_t i = 0; i < frames; ++i)
			{
				// The channel's own level is squared as well, so both sides share a unit: own 0.2
				// and linked 0.28 at linking 0.5 give 0.16, which Lin turns into 0.4.
				const double own = x[i] * x[i];
				out[i] = own + (level[i] - own) * k;
			}
		else
			for (std::int32_t i = 0; i < frames; ++i)
				out[i] = x[i] + (level[i] - x[i]) * k;
		shapeOutput(out);
		outputs[c].buffer = out;
	}
	// Every output has its own block here, so the shared level goes back to the cache after the
	// last channel has read it.
	CAudioBufferCache::release(level);
}

} // namespace zem
