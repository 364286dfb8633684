#include "Other/CWaveFile.h"
#include "UI/Controls/CSpectrum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Five minutes of stereo at 48 kHz made as it is read (no disk in the measure): a slow sweep
// on the left, its inverse on the right.
class CBenchWave : public CWaveFile
{
public:
	CBenchWave()
	{
		channelCount = 2;
		sampleRate = 48000.0;
		sampleCount = 5 * 60 * 48000;
	}
	CErrorChain* readSamples(double* const* channels, int count, int& delivered) override
	{
		if (position >= sampleCount)
		{
			delivered = -1;
			return nullptr;
		}
		delivered = static_cast<int>(std::min<std::int64_t>(count, sampleCount - position));
		for (int i = 0; i < delivered; ++i)
		{
			const double t = static_cast<double>(position + i) / sampleRate;
			const double v = 0.5 * std::sin(6.283185307179586 * (100.0 + 20.0 * t) * t);
			channels[0][i] = v;
			channels[1][i] = -v;
		}
		position += delivered;
		return nullptr;
	}

private:
	std::int64_t position = 0;
};

// The whole analysis of a 5-minute stereo file at N 4096 with overlap 0.5 (about 14 000 FFTs):
// the goal is under 2 s.
void BM_SpectrumAnalysisFiveMinutesStereo(benchmark::State& state)
{
	for (auto _ : state)
	{
		CBenchWave wave;
		CErrorChain* error = CSpectrum::computeFromWaveFile(nullptr, wave, nullptr, 2, 4096, 0, 0.5, nullptr, 0, nullptr);
		if (error != nullptr)
		{
			CErrorChain::release(error);
			state.SkipWithError("analysis failed");
			return;
		}
	}
}
BENCHMARK(BM_SpectrumAnalysisFiveMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace ZEM_UNITY_ID
