#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessBase.h"
#include "ProcessGraphBench.h"

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_bench::CBenchSink;
using zem_bench::CBenchSource;

namespace {

struct CGraph
{
	CGraph(std::int32_t count, std::int32_t latencyStep) : sink(&cache)
	{
		for (std::int32_t s = 0; s < count; ++s)
		{
			sources.push_back(std::make_unique<CBenchSource>(&cache, 1, s * latencyStep));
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

} // namespace
} // namespace ZEM_UNITY_ID
