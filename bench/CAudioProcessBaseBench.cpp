#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessBase.h"

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

using namespace zem;

namespace {

// Hands one fresh buffer per channel to its routes each block.
class CBenchSource : public CAudioProcessBase
{
public:
	CBenchSource(CAudioBufferCache* cache, std::int32_t key, std::int32_t latency)
	{
		bufferCache = cache;
		outputChannelCount = 1;
		outputFormat[0] = CAudioChannelFormat{key, 0, latency};
	}
	void run(std::int32_t frames)
	{
		auto* buffer = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
		for (std::int32_t i = 0; i < frames; ++i)
			buffer[i] = 0.25 * i;
		outputLinks[0]->channelFor(outputFormat[0].id)->buffer = buffer;
		outputLinks[0]->frames = frames;
	}
};

class CBenchSink : public CAudioProcessBase
{
public:
	explicit CBenchSink(CAudioBufferCache* cache) { bufferCache = cache; }
	void process() override
	{
		gatherInputs();
		benchmark::DoNotOptimize(port0->slots[0]->buffer[0]);
		releaseBuffers();
	}
};

struct CGraph
{
	CGraph(std::int32_t count, std::int32_t latencyStep) : sink(&cache)
	{
		for (std::int32_t s = 0; s < count; ++s)
		{
			sources.push_back(std::make_unique<CBenchSource>(&cache, 0, s * latencyStep));
			sources.back()->connectOutput(&sink, 0, 0);
		}
	}
	void block(std::int32_t frames)
	{
		for (auto& source : sources)
			source->run(frames);
		sink.process();
	}
	CAudioBufferCache cache;
	CBenchSink sink;
	std::vector<std::unique_ptr<CBenchSource>> sources;
};

// Sources summed into one port channel, blocks of 512 frames.
void BM_CombineSources(benchmark::State& state)
{
	CGraph graph(static_cast<std::int32_t>(state.range(0)), 0);
	graph.block(512);
	for (auto _ : state)
		graph.block(512);
}
BENCHMARK(BM_CombineSources)->Arg(2)->Arg(4)->Arg(5);

// Two links 64 samples apart: one 64-sample alignment line per block (plus the sum of both).
void BM_AlignmentLine(benchmark::State& state)
{
	const auto frames = static_cast<std::int32_t>(state.range(0));
	CGraph graph(2, 64);
	graph.block(frames);
	for (auto _ : state)
		graph.block(frames);
}
BENCHMARK(BM_AlignmentLine)->Arg(64)->Arg(512);

} // namespace
