/*
 * Reads numbers out of bound parameter storage and moves a block's buffers towards the output
 * links. A routing process announces its channels through publishChannels, which also refreshes
 * the links, and hands over buffers by channel key. Such a buffer is either an input buffer with
 * one more reference or a block from the cache, optionally filled with noise.
 */
#include "Audio/CAudioRoutingProcess.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CNumberRounding.h"

#include <algorithm>

namespace zem {

CErrorChain* CAudioRoutingProcess::init()
{
	noise.seed();
	return nullptr;
}

std::int32_t CAudioRoutingProcess::valueCount(const CParamSlot& slot)
{
	if (slot.storage == nullptr)
		return 0;
	// The larger count wins: with 2 elements in group 0 and 4 defaults the result is 4.
	return std::max(slot.storage->getGroupLength(0), slot.storage->getDefaultElementCount());
}

double CAudioRoutingProcess::valueAt(const CParamSlot& slot, std::int32_t group, std::int32_t element, double fallback)
{
	if (slot.storage == nullptr)
		return fallback;
	const double* value = slot.storage->getElement(group, element);
	return value != nullptr ? *value : fallback;
}

std::int32_t CAudioRoutingProcess::integerAt(
	const CParamSlot& slot, std::int32_t group, std::int32_t element, std::int32_t fallback)
{
	return roundToInt32(valueAt(slot, group, element, fallback));
}

void CAudioRoutingProcess::publishChannels(const CAudioChannelFormat* format, std::int32_t count)
{
	outputChannelCount = std::clamp(count, 0, kMaxOutputChannels);
	for (std::int32_t i = 0; i < outputChannelCount; ++i)
	{
		outputFormat[i] = format[i];
		// Replaces whatever latency the caller's entry carried.
		outputFormat[i].latency = inputLatency;
	}
	outputSampleRate = inputSampleRate;
	updateOutputLinks();
}

void CAudioRoutingProcess::publishInputChannels()
{
	CAudioChannelFormat format[CAudioProcessPort::kMaxChannels];
	for (std::int32_t i = 0; i < port0->channelCount; ++i)
		format[i] = CAudioChannelFormat{port0->channels[i].key, port0->channels[i].group, inputLatency};
	publishChannels(format, port0->channelCount);
}

void CAudioRoutingProcess::handOn(std::int32_t key, double* buffer)
{
	if (buffer == nullptr)
		return;
	// The input keeps its own reference, so the outputs need another. A null buffer delivers
	// nothing.
	++CAudioBufferCache::header(buffer)->referenceCount;
	deliverOutput(key, buffer);
}

double* CAudioRoutingProcess::acquireBlock()
{
	// Asks for at least one frame, even when blockFrames is 0.
	return static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(std::max(blockFrames, 1)) * sizeof(double)));
}

double* CAudioRoutingProcess::noiseBlock()
{
	double* buffer = acquireBlock();
	fillAntiDenormalNoise(noise, buffer, blockFrames);
	return buffer;
}

} // namespace zem
