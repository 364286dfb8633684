#include "Audio/Processes/CModRateStage.h"

#include "Audio/CAudioBufferCache.h"

#include <algorithm>

namespace zem {

void CModRateStage::publishFormat(double rateFactor, std::int32_t outputLatency)
{
	outputSampleRate = inputSampleRate * rateFactor;
	outputChannelCount = std::min(channelCount(), kMaxOutputChannels);
	for (std::int32_t i = 0; i < outputChannelCount; ++i)
		outputFormat[i] = CAudioChannelFormat{channelAt(i)->key, channelAt(i)->group, outputLatency};
	updateOutputLinks();
}

void CModRateStage::handOut(std::int32_t key, double* buffer, std::int32_t frames)
{
	const int routes = outputRoutes.count();
	if (routes == 0)
	{
		CAudioBufferCache::release(buffer);
		return;
	}
	CAudioBufferCache::header(buffer)->referenceCount += routes - 1;
	for (int r = 0; r < routes; ++r)
	{
		CAudioProcessLink* link = outputLinks[r];
		CAudioChannelSource* channel = link != nullptr ? link->channelFor(key) : nullptr;
		if (channel == nullptr)
		{
			CAudioBufferCache::release(buffer);
			continue;
		}
		CAudioBufferCache::release(channel->buffer);
		channel->buffer = buffer;
		link->frames = frames;
	}
}

double* CModRateStage::acquire(std::int32_t frames) const
{
	return static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(std::max(frames, 1)) * sizeof(double)));
}

} // namespace zem
