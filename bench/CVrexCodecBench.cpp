/*
 * Measures the codec's throughput on one generated input of 1 MiB. Both benchmarks build the same
 * text, compress it into a buffer sized by the codec's own bound, and count uncompressed bytes, so
 * their rates compare directly. The decompression run packs the data once before its loop.
 */
#include "Core/CVrexCodec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t kInputSize = 1 << 20;

// Text-like data: words from a small vocabulary with random spacing, about 3:1 compressible.
std::vector<std::uint8_t> compressibleInput()
{
	static const char* const words[] = {"attack ", "release ", "ratio ", "knee ", "threshold ", "makeup ", "gain ",
		"sidechain ", "lookahead ", "band ", "mix ", "detector ", "peak ", "rms ", "hold ", "output "};
	// The fixed seed gives the same input in every run and in both benchmarks, which keeps the
	// ratio and the speeds comparable.
	std::mt19937 rng(1);
	std::vector<std::uint8_t> input;
	input.reserve(kInputSize);
	while (input.size() < kInputSize)
	{
		// The size is tested for each character, so the last word is cut where needed and the
		// input ends at exactly kInputSize bytes.
		for (const char* c = words[rng() % 16]; *c != 0 && input.size() < kInputSize; ++c)
			input.push_back(static_cast<std::uint8_t>(*c));
		if (rng() % 4 == 0 && input.size() < kInputSize)
			input.push_back(static_cast<std::uint8_t>('0' + rng() % 10));
	}
	return input;
}

void BM_VrexCompress(benchmark::State& state)
{
	const auto input = compressibleInput();
	std::vector<std::uint8_t> output(static_cast<std::size_t>(zem::CVrexCodec::bound(kInputSize)));
	std::int32_t size = 0;
	for (auto _ : state)
	{
		size = zem::CVrexCodec::compress(input.data(), kInputSize, output.data(), static_cast<std::int32_t>(output.size()));
		benchmark::DoNotOptimize(output.data());
	}
	state.SetBytesProcessed(state.iterations() * kInputSize);
	state.counters["ratio"] = double(kInputSize) / size;
}
BENCHMARK(BM_VrexCompress)->Unit(benchmark::kMillisecond);

void BM_VrexDecompress(benchmark::State& state)
{
	const auto input = compressibleInput();
	std::vector<std::uint8_t> packed(static_cast<std::size_t>(zem::CVrexCodec::bound(kInputSize)));
	// The decoder must get this size, the packed length, and not packed.size(), which is the
	// larger worst-case bound.
	const std::int32_t size = zem::CVrexCodec::compress(input.data(), kInputSize, packed.data(), static_cast<std::int32_t>(packed.size()));
	std::vector<std::uint8_t> output(kInputSize);
	for (auto _ : state)
	{
		const std::int32_t result = zem::CVrexCodec::decompressFormat2(packed.data(), size, output.data(), kInputSize);
		benchmark::DoNotOptimize(result);
		benchmark::DoNotOptimize(output.data());
	}
	state.SetBytesProcessed(state.iterations() * kInputSize);
}
BENCHMARK(BM_VrexDecompress)->Unit(benchmark::kMillisecond);

} // namespace
