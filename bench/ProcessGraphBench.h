#pragma once

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessBase.h"

#include <benchmark/benchmark.h>

namespace zem_bench {

// Hands one fresh buffer per channel (keys 0 … channels − 1, all at one latency) to its routes
// each block.
class CBenchSource : public zem::CAudioProcessBase
{
public:
	CBenchSource(zem::CAudioBufferCache* cache, std::int32_t channels, std::int32_t latency)
	{
		bufferCache = cache;
		outputChannelCount = channels;
		for (std::int32_t c = 0; c < channels; ++c)
			outputFormat[c] = zem::CAudioChannelFormat{c, 0, latency};
	}
	void run(std::int32_t frames)
	{
		for (std::int32_t c = 0; c < outputChannelCount; ++c)
		{
			auto* buffer = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
			for (std::int32_t i = 0; i < frames; ++i)
				buffer[i] = 0.25 * i + c;
			outputLinks[0]->channelFor(outputFormat[c].id)->buffer = buffer;
		}
		outputLinks[0]->frames = frames;
	}
};

// Gathers its inputs, touches the first one and releases them.
class CBenchSink : public zem::CAudioProcessBase
{
public:
	explicit CBenchSink(zem::CAudioBufferCache* cache) { bufferCache = cache; }
	void process() override
	{
		gatherInputs();
		benchmark::DoNotOptimize(port0->slots[0]->buffer[0]);
		releaseBuffers();
	}
};

} // namespace zem_bench
