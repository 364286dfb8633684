/*
 * Times CFilterResponse::evaluateStage over a logarithmic grid of 1000 frequencies, once for pairs
 * of recursive stages and once for single stages without feedback. Stages, grid and output buffers
 * are built before the timed loops, so only the evaluation is measured.
 */
#include "Audio/Filters/CAudioFilterStage.h"
#include "UI/CFilterResponse.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

constexpr int kPoints = 1000;

struct CBenchGrid
{
	// The angle per sample of 20 Hz at 48 kHz, about 0.00262.
	double w0 = 2.0 * std::numbers::pi * 20.0 / 48000.0;
	// The factor between neighbouring points, about 1.0069; 999 such steps lead from 20 Hz to 20
	// kHz.
	double ratio = std::exp(std::log(20000.0 / 20.0) / (kPoints - 1));
};

zem::CAudioFilterStage biquad(double shift)
{
	zem::CAudioFilterStage stage;
	for (double c : {1.06 + shift, -1.86, 0.81})
		stage.coeffA.add(c);
	for (double c : {-1.86, 0.87})
		stage.coeffB.add(c);
	return stage;
}

// coeffB stays empty, so the stage has no feedback.
zem::CAudioFilterStage fir(int taps)
{
	zem::CAudioFilterStage stage;
	for (int j = 0; j < taps; ++j)
		stage.coeffA.add(std::sin(0.37 * j) / (1.0 + j));
	return stage;
}

// The editor's worst case: 32 bands of two biquads each over a 1000-column graph, tables cached.
static void BM_FilterResponseRecursiveBands(benchmark::State& state)
{
	const int bands = static_cast<int>(state.range(0));
	zem::CFilterResponse response;
	const CBenchGrid grid;
	std::vector<zem::CAudioFilterStage> stages;
	// The shift makes each stage's first coefficient differ, from 1.06 up to 1.123 with 32 bands.
	for (int i = 0; i < 2 * bands; ++i)
		stages.push_back(biquad(0.001 * i));
	std::vector<double> power(kPoints), levels(kPoints);
	for (auto _ : state)
	{
		for (int b = 0; b < bands; ++b)
		{
			// Both biquads of a band work on the same two buffers; the first passes true, the
			// second false.
			response.evaluateStage(&stages[2 * b], power.data(), levels.data(), kPoints, true, grid.w0, grid.ratio);
			response.evaluateStage(&stages[2 * b + 1], power.data(), levels.data(), kPoints, false, grid.w0, grid.ratio);
		}
		benchmark::DoNotOptimize(levels.data());
	}
	state.SetItemsProcessed(state.iterations() * bands * 2 * kPoints);
}
BENCHMARK(BM_FilterResponseRecursiveBands)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

// FIR taps × workers: shows where waking workers stops paying off.
static void BM_FilterResponseFIR(benchmark::State& state)
{
	zem::CFilterResponse response;
	response.firWorkerOverride = static_cast<int>(state.range(1));
	const CBenchGrid grid;
	const zem::CAudioFilterStage stage = fir(static_cast<int>(state.range(0)));
	std::vector<double> power(kPoints), levels(kPoints);
	for (auto _ : state)
	{
		response.evaluateStage(&stage, power.data(), levels.data(), kPoints, true, grid.w0, grid.ratio);
		benchmark::DoNotOptimize(levels.data());
	}
	// Counts taps times points, so rates compare across filter lengths: 16 taps give 16,000 items
	// per pass.
	state.SetItemsProcessed(state.iterations() * state.range(0) * kPoints);
}
// Wall time is used because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_FilterResponseFIR)
	->Args({16, 0})->Args({16, 2})->Args({64, 0})->Args({64, 2})->Args({256, 0})->Args({256, 2})
	->Args({4096, 0})->Args({4096, 2})->Args({4096, 8})
	->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace ZEM_UNITY_ID
