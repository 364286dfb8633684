/*
 * Times CModTriode2Module at 48 kHz in two ways: processing a 512-sample block, with or without a
 * gain signal, and recomputing its parameters. Both benchmarks call configure() before the timed
 * loop, so the first full update is not part of the figure.
 */
#include "Audio/Processes/CModTriode2Module.h"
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

using CTriodeHarness = zem_test::CModuleHarness<CModTriode2Module>;

// One stage at the compressor's defaults (P 400, Vb -5, 1 kHz / 0 dB, 21 kHz, 5 Hz / -12 dB).
void configure(CTriodeHarness& h)
{
	h.set(CModTriode2Module::kKeyOutGain, 1.0);
	h.set(CModTriode2Module::kKeyOutInv, 1.0);
	h.set(CModTriode2Module::kKeyPower, 400.0);
	h.set(CModTriode2Module::kKeyGridBias, -5.0);
	h.set(CModTriode2Module::kKeyFreq1, 1000.0);
	h.set(CModTriode2Module::kKeyGain1, 1.0);
	h.set(CModTriode2Module::kKeyFreq2, 21000.0);
	h.set(CModTriode2Module::kKeyFreq3, 5.0);
	// Gains are passed in linear form: -12 dB becomes 10^(-0.6), about 0.251, as 0 dB is 1.0
	// above.
	h.set(CModTriode2Module::kKeyGain3, std::pow(10.0, -12.0 / 20.0));
	h.update(true);
}

// Per sample, without (0) and with (1) the gain input.
void BM_TriodeStage(benchmark::State& state)
{
	CTriodeHarness h(kRate);
	configure(h);
	std::vector<double> input(kBlock);
	std::vector<double> gain(kBlock);
	for (std::int32_t i = 0; i < kBlock; ++i)
	{
		input[std::size_t(i)] = 0.5 * std::sin(0.05 * i);
		// Rises slowly from 0.6 to about 0.75 within the block.
		gain[std::size_t(i)] = 0.6 + 0.3 * std::sin(0.001 * i);
	}
	CAudioChannelSource second;
	// second only points into gain, so both must outlive the module's use of them.
	second.buffer = gain.data();
	if (state.range(0) == 1)
		h.module.secondInput = &second;
	for (auto _ : state)
	{
		h.runBlock(input.data(), kBlock);
		benchmark::DoNotOptimize(h.module.outputs[0].buffer[kBlock - 1]);
		CAudioBufferCache::release(h.module.outputs[0].buffer);
		// Cleared so that the module keeps no pointer to a buffer it has given back.
		h.module.outputs[0].buffer = nullptr;
	}
	// second was declared after h and is destroyed before it, so the module must let go of it
	// here.
	h.module.secondInput = nullptr;
	zem_bench::countSamples(state, kBlock);
}
BENCHMARK(BM_TriodeStage)->Arg(0)->Arg(1);

// One parameter update: coefficients, envelopes, the rest-state search and the runaway threshold.
void BM_TriodeUpdate(benchmark::State& state)
{
	CTriodeHarness h(kRate);
	configure(h);
	for (auto _ : state)
	{
		// The power stays at 400; only its mark is set again, so that each round has a change to
		// process.
		h.module.params[CModTriode2Module::kKeyPower].changed = 1;
		h.module.updateParams();
		benchmark::DoNotOptimize(h.module.A0);
	}
}
BENCHMARK(BM_TriodeUpdate);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
