/*
 * Describes a stage's output to its links and draws its sample buffers from the cache.
 */
#include "Audio/Processes/CModRateStage.h"

#include "Audio/CAudioBufferCache.h"

#include <algorithm>

namespace zem {

void CModRateStage::publishFormat(double rateFactor, std::int32_t outputLatency)
{
	outputSampleRate = inputSampleRate * rateFactor;
	// Without port 0 this is 0, so the loop never reaches channelAt's dereference.
	outputChannelCount = std::min(channelCount(), kMaxOutputChannels);
	for (std::int32_t i = 0; i < outputChannelCount; ++i)
		outputFormat[i] = CAudioChannelFormat{channelAt(i)->key, channelAt(i)->group, outputLatency};
	updateOutputLinks();
}

double* CModRateStage::acquire(std::int32_t frames) const
{
	// Zero or negative counts still request one double.
	return static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(std::max(frames, 1)) * sizeof(double)));
}

} // namespace zem
