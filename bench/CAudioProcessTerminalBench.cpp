#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessTerminalBase.h"

#include <benchmark/benchmark.h>

using namespace zem;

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
			++CAudioBufferCache::header(buffer)->referenceCount;
			outputs[i].buffer = buffer;
		}
	}
	std::uint8_t changed = 0;
};

class CStereoSource : public CAudioProcessBase
{
public:
	explicit CStereoSource(CAudioBufferCache* cache)
	{
		bufferCache = cache;
		outputChannelCount = 2;
		outputFormat[0] = CAudioChannelFormat{0, 0, 0};
		outputFormat[1] = CAudioChannelFormat{1, 0, 0};
	}
	void run(std::int32_t frames)
	{
		for (std::int32_t c = 0; c < 2; ++c)
		{
			auto* buffer = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
			for (std::int32_t i = 0; i < frames; ++i)
				buffer[i] = 0.25 * i + c;
			outputLinks[0]->channelFor(c)->buffer = buffer;
		}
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
		benchmark::DoNotOptimize(port0->slots[1]->buffer[0]);
		releaseBuffers();
	}
};

// Source → terminal with one pass-through module per channel → sink; parameter 0 is smooth.
struct CGraph
{
	CGraph() : source(&cache), sink(&cache)
	{
		terminal.bufferCache = &cache;
		benchmark::DoNotOptimize(terminal.init());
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
	CAudioBufferCache cache;
	CStereoSource source;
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
		graph.terminal.paramTable[0].mask = 1;
		graph.terminal.updatePending = 1;
		graph.block(frames);
		graph.terminal.paramTable[0].mask = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerminalCrossfadeBlock)->Arg(64)->Arg(512);

} // namespace
