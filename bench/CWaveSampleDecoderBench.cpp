/*
 * Measures decoding one channel out of an interleaved stereo buffer, for several sample widths,
 * integer and float, in both byte orders.
 */
#include "Other/CWaveSampleDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

// One buffer of stereo frames, one channel decoded per call, as the file reader does.
static void BM_CWaveSampleDecoderChannel(benchmark::State& state)
{
	const int bits = static_cast<int>(state.range(0));
	const bool isFloat = state.range(1) != 0;
	const bool littleEndian = state.range(2) != 0;
	constexpr int frames = 16384;
	// The distance from one frame to the next for two channels: 24 bits give 2 * 24 / 8 = 6 bytes,
	// so the buffer has 16384 * 6 = 98,304 bytes.
	const int frameBytes = 2 * bits / 8;
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * frameBytes);
	// As 37 is odd, the low byte runs through all 256 values before the pattern repeats.
	for (std::size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = static_cast<std::uint8_t>(i * 37 + (isFloat ? 0x3C : 0));
	std::vector<double> samples(frames);
	const zem::CWaveSampleLayout layout{isFloat, bits, littleEndian, true};
	for (auto _ : state)
	{
		zem::CWaveSampleDecoder::decodeChannel(layout, bytes.data(), frameBytes, frames, samples.data());
		benchmark::DoNotOptimize(samples.data());
	}
	state.SetItemsProcessed(state.iterations() * frames);
}
// The arguments are bits, float flag and little-endian flag.
BENCHMARK(BM_CWaveSampleDecoderChannel)
	->Args({16, 0, 1})
	->Args({16, 0, 0})
	->Args({24, 0, 1})
	->Args({32, 0, 1})
	->Args({32, 1, 1})
	->Args({64, 1, 0});

} // namespace
} // namespace ZEM_UNITY_ID
