#include "Audio/Processes/CModAlphaCompModule.h"
#include "Audio/Processes/CModAlphaEnvModule.h"
#include "Audio/Processes/CModRMSModule.h"
#include "support/ModuleHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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
		comp.set(CModAlphaCompModule::kKeyRatio, 0.5);
		comp.set(CModAlphaCompModule::kKeyKnee, 6.0);
		comp.update(true);
		env.set(CModAlphaEnvModule::kKeyAttack, 0.02);
		env.set(CModAlphaEnvModule::kKeyRelease, 0.15);
		env.set(CModAlphaEnvModule::kKeyInverse, 1.0);
		env.update(true);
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
		benchmark::DoNotOptimize(env.module.outputs[0].buffer[kBlock - 1]);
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
	for (int i = 0; i < 8; ++i)
		path.block();
	for (auto _ : state)
		path.block();
	state.SetItemsProcessed(state.iterations() * kBlock);
	state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyPathPerChannel);

} // namespace
