/*
 * Times the gain, mix, multiply, mid/side, router and leveler code on blocks of 512 samples. Each
 * benchmark builds its signals, parameters and module before the timed loop, so the loop holds the
 * block work alone, plus the taking and releasing of buffers where a cache is involved. One result
 * sample per round goes through DoNotOptimize, which keeps the compiler from dropping the work.
 * Output buffers carry a reference that the loop has to release before the next round. Every
 * benchmark ends in countSamples(), which turns the iteration count into a rate.
 */
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/CModGainModule.h"
#include "Audio/Processes/CModLevelerModule.h"
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModMixModule.h"
#include "Audio/Processes/CModMultModule.h"
#include "Audio/Processes/CModRouter.h"
#include "ProcessGraphBench.h"
#include "support/ModuleHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// Only the gain and mix harnesses are given this rate; the kernels, the router and the leveler are
// run without one.
constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;

// The offset keeps every sample between 0.1 and 1.1 (sample 0 at phase 0 is 0.6), so the division
// kernel never meets a zero divisor. Different phases give inputs that are not copies of each
// other.
std::vector<double> testSignal(double phase)
{
	std::vector<double> samples(kBlock);
	for (std::int32_t i = 0; i < kBlock; ++i)
		samples[static_cast<std::size_t>(i)] = 0.1 + 0.5 * (1.0 + std::sin(0.05 * i + phase));
	return samples;
}

// A block counts as 512 samples whatever its channel count, so router and leveler figures are per
// sample frame. kIsRate divides the count by the elapsed time and kInvert turns the result over:
// 1000 rounds are 512000 samples, and if they take 0.512 ms the counter shows 1 ns.
void countSamples(benchmark::State& state)
{
	state.SetItemsProcessed(state.iterations() * kBlock);
	state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A gain of 0.5 on one channel: a fresh buffer per block.
void BM_GainActive(benchmark::State& state)
{
	zem_test::CModuleHarness<CModGainModule> gain(kRate);
	gain.set(CModGainModule::kKeyGain, 0.5);
	gain.update(true);
	const std::vector<double> input = testSignal(0.0);
	for (auto _ : state)
	{
		gain.runBlock(input.data(), kBlock);
		benchmark::DoNotOptimize(gain.module.outputs[0].buffer[kBlock - 1]);
		// Giving the output back each round lets the cache serve the next block from its free
		// list, so the loop does not pile up memory.
		CAudioBufferCache::release(gain.module.outputs[0].buffer);
	}
	countSamples(state);
}
BENCHMARK(BM_GainActive);

// A 30 % dry mix blending two inputs.
void BM_MixBlend(benchmark::State& state)
{
	zem_test::CModuleHarness<CModMixModule> mix(kRate);
	std::vector<double> wet = testSignal(1.0);
	CAudioChannelSource second;
	// The source merely points at the samples of wet, which therefore has to live until the loop
	// is done.
	second.buffer = wet.data();
	mix.module.second = &second;
	mix.set(CModMixModule::kKeyMix, 0.3);
	mix.update(true);
	const std::vector<double> input = testSignal(0.0);
	for (auto _ : state)
	{
		mix.runBlock(input.data(), kBlock);
		benchmark::DoNotOptimize(mix.module.outputs[0].buffer[kBlock - 1]);
		CAudioBufferCache::release(mix.module.outputs[0].buffer);
	}
	countSamples(state);
}
BENCHMARK(BM_MixBlend);

// The per-sample kernels of multiply (0), inverted multiply (1) and safe division (2).
void BM_MultKernel(benchmark::State& state)
{
	const CModMultModule::Kernel kernels[] = {
		&CModMultModule::multiply, &CModMultModule::multiplyInverted, &CModMultModule::divide};
	// The index is not checked, so a new kernel needs both a table entry and an Arg() in the
	// registration below.
	const CModMultModule::Kernel kernel = kernels[state.range(0)];
	const std::vector<double> a = testSignal(0.0);
	const std::vector<double> b = testSignal(2.0);
	std::vector<double> out(kBlock);
	for (auto _ : state)
	{
		kernel(a.data(), b.data(), out.data(), kBlock);
		benchmark::DoNotOptimize(out[kBlock - 1]);
	}
	countSamples(state);
}
BENCHMARK(BM_MultKernel)->Arg(0)->Arg(1)->Arg(2);

// One stereo pair encoded to mid/side.
void BM_MSEncodePair(benchmark::State& state)
{
	const std::vector<double> left = testSignal(0.0);
	const std::vector<double> right = testSignal(2.0);
	std::vector<double> mid(kBlock);
	std::vector<double> side(kBlock);
	for (auto _ : state)
	{
		CModMSCoder::encode(left.data(), right.data(), mid.data(), side.data(), kBlock);
		benchmark::DoNotOptimize(side[kBlock - 1]);
	}
	countSamples(state);
}
BENCHMARK(BM_MSEncodePair);

// An input router between a source and a sink: range 0 hands two channels on, range 1 averages
// them into one internal channel.
void BM_RouterBlock(benchmark::State& state)
{
	// Declared first and so destroyed last: source, sink and router all keep a pointer to this
	// cache.
	CAudioBufferCache cache;
	zem_bench::CBenchSource source(&cache, 2, 0);
	zem_bench::CBenchSink sink(&cache);
	CModRouter router;
	router.bufferCache = &cache;
	CAudioParamStorage routing;
	routing.reset(1, kParamDataReal, true, false);
	// One routing value per source channel: {1, 2} keeps the two channels apart, {1, 1} sends both
	// to internal channel 1.
	const double values[2][2] = {{1, 2}, {1, 1}};
	routing.setDefaultElements(values[state.range(0)], 2, nullptr);
	router.params[CModRouter::kParamRouting].storage = &routing;
	// Both links must exist before the first round, because the source writes its buffers straight
	// into its first output link.
	source.connectOutput(&router, 0, 0);
	router.connectOutput(&sink, 0, 0);
	for (auto _ : state)
	{
		// The order follows the links: the source fills the router's input, the router passes it
		// on, and the sink releases what arrives.
		source.run(kBlock);
		router.process();
		sink.process();
	}
	countSamples(state);
}
BENCHMARK(BM_RouterBlock)->Arg(0)->Arg(1);

// The leveler over range(0) channels; range(1) 0: loudest channel, fully linked (the shipped
// setting); 1: RMS with mix 50 % and linking 50 % (every stage of the module).
void BM_LevelerBlock(benchmark::State& state)
{
	const auto channels = static_cast<std::int32_t>(state.range(0));
	const bool isFull = state.range(1) != 0;
	CAudioBufferCache cache;
	std::vector<std::vector<double>> signals;
	// Sized once and never grown, since slots holds pointers to the elements.
	std::vector<CAudioChannelSource> sources(static_cast<std::size_t>(channels));
	std::vector<CAudioChannelSource*> slots;
	for (std::int32_t c = 0; c < channels; ++c)
	{
		signals.push_back(testSignal(0.7 * c));
		sources[static_cast<std::size_t>(c)].key = c;
		slots.push_back(&sources[static_cast<std::size_t>(c)]);
	}
	CAudioParamStorage storages[CModLevelerModule::kKeyCount];
	// The row is picked by isFull and the column by the parameter key. Against the shipped row,
	// column 1 raises the mix from 0 to 0.5, column 2 lowers the linking from 1 to 0.5 and column
	// 3 switches to RMS.
	const double settings[2][CModLevelerModule::kKeyCount] = {{0, 0, 1, 0, 0}, {0, 0.5, 0.5, 1, 0}};
	CModLevelerModule module;
	module.bufferCache = &cache;
	module.channelKey = -1;
	module.inputs = slots.data();
	module.inputCount = channels;
	module.outputCount = channels;
	module.frames = kBlock;
	for (std::int32_t key = 0; key < CModLevelerModule::kKeyCount; ++key)
	{
		storages[key].reset(1, kParamDataReal, true, true);
		storages[key].setDefaultElements(&settings[isFull][key], 1, nullptr);
		module.params[key] = CAudioModule::CParamSlot{&storages[key], 1};
	}
	// The parameter slots are filled before this point, and the one parameter update runs outside
	// the timed loop.
	module.init();
	module.isFirstUpdate = true;
	module.updateParams();
	for (auto _ : state)
	{
		for (std::int32_t c = 0; c < channels; ++c)
		{
			// Every round starts from newly acquired buffers with the original signal, so no round
			// works on the result of the one before. The copy is part of the measured time.
			auto* buffer = static_cast<double*>(cache.acquire(kBlock * sizeof(double)));
			std::copy(signals[c].begin(), signals[c].end(), buffer);
			sources[static_cast<std::size_t>(c)].buffer = buffer;
		}
		module.process();
		for (std::int32_t i = 0; i < module.outputCount; ++i)
		{
			benchmark::DoNotOptimize(module.outputs[i].buffer[kBlock - 1]);
			CAudioBufferCache::release(module.outputs[i].buffer);
		}
		// The loop took one reference per input when acquiring it and drops it here, apart from
		// the references of the outputs.
		for (CAudioChannelSource& source : sources)
			CAudioBufferCache::release(source.buffer);
	}
	countSamples(state);
}
// Three channel counts times two settings give six runs.
BENCHMARK(BM_LevelerBlock)->ArgsProduct({{2, 8, 16}, {0, 1}});

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
