#include "Audio/CAudioBufferCache.h"
#include "Audio/MIRVO/CMIRVOConvolver.h"
#include "Audio/MIRVO/CMIRVODirectFIR.h"
#include "Audio/Processes/CModSpectrumModule.h"
#include "SampleRate.h"
#include "support/ModuleHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

constexpr std::int32_t kBlock = 512;

std::vector<double> taps(std::int32_t count)
{
	std::vector<double> h(static_cast<std::size_t>(count));
	for (std::int32_t k = 0; k < count; ++k)
		h[static_cast<std::size_t>(k)] = std::sin(0.37 * k) / (1.0 + k);
	return h;
}

// Taps and first partition from the arguments: the resampler filters' (the steep ones, the
// soft one) and a long one.
void BM_Convolver(benchmark::State& state)
{
	const auto count = static_cast<std::int32_t>(state.range(0));
	const std::vector<double> h = taps(count);
	CAudioBufferCache cache;
	CMIRVOConvolver convolver;
	convolver.init(&cache, static_cast<std::int32_t>(state.range(1)), h.data(), count);
	std::vector<double> in(kBlock, 0.1);
	std::vector<double> out(kBlock);
	for (auto _ : state)
	{
		convolver.process(in.data(), out.data(), kBlock);
		benchmark::DoNotOptimize(out[0]);
	}
	zem_bench::countSamples(state, kBlock);
}
BENCHMARK(BM_Convolver)
	->Args({661, 64})
	->Args({1063, 128})
	->Args({20000, 64})
	->Args({65, 32})
	->Args({128, 32})
	->Args({128, 64})
	->Args({256, 64});

// The direct form the FIR module takes for short filters, behind the same delay: its cost
// against BM_Convolver's at the same taps.
void BM_DirectFormFIR(benchmark::State& state)
{
	const auto count = static_cast<std::int32_t>(state.range(0));
	const std::vector<double> h = taps(count);
	CAudioBufferCache cache;
	CMIRVODirectFIR filter;
	filter.init(&cache, h.data(), count, static_cast<std::int32_t>(state.range(1)));
	std::vector<double> in(kBlock, 0.1);
	std::vector<double> out(kBlock);
	for (auto _ : state)
	{
		filter.process(in.data(), out.data(), kBlock);
		benchmark::DoNotOptimize(out[0]);
	}
	zem_bench::countSamples(state, kBlock);
}
BENCHMARK(BM_DirectFormFIR)->Args({65, 32})->Args({128, 32})->Args({128, 64})->Args({256, 64});

// The same taps as a direct-form FIR over a doubled history.
void BM_DirectFIR(benchmark::State& state)
{
	const auto count = static_cast<std::int32_t>(state.range(0));
	const std::vector<double> h = taps(count);
	std::vector<double> history(2 * static_cast<std::size_t>(count), 0.0);
	std::int32_t pos = count - 1;
	std::vector<double> in(kBlock, 0.1);
	std::vector<double> out(kBlock);
	for (auto _ : state)
	{
		for (std::int32_t i = 0; i < kBlock; ++i)
		{
			history[static_cast<std::size_t>(pos)] = in[static_cast<std::size_t>(i)];
			history[static_cast<std::size_t>(pos + count)] = in[static_cast<std::size_t>(i)];
			const double* recent = history.data() + pos;
			double y = 0.0;
			for (std::int32_t k = 0; k < count; ++k)
				y += h[static_cast<std::size_t>(k)] * recent[k];
			out[static_cast<std::size_t>(i)] = y;
			pos = pos == 0 ? count - 1 : pos - 1;
		}
		benchmark::DoNotOptimize(out[0]);
	}
	zem_bench::countSamples(state, kBlock);
}
BENCHMARK(BM_DirectFIR)->Arg(661)->Arg(1063)->Arg(20000);

// Spectrum analysis at its defaults (2048 points, Hann, 50 %): time per transform (two hops of
// 1024 samples per iteration, no collector).
void BM_SpectrumTransform(benchmark::State& state)
{
	zem_test::CModuleHarness<CModSpectrumModule> spectrum(48000.0);
	spectrum.update(true);
	std::vector<double> in(2048);
	for (std::size_t i = 0; i < in.size(); ++i)
		in[i] = std::sin(0.1 * double(i));
	for (auto _ : state)
		spectrum.runBlock(in.data(), 2048);
	state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SpectrumTransform);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
