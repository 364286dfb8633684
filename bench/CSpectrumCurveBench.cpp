#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CSpectrumCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Two channels of a falling spectrum at FFT size n, drawn into 1000 columns from 20 Hz to
// 20 kHz on a -90..0 dB axis: the spectrum view's curve update of one frame.
void fillCurve(CSpectrumCurve& curve, std::int32_t n, std::int32_t smoothing)
{
	const std::int32_t bins = n / 2 + 1;
	for (int channel = 0; channel < 2; ++channel)
	{
		CAudioVizDataSpectrum* packet = curve.packets.addNew();
		packet->sampleRate = 48000.0;
		packet->blockSize = n;
		packet->values.resize(bins);
		for (std::int32_t b = 0; b < bins; ++b)
			packet->values[b] = (0.1 + 0.01 * channel) / std::sqrt(1.0 + b);
		*curve.hasData.add() = true;
	}
	curve.smoothing = smoothing;
	curve.freqLeft = 20.0;
	curve.freqRight = 20000.0;
	curve.columns = 1000;
	curve.levelMin = -90.0;
	curve.levelMax = 0.0;
	curve.bottom = 299.0;
}

// Unsmoothed at N 8192: the goal is under 0.2 ms a frame.
void BM_SpectrumCurveUpdate(benchmark::State& state)
{
	CSpectrumCurve curve;
	fillCurve(curve, static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
	curve.update();
	for (auto _ : state)
	{
		curve.update();
		benchmark::DoNotOptimize(curve.points.items());
	}
	state.counters["points"] = curve.points.count();
}
BENCHMARK(BM_SpectrumCurveUpdate)->Args({8192, 0})->Args({65536, 0})->Args({65536, 8})->Args({8192, 8})->Unit(benchmark::kMicrosecond);

// One packet's intake: the copy of its bins into the view's own packet, nothing more.
void BM_SpectrumPacketCopy(benchmark::State& state)
{
	CAudioVizDataSpectrum source;
	source.values.resize(static_cast<int>(state.range(0)) / 2 + 1);
	for (int b = 0; b < source.values.size(); ++b)
		source.values[b] = 1.0 / (1 + b);
	CAudioVizDataSpectrum target;
	for (auto _ : state)
	{
		target.assignFrom(source);
		benchmark::DoNotOptimize(target.values.data());
	}
}
BENCHMARK(BM_SpectrumPacketCopy)->Arg(8192)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
