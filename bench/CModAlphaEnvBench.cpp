/*
 * Times the compressor's key path on 512-sample blocks at 48 kHz, once as a whole chain and once
 * stage by stage. CKeyPath owns the three module harnesses and the test signal, and its
 * constructor applies the settings, so both benchmarks measure the same configuration. A module
 * leaves its result in outputs[0].buffer, the next stage reads it from there, and the buffer goes
 * back to CAudioBufferCache once its last reader has run.
 */
#include "Audio/Processes/CModAlphaCompModule.h"
#include "Audio/Processes/CModAlphaEnvModule.h"
#include "Audio/Processes/CModRMSModule.h"
#include "support/ModuleHarness.h"

#include "SampleRate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;

// One channel of the compressor's key path at its shipped settings: detector (two poles at
// 8 kHz), curve (-12 dB, 2:1, knee 6) and envelope (inverse, Normal/Normal, 20 ms / 150 ms).
struct CKeyPath
{
	CKeyPath() : rms(kRate), comp(kRate), env(kRate), input(kBlock)
	{
		rms.set(CModRMSModule::kKeyFreq, 8000.0);
		rms.set(CModRMSModule::kKeyType, 1.0);
		rms.update(true);
		comp.set(CModAlphaCompModule::kKeyThreshold, -12.0);
		// The ratio is entered as its reciprocal: 2:1 becomes 0.5.
		comp.set(CModAlphaCompModule::kKeyRatio, 0.5);
		comp.set(CModAlphaCompModule::kKeyKnee, 6.0);
		comp.update(true);
		env.set(CModAlphaEnvModule::kKeyAttack, 0.02);
		env.set(CModAlphaEnvModule::kKeyRelease, 0.15);
		env.set(CModAlphaEnvModule::kKeyInverse, 1.0);
		env.update(true);
		// Over one block 0.003 * i only reaches about 1.53 rad, so the amplitude of the sine
		// climbs from 0.7 to about 1.05.
		for (std::int32_t i = 0; i < kBlock; ++i)
			input[static_cast<std::size_t>(i)] = 0.7 * std::sin(0.05 * i) * (1.0 + 0.5 * std::sin(0.003 * i));
	}
	// Each stage's output feeds the next; the harness releases the buffers.
	void block()
	{
		rms.runBlock(input.data(), kBlock);
		double* level = rms.module.outputs[0].buffer;
		comp.runBlock(level, kBlock);
		double* gain = comp.module.outputs[0].buffer;
		env.runBlock(gain, kBlock);
		// Nothing else uses the envelope's result, so this keeps the optimiser from dropping the
		// work.
		benchmark::DoNotOptimize(env.module.outputs[0].buffer[kBlock - 1]);
		// comp reads level and env reads gain, so none of the buffers may be released before the
		// whole chain has run.
		for (double* buffer : {level, gain, env.module.outputs[0].buffer})
			CAudioBufferCache::release(buffer);
	}
	zem_test::CModuleHarness<CModRMSModule> rms;
	zem_test::CModuleHarness<CModAlphaCompModule> comp;
	zem_test::CModuleHarness<CModAlphaEnvModule> env;
	std::vector<double> input;
};

void BM_KeyPathPerChannel(benchmark::State& state)
{
	CKeyPath path;
	// Eight untimed blocks, 4096 samples or about 85 ms, take the detector and envelope out of
	// their start state.
	for (int i = 0; i < 8; ++i)
		path.block();
	for (auto _ : state)
		path.block();
	zem_bench::countSamples(state, kBlock);
}
BENCHMARK(BM_KeyPathPerChannel);

// Each stage alone on the signal it sees in the chain: 0 detector, 1 curve, 2 envelope.
void BM_KeyPathStage(benchmark::State& state)
{
	CKeyPath path;
	std::vector<double> signal = path.input;
	// The two tests add up: 0 keeps the raw input, 1 passes it through rms, and 2 through rms and
	// then comp. This is done once, outside the timed loop.
	if (state.range(0) >= 1)
		signal = path.rms.run(signal);
	if (state.range(0) >= 2)
		signal = path.comp.run(signal);
	for (auto _ : state)
	{
		double* out = nullptr;
		switch (state.range(0))
		{
		case 0:
			path.rms.runBlock(signal.data(), kBlock);
			out = path.rms.module.outputs[0].buffer;
			break;
		case 1:
			path.comp.runBlock(signal.data(), kBlock);
			out = path.comp.module.outputs[0].buffer;
			break;
		default:
			path.env.runBlock(signal.data(), kBlock);
			out = path.env.module.outputs[0].buffer;
			break;
		}
		benchmark::DoNotOptimize(out[kBlock - 1]);
		CAudioBufferCache::release(out);
	}
	zem_bench::countSamples(state, kBlock);
}
BENCHMARK(BM_KeyPathStage)->Arg(0)->Arg(1)->Arg(2);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
