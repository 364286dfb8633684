/*
 * Times a terminal process on two-channel blocks, first with steady parameters and then with a
 * cross-fade in every block. CGraph links a source, the terminal and a sink over one buffer cache,
 * and block() runs them in that order, since each consumes what the one before it produced. Both
 * benchmarks run four blocks before timing starts, which keeps first-block work out of the result.
 */
#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "ProcessGraphBench.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_bench::CBenchSink;
using zem_bench::CBenchSource;

namespace {

// Hands its input on with one more reference.
class CPassModule : public CAudioModule
{
public:
	void regModuleParams() override { setParamFlag(0, &changed); }
	void process() override
	{
		for (std::int32_t i = 0; i < outputCount; ++i)
		{
			double* buffer = inputs[i]->buffer;
			// Input and output now share one buffer. Without the extra reference, two holders
			// would give back a single one.
			++CAudioBufferCache::header(buffer)->referenceCount;
			outputs[i].buffer = buffer;
		}
	}
	std::uint8_t changed = 0;
};

// Source → terminal with one pass-through module per channel → sink; parameter 0 is smooth.
struct CGraph
{
	CGraph() : source(&cache, 2, 0), sink(&cache)
	{
		terminal.bufferCache = &cache;
		benchmark::DoNotOptimize(terminal.init());
		// The parameter table is filled by hand: one entry, index 0, hence a highest index of 0.
		terminal.maxParamIndex = 0;
		*terminal.paramTable.add() =
			CAudioProcessTerminalBase::CTerminalParam{0, 0, true, false, &CAudioParamStorage::emptyStorage()};
		terminal.xfadeSeconds = 0.015;
		source.connectOutput(&terminal, 0, 0);
		terminal.connectOutput(&sink, 0, 0);
	}
	void block(std::int32_t frames)
	{
		source.run(frames);
		terminal.process();
		sink.process();
	}
	// Declared first and so destroyed last, because the other members are given its address.
	CAudioBufferCache cache;
	CBenchSource source;
	CAudioProcessTerminal<CPassModule> terminal;
	CBenchSink sink;
};

void BM_TerminalStereoBlock(benchmark::State& state)
{
	const auto frames = static_cast<std::int32_t>(state.range(0));
	CGraph graph;
	for (int i = 0; i < 4; ++i)
		graph.block(frames);
	for (auto _ : state)
		graph.block(frames);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerminalStereoBlock)->Arg(64)->Arg(512);

// Every block brings a smooth change, so both channels are always cross-fading.
void BM_TerminalCrossfadeBlock(benchmark::State& state)
{
	const auto frames = static_cast<std::int32_t>(state.range(0));
	CGraph graph;
	for (int i = 0; i < 4; ++i)
		graph.block(frames);
	for (auto _ : state)
	{
		// Fakes a parameter change: the mask marks the entry and updatePending makes the terminal
		// look at it. The mask is cleared after the block, so each iteration raises it anew.
		graph.terminal.paramTable[0].mask = 1;
		graph.terminal.updatePending = 1;
		graph.block(frames);
		graph.terminal.paramTable[0].mask = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerminalCrossfadeBlock)->Arg(64)->Arg(512);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
