// The whole compressor graph of "SharedData.xml" in a real instance: stereo at 48 kHz in blocks
// of 512, per stereo frame, with the displays off and listened to, at each oversampling factor,
// and with the vintage path.
#include "Audio/CAudioVizCollector.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/CompressorInstance.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace zem;

namespace {

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;

const char* const kStreams[] = {"plugin.modMain.modKespCompressor.modMeterIn", "plugin.modMain.modKespCompressor.modGRMeter",
	"plugin.modMain.modKespCompressor.modSpectrum", "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};

// Arguments: oversampling (1 = 1X … 4 = 8X), displays listened to, linear phase, vintage.
void BM_CompressorGraph(benchmark::State& state)
{
	zem_test::CCompressorRig rig;
	if (!rig.error.empty())
	{
		state.SkipWithError(rig.error.c_str());
		return;
	}
	zem_test::CCompressorInstance& instance = *rig.instance;
	instance.set("oversampling", double(state.range(0)));
	instance.set("lp-oversampling-enable", double(state.range(2)));
	instance.set("modKespCompressor.vintcomp", double(state.range(3)));
	instance.start(kRate, 2);
	instance.isRecording = false;
	CAudioVizCollector& viz = *instance.vizCollector();
	if (state.range(1) != 0)
		for (const char* stream : kStreams)
			viz.addVizListener(viz.acquireVizEntry(CString(stream)));
	// A second of input, made before the clock runs.
	constexpr std::size_t kCycle = 93;
	std::vector<std::vector<double>> input(2, std::vector<double>(kCycle * kBlock));
	for (std::size_t c = 0; c < 2; ++c)
		for (std::size_t i = 0; i < input[c].size(); ++i)
			input[c][i] = (c == 0 ? 0.5 : 0.4) * std::sin(0.0131 * double(i)) + 0.1 * std::sin(0.31 * double(i));
	// The displays' packets go to the editor's side now and then, as its frame timer asks.
	const auto drain = [&] {
		CWriteSeqBuffer reply;
		CErrorChain::release(viz.writeVizData(reply, 30.0));
	};
	std::size_t block = 0;
	const auto next = [&] {
		instance.runFrom(input, (block++ % kCycle) * kBlock, kBlock);
	};
	for (int b = 0; b < 200; ++b)
		next();
	for (auto _ : state)
	{
		next();
		if (block % 8 == 0)
		{
			state.PauseTiming();
			drain();
			state.ResumeTiming();
		}
	}
	state.SetItemsProcessed(state.iterations() * kBlock);
	state.counters["ns/frame"] =
		benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompressorGraph)
	->ArgNames({"os", "displays", "lp", "vintage"})
	->Args({1, 0, 0, 0})
	->Args({1, 1, 0, 0})
	->Args({2, 0, 0, 0})
	->Args({3, 0, 0, 0})
	->Args({4, 0, 0, 0})
	->Args({4, 1, 0, 0})
	->Args({4, 0, 1, 0})
	->Args({1, 0, 0, 1})
	->Args({4, 0, 0, 1})
	->Unit(benchmark::kMicrosecond);

} // namespace
